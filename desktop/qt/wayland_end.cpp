#include "desktop/qt/wayland_end.h"

#include <wayland-client.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/qguiapplication_platform.h>
#else
#include <qpa/qplatformnativeinterface.h>
#endif

namespace vlmax {

namespace {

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

// Asks the compositor for a reply to a request of its own, on an event
// queue of its own, and waits for it: the compositor answers only once it
// has acted on every request before it.
bool CompositorHasReadAll(wl_display* display) {
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_callback* callback = wl_display_sync(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  bool done = false;
  static constexpr wl_callback_listener Listener{
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(callback, &Listener, &done);
  while (!done && wl_display_dispatch_queue(display, queue) >= 0) {
  }
  wl_callback_destroy(callback);
  wl_event_queue_destroy(queue);
  return done;
}

}  // namespace

void EndOnWayland(int status, std::chrono::milliseconds bound) {
  wl_display* display = QtWaylandDisplay();
  if (!display) return;
  // On a thread of its own, so that the wait has a bound however Qt's own
  // reading of the connection stands.
  std::packaged_task<bool()> reply([display] { return CompositorHasReadAll(display); });
  std::future<bool> replied = reply.get_future();
  std::thread(std::move(reply)).detach();
  replied.wait_for(bound);
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vlmax
