// The desktop's light or dark preference, followed where the theme Qt has
// does not follow it itself (Qt 6.4 reads none on GNOME or KDE): the
// desktop portal's setting org.freedesktop.appearance color-scheme, read
// once at start and followed through its SettingChanged signal, on the
// session bus. Where the user has chosen a look of their own (a platform
// theme, a style or a style sheet), that look stands and the portal is not
// asked.
#pragma once

#include <QObject>
#include <QPalette>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QDBusMessage;

namespace vlmax {

// The values of color-scheme: 0, 1 and 2.
enum class ColourScheme { NoPreference, PreferDark, PreferLight };

// The scheme a value of color-scheme names, as a reply to Read (a variant in
// a variant), to ReadOne or a SettingChanged signal (a variant) gives it;
// nothing for a value of another type or one this program does not know.
std::optional<ColourScheme> ColourSchemeOf(const QVariant& value);

// Whether the program lays its own dark palette over the theme's: for a
// desktop that prefers dark, a look the user has not chosen, and a theme
// whose palette is light (a dark one is the theme's own answer already).
bool WantsDarkPalette(std::optional<ColourScheme> preference, bool lookChosenByUser, bool themeIsDark);

// Whether the user has chosen the look on the command line (-style,
// -stylesheet, -platformtheme) or in QT_QPA_PLATFORMTHEME or
// QT_STYLE_OVERRIDE; `variable` reads the environment.
bool LookChosenByUser(int argc, char** argv, const std::function<QString(const char*)>& variable);

// Whether a palette's windows are dark: their text lighter than their
// background.
bool IsDark(const QPalette& palette);

// The program's dark palette: every pair of a text and its background at
// least MinimumTextContrast apart (desktop/core/text_contrast.h).
QPalette DarkPalette();

// Follows the desktop's preference for the application's palette while it
// lives. Construct it after the QApplication, before the first window: it
// waits for the portal's answer a moment at most (StartWait), and an answer
// that comes later still counts.
class DesktopColourScheme final : public QObject {
  Q_OBJECT
  Q_MOC_INCLUDE(<QDBusMessage>)

 public:
  static constexpr int StartWaitMs = 200;    // the longest start-up waits for the portal
  static constexpr int ReplyLimitMs = 5000;  // the longest its answer may take

  explicit DesktopColourScheme(bool lookChosenByUser);

  // The palette for a preference: the dark one, or the theme's own again.
  void Follow(std::optional<ColourScheme> preference);
  bool DarkApplied() const { return darkApplied_; }

 private slots:
  void SettingChanged(const QDBusMessage& signal);

 private:
  bool lookChosenByUser_;
  bool darkApplied_ = false;
};

}  // namespace vlmax
