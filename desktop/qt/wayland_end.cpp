#include "desktop/qt/wayland_end.h"

#include <poll.h>
#include <sys/socket.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/qguiapplication_platform.h>
#else
#include <qpa/qplatformnativeinterface.h>
#endif

namespace vlmax {

namespace {

using Clock = std::chrono::steady_clock;

// Qt's connection to the compositor, or null when the program is not a
// Wayland client.
wl_display* QtWaylandDisplay() {
  if (QGuiApplication::platformName() != QLatin1String("wayland")) return nullptr;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
  return wayland ? wayland->display() : nullptr;
#else
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
#endif
}

// Waits for one of `events` on `fd` until `deadline`; false when it is up
// or the connection failed.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (watched.revents & events) != 0;
  }
}

}  // namespace

void EndOnWayland(int status, std::chrono::milliseconds bound) {
  wl_display* display = QtWaylandDisplay();
  if (!display) return;
  const Clock::time_point deadline = Clock::now() + bound;
  const int fd = wl_display_get_fd(display);
  // Everything asked so far (the clipboard cleared, the windows closed) is
  // written out; a full socket is waited on.
  while (wl_display_flush(display) < 0 && errno == EAGAIN) {
    if (!WaitFor(fd, POLLOUT, deadline)) break;
  }
  // Only the writing side is shut: the compositor reads to the end, acts on
  // every request, and then closes the connection itself, which is what is
  // waited for here. Whatever it sends meanwhile is left unread.
  shutdown(fd, SHUT_WR);
  WaitFor(fd, POLLRDHUP | POLLHUP, deadline);
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vlmax
