// Gives a headless wlroots compositor (sway) a keyboard and a mouse, so that
// the program under test binds wl_keyboard and wl_pointer as on a desktop
// with real devices. The devices exist while this client runs; the test
// moves and clicks the compositor's cursor through its own commands and
// types with wtype, both from outside the program.
//
// A headless compositor has no input devices at all; wtype alone adds a
// keyboard only for the moment it types, and the program under test then
// binds wl_keyboard too late for the first key. Holding a keyboard here for
// the whole run keeps every key.
//
// Usage: wayland_input_devices   (connects to $WAYLAND_DISPLAY; runs until
// it is ended or the compositor goes away; prints "ready" once both devices
// have been created)
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The protocols' interfaces, written out as wayland-scanner would from
// wlr-virtual-pointer-unstable-v1.xml and virtual-keyboard-unstable-v1.xml
// (neither is shipped by a Debian package). Only the requests used here
// need their argument types; the order of the requests is the protocols'.
extern const wl_interface VirtualPointerInterface;
extern const wl_interface VirtualKeyboardInterface;

const wl_interface* const NoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* const CreatePointerTypes[] = {&wl_seat_interface, &VirtualPointerInterface};
const wl_interface* const CreateKeyboardTypes[] = {&wl_seat_interface, &VirtualKeyboardInterface};

const wl_message VirtualPointerRequests[] = {
    {"motion", "uff", const_cast<const wl_interface**>(NoTypes)},
    {"motion_absolute", "uuuuu", const_cast<const wl_interface**>(NoTypes)},
    {"button", "uuu", const_cast<const wl_interface**>(NoTypes)},
    {"axis", "uuf", const_cast<const wl_interface**>(NoTypes)},
    {"frame", "", const_cast<const wl_interface**>(NoTypes)},
    {"axis_source", "u", const_cast<const wl_interface**>(NoTypes)},
    {"axis_stop", "uu", const_cast<const wl_interface**>(NoTypes)},
    {"axis_discrete", "uufi", const_cast<const wl_interface**>(NoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(NoTypes)},
};
const wl_message PointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", const_cast<const wl_interface**>(CreatePointerTypes)},
};
const wl_message VirtualKeyboardRequests[] = {
    {"keymap", "uhu", const_cast<const wl_interface**>(NoTypes)},
    {"key", "uuu", const_cast<const wl_interface**>(NoTypes)},
    {"modifiers", "uuuuu", const_cast<const wl_interface**>(NoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(NoTypes)},
};
const wl_message KeyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", const_cast<const wl_interface**>(CreateKeyboardTypes)},
};

const wl_interface VirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                              VirtualPointerRequests,    0, nullptr};
const wl_interface PointerManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, PointerManagerRequests, 0, nullptr};
const wl_interface VirtualKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                               VirtualKeyboardRequests,   0, nullptr};
const wl_interface KeyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                               KeyboardManagerRequests,           0, nullptr};

constexpr uint32_t CreateRequest = 0;  // the managers' one request
constexpr uint32_t KeymapRequest = 0;

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* pointerManager = nullptr;
  wl_proxy* keyboardManager = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  const std::string_view iface(interface);
  if (iface == wl_seat_interface.name && !globals->seat) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (iface == PointerManagerInterface.name) {
    globals->pointerManager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &PointerManagerInterface, 1));
  } else if (iface == KeyboardManagerInterface.name) {
    globals->keyboardManager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &KeyboardManagerInterface, 1));
  }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// The compositor's default layout (evdev rules, "us"), which wtype replaces
// with its own while it types.
bool SendDefaultKeymap(wl_proxy* keyboard) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return false;
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  bool sent = false;
  if (text) {
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
      wl_proxy_marshal(keyboard, KeymapRequest, uint32_t{WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1}, fd,
                       static_cast<uint32_t>(size));
      sent = true;
    }
    if (fd >= 0) close(fd);
    std::free(text);
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return sent;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wayland_input_devices: cannot connect to the compositor (WAYLAND_DISPLAY)\n");
    return 2;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &globals);
  wl_display_roundtrip(display);
  if (!globals.seat || !globals.pointerManager || !globals.keyboardManager) {
    std::fprintf(stderr,
                 "wayland_input_devices: the compositor lacks %s (a wlroots compositor such as sway "
                 "has them all)\n",
                 !globals.seat             ? "a seat"
                 : !globals.pointerManager ? PointerManagerInterface.name
                                           : KeyboardManagerInterface.name);
    return 2;
  }

  wl_proxy* pointer = wl_proxy_marshal_constructor(globals.pointerManager, CreateRequest,
                                                   &VirtualPointerInterface, globals.seat, nullptr);
  wl_proxy* keyboard = wl_proxy_marshal_constructor(globals.keyboardManager, CreateRequest,
                                                    &VirtualKeyboardInterface, globals.seat, nullptr);
  if (!pointer || !keyboard || !SendDefaultKeymap(keyboard)) {
    std::fprintf(stderr, "wayland_input_devices: could not create the devices\n");
    return 2;
  }
  if (wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "wayland_input_devices: the compositor refused the devices\n");
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  // Nothing comes back on these objects; wait until the connection ends.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
