// What the X11 tests need of the clipboard beyond xclip.
//
//   x11_clipboard_tool silent
//     Takes the clipboard and never answers a request for its content, as a
//     program that hangs does; writes "owner" on a line of its own once it
//     holds the clipboard, and runs until it is ended.
//
//   x11_clipboard_tool manager
//     Status 0 when a clipboard manager runs on the display (a program owns
//     the CLIPBOARD_MANAGER selection), 1 when none does.
//
// Status 2 when the display cannot be reached.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t Owner(xcb_connection_t* c, xcb_atom_t selection) {
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
  return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

int Silent(xcb_connection_t* c, xcb_screen_t* screen) {
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
  const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
  xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
  if (Owner(c, clipboard) != window) {
    std::fputs("x11_clipboard_tool: could not take the clipboard\n", stderr);
    return 2;
  }
  std::puts("owner");
  std::fflush(stdout);
  // Requests arrive and are left unanswered.
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 2 ? argv[1] : "";
  if (mode != "silent" && mode != "manager") {
    std::fputs("usage: x11_clipboard_tool silent|manager\n", stderr);
    return 2;
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fputs("x11_clipboard_tool: cannot reach the X display\n", stderr);
    return 2;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  int status = 0;
  if (mode == "silent") {
    status = Silent(c, screens.data);
  } else {
    status = Owner(c, Atom(c, "CLIPBOARD_MANAGER")) != XCB_WINDOW_NONE ? 0 : 1;
  }
  xcb_disconnect(c);
  return status;
}
