// The desktop portal's settings as far as the program asks for them, on the
// test's own session bus: org.freedesktop.portal.Settings at
// /org/freedesktop/portal/desktop under the name
// org.freedesktop.portal.Desktop, with the one setting
// org.freedesktop.appearance color-scheme.
//
//   portal_settings_stub VALUE
//     Answers Read with VALUE (a variant in a variant, as the portal does)
//     and ReadOne with it (one variant); any other setting is not found.
//     Writes "ready" on a line of its own once it holds the name. Each line
//     read from standard input is a new value: it is kept and sent in
//     SettingChanged, then "changed VALUE" is written. Ends at the end of
//     its input.
//
//   portal_settings_stub --hang
//     Holds the name and never answers, as a portal that hangs; writes
//     "ready" too.
//
// Status 2 when the session bus cannot be reached or the name is taken.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <cstdio>
#include <string>

namespace {

const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString Group = QStringLiteral("org.freedesktop.appearance");
const QString Key = QStringLiteral("color-scheme");

class Settings final : public QDBusVirtualObject {
 public:
  explicit Settings(bool hang) : hang_(hang) {}
  uint value = 0;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
    if (message.interface() != Interface) return false;
    if (hang_) return true;  // taken, never answered
    const QList<QVariant> arguments = message.arguments();
    const bool read = message.member() == QStringLiteral("Read");
    if (!read && message.member() != QStringLiteral("ReadOne")) return false;
    if (arguments.size() != 2 || arguments[0].toString() != Group || arguments[1].toString() != Key) {
      bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                        QStringLiteral("Requested setting not found")));
      return true;
    }
    QVariant answer = QVariant::fromValue(QDBusVariant(value));
    if (read) answer = QVariant::fromValue(QDBusVariant(answer));
    bus.send(message.createReply(answer));
    return true;
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.portal.Settings\">"
        "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"v\" direction=\"out\"/></method>"
        "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"v\" direction=\"out\"/></method>"
        "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal>"
        "<property name=\"version\" type=\"u\" access=\"read\"/>"
        "</interface>");
  }

 private:
  bool hang_;
};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QString mode = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
  bool number = false;
  const uint first = mode.toUInt(&number);
  if (!number && mode != QStringLiteral("--hang")) {
    std::fputs("usage: portal_settings_stub VALUE|--hang\n", stderr);
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fputs("portal_settings_stub: no session bus\n", stderr);
    return 2;
  }
  Settings settings(!number);
  settings.value = first;
  if (!bus.registerVirtualObject(Path, &settings, QDBusConnection::SingleNode) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fputs("portal_settings_stub: cannot take org.freedesktop.portal.Desktop\n", stderr);
    return 2;
  }
  Say("ready");

  std::string pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char bytes[256];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(bytes, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      settings.value = QString::fromStdString(line).toUInt();
      QDBusMessage changed = QDBusMessage::createSignal(Path, Interface, QStringLiteral("SettingChanged"));
      changed << Group << Key << QVariant::fromValue(QDBusVariant(settings.value));
      bus.send(changed);
      Say("changed " + std::to_string(settings.value));
    }
  });
  return application.exec();
}
