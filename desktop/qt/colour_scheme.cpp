/*
 * Follows the desktop's light or dark preference, asked over D-Bus from the settings portal, by
 * switching the application's palette. The constructor subscribes to changes, asks for the present
 * value and waits briefly for it; a later answer arrives through a watcher. Answers and change
 * signals both pass through ColourSchemeOf into Follow, which alone sets the palette and keeps
 * darkApplied_ in step with it. A look the user chose, or a missing session bus, ends the
 * constructor before any of this.
 */
#include "desktop/qt/colour_scheme.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "desktop/core/text_contrast.h"

namespace vlmax {
namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString SchemeKey = QStringLiteral("color-scheme");

Rgb ToRgb(const QColor& colour) {
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

// Whether a session bus has been named or is at its usual place. Without
// one libdbus would start a bus of its own for the X display (dbus-launch),
// which is slow and outlives the program.
bool SessionBusThere() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

// Only an unsigned integer of 0, 1 or 2 counts, after at most two wrappers are taken off; a signed
// 1 or a 3 gives nullopt, which Follow treats like no wish for dark.
std::optional<ColourScheme> ColourSchemeOf(const QVariant& value) {
  QVariant inner = value;
  // Read wraps the value once more than ReadOne and the signal do.
  for (int wraps = 0; wraps < 2 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++wraps) {
    inner = qvariant_cast<QDBusVariant>(inner).variant();
  }
  if (inner.metaType() != QMetaType::fromType<uint>()) return std::nullopt;
  switch (inner.toUInt()) {
    case 0:
      return ColourScheme::NoPreference;
    case 1:
      return ColourScheme::PreferDark;
    case 2:
      return ColourScheme::PreferLight;
    default:
      return std::nullopt;
  }
}

// A theme that is dark already keeps its own colours. An empty preference compares unequal to
// PreferDark, so it gives false.
bool WantsDarkPalette(std::optional<ColourScheme> preference, bool lookChosenByUser, bool themeIsDark) {
  return preference == ColourScheme::PreferDark && !lookChosenByUser && !themeIsDark;
}

// The environment is read through a function the caller passes in, so the answer depends on the
// arguments alone.
bool LookChosenByUser(int argc, char** argv, const std::function<QString(const char*)>& variable) {
  if (!variable("QT_QPA_PLATFORMTHEME").isEmpty() || !variable("QT_STYLE_OVERRIDE").isEmpty()) return true;
  for (int i = 1; i < argc; ++i) {
    QByteArray argument(argv[i]);
    // Qt takes its options with one dash or two.
    if (argument.startsWith("--")) argument.remove(0, 1);
    // The option must match whole or up to an equals sign: "--style=fusion" becomes
    // "-style=fusion" and counts, "-styles" does not.
    for (const char* option : {"-style", "-stylesheet", "-platformtheme"}) {
      if (argument == option || argument.startsWith(QByteArray(option) + '=')) return true;
    }
  }
  return false;
}

// Compares background with text instead of using a fixed threshold, so a mid-grey window is dark
// if its text is lighter.
bool IsDark(const QPalette& palette) {
  return RelativeLuminance(ToRgb(palette.color(QPalette::Window))) <
         RelativeLuminance(ToRgb(palette.color(QPalette::WindowText)));
}

QPalette DarkPalette() {
  // Adwaita's dark colours. Disabled text keeps 4.5:1 as well, lighter than
  // the rest by its grey alone.
  const QColor window(53, 53, 53), base(45, 45, 45), text(238, 238, 236), disabled(160, 160, 160);
  // The constructor takes its colours by position: window text, button, light, dark, mid, text,
  // bright text, base, window.
  QPalette palette(text, window, QColor(75, 75, 75), QColor(30, 30, 30), QColor(40, 40, 40), text, Qt::white,
                   base, window);
  palette.setColor(QPalette::Midlight, QColor(64, 64, 64));
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, QColor(30, 30, 30));
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, disabled);
  palette.setColor(QPalette::Highlight, QColor(21, 83, 158));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(120, 174, 237));
  palette.setColor(QPalette::LinkVisited, QColor(190, 160, 235));
  palette.setColor(QPalette::ButtonText, text);
  // This must follow the calls above, because setColor without a group sets the role in all groups
  // and would overwrite the disabled grey.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 70));
  palette.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::white);
  return palette;
}

DesktopColourScheme::DesktopColourScheme(bool lookChosenByUser) : lookChosenByUser_(lookChosenByUser) {
  if (lookChosenByUser_ || !SessionBusThere()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // First the signal, so that no change between the answer and it is lost.
  bus.connect(PortalService, PortalPath, SettingsInterface, QStringLiteral("SettingChanged"), this,
              SLOT(SettingChanged(QDBusMessage)));
  QDBusMessage read =
      QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, QStringLiteral("Read"));
  read << AppearanceGroup << SchemeKey;
  const QDBusPendingCall call = bus.asyncCall(read, ReplyLimitMs);
  // A portal that runs answers at once; one that is being started, or
  // hangs, holds the first window back a moment at most.
  if (!call.isFinished()) {
    QDBusPendingCallWatcher answered(call);
    QEventLoop waiting;
    QObject::connect(&answered, &QDBusPendingCallWatcher::finished, &waiting, &QEventLoop::quit);
    // The loop is the timer's context, so a timeout still pending when the loop is destroyed is
    // dropped.
    QTimer::singleShot(StartWaitMs, &waiting, &QEventLoop::quit);
    waiting.exec();
  }
  // Captures only this, by value, because the copy in the watcher's lambda outlives the
  // constructor. An error reply, such as a timeout, leaves the palette as it is.
  const auto follow = [this](const QDBusPendingCall& answer) {
    const QDBusMessage reply = answer.reply();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      Follow(ColourSchemeOf(reply.arguments().constFirst()));
    }
  };
  if (call.isFinished()) {
    follow(call);
    return;
  }
  // As a child of this object the watcher dies with it, so a late answer cannot reach a destroyed
  // object.
  auto* later = new QDBusPendingCallWatcher(call, this);
  QObject::connect(later, &QDBusPendingCallWatcher::finished, this,
                   [follow](QDBusPendingCallWatcher* answer) {
                     follow(*answer);
                     // The watcher is still sending its signal here, so it is deleted only once
                     // control is back in the event loop.
                     answer->deleteLater();
                   });
}

void DesktopColourScheme::Follow(std::optional<ColourScheme> preference) {
  if (preference != ColourScheme::PreferDark) {
    // The theme's own palette again.
    if (darkApplied_) QApplication::setPalette(QPalette());
    darkApplied_ = false;
    return;
  }
  // darkApplied_ is asked first, since after the switch the application's palette is the dark one
  // and no longer tells what the theme is. A repeated wish for dark changes nothing.
  if (darkApplied_ || !WantsDarkPalette(preference, lookChosenByUser_, IsDark(QApplication::palette())))
    return;
  QApplication::setPalette(DarkPalette());
  darkApplied_ = true;
}

void DesktopColourScheme::SettingChanged(const QDBusMessage& signal) {
  const QList<QVariant> arguments = signal.arguments();
  // The signal reports changes of other settings too. The size is checked before the arguments are
  // indexed: group, key, new value.
  if (arguments.size() == 3 && arguments[0].toString() == AppearanceGroup &&
      arguments[1].toString() == SchemeKey) {
    Follow(ColourSchemeOf(arguments[2]));
  }
}

}  // namespace vlmax
