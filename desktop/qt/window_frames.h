// What the Qt window flags cannot say to an X11 window manager.
#pragma once

class QWidget;

namespace vlmax {

// Asks for a frame whose title bar shows the title alone: no window menu or
// icon, no buttons, and of the window manager's functions only moving and
// resizing. Qt's flags for a title bar without buttons set only the
// functions of the Motif hints, which leaves the decorations to the window
// manager's choice (xfwm4 then shows the icon's window menu and a shade
// button). Creates the native window; does nothing off X11.
void AskForTitleBarAlone(QWidget& window);

}  // namespace vlmax
