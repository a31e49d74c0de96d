#include "desktop/qt/window_frames.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vlmax {
namespace {

// The Motif window manager hints (_MOTIF_WM_HINTS), as every X11 window
// manager reads them: flags, functions, decorations, input mode, status.
constexpr std::uint32_t HintFunctions = 1u << 0;
constexpr std::uint32_t HintDecorations = 1u << 1;
constexpr std::uint32_t FunctionResize = 1u << 1;
constexpr std::uint32_t FunctionMove = 1u << 2;
constexpr std::uint32_t DecorBorder = 1u << 1;
constexpr std::uint32_t DecorResizeHandles = 1u << 2;
constexpr std::uint32_t DecorTitle = 1u << 3;

}  // namespace

void AskForTitleBarAlone(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  // After Qt has written its own hints, which it does when it creates the
  // native window and whenever the window flags change.
  const auto id = static_cast<xcb_window_t>(window.winId());

  constexpr char name[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  if (!atom) return;  // the server is going away; there is no frame to ask for
  const std::array<std::uint32_t, 5> hints = {HintFunctions | HintDecorations, FunctionMove | FunctionResize,
                                              DecorBorder | DecorResizeHandles | DecorTitle, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  std::free(atom);
  xcb_flush(connection);
}

}  // namespace vlmax
