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
//   x11_clipboard_tool refusing-manager
//     Takes the CLIPBOARD_MANAGER selection and refuses every request to
//     save the clipboard (SAVE_TARGETS answered with no property), as a
//     manager that fails does; writes "manager" on a line of its own once it
//     holds the selection, and runs until it is ended.
//
//   x11_clipboard_tool late-manager
//     Takes the CLIPBOARD_MANAGER selection and answers a request to save the
//     clipboard (SAVE_TARGETS) only once a line has come on standard input:
//     then it says it has saved it, as a manager slowed down does. Writes
//     "manager" like refusing-manager, and runs until it is ended.
//
//   x11_clipboard_tool offer HOW
//     Takes the clipboard and answers as a careless or hostile owner does:
//       wrong-type   lists UTF8_STRING and STRING, answers the first with an
//                    INTEGER and the second in 16-bit units
//       wrong-type-bytes  lists UTF8_STRING, answers it with a text in 8-bit
//                    units typed as a picture (image/png)
//       bad-utf8     answers UTF8_STRING with "ok", a line break and a broken
//                    sequence (C3 28)
//       utf16        lists only text/plain;charset=utf-16: "Grüße €" in
//                    UTF-16 with a byte order mark
//       latin1       lists only STRING: "Grüße" in Latin-1
//       bad-targets  answers TARGETS with a STRING, then UTF8_STRING with
//                    "listed badly" as it should
//     and as older programs, or careless ones, do with the formats beyond
//     UTF-8:
//       text-string    lists only TEXT, and answers it with a STRING:
//                      "Grüße" in Latin-1
//       text-compound  lists only TEXT, and answers it with a COMPOUND_TEXT:
//                      "Grüße Š", the Š in ISO 8859-2
//       compound-text  lists only COMPOUND_TEXT: "Grüße Š" as above
//       utf16-big      lists only text/plain;charset=utf-16: "Grüße" in
//                      big-endian UTF-16 without a byte order mark
//       utf16-lone     lists only text/plain;charset=utf-16: "ab", a lone
//                      high surrogate and "c", with a byte order mark
//     Writes "owner" like silent, and runs until it is ended.
//
// Status 2 when the display cannot be reached.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// Takes a selection with a window of its own; says so on standard output
// with the word given. The window, or none when the selection was not taken.
xcb_window_t TakeSelection(xcb_connection_t* c, xcb_screen_t* screen, const char* selection,
                           const char* said) {
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  const xcb_atom_t atom = Atom(c, selection);
  xcb_set_selection_owner(c, window, atom, XCB_CURRENT_TIME);
  if (Owner(c, atom) != window) {
    std::fprintf(stderr, "x11_clipboard_tool: could not take the %s selection\n", selection);
    return XCB_WINDOW_NONE;
  }
  std::puts(said);
  std::fflush(stdout);
  return window;
}

int Silent(xcb_connection_t* c, xcb_screen_t* screen) {
  if (TakeSelection(c, screen, "CLIPBOARD", "owner") == XCB_WINDOW_NONE) return 2;
  // Requests arrive and are left unanswered.
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  return 0;
}

// Answers every request for the selection it holds until it is ended:
// answer stores what is asked for on the requestor's window and gives the
// property it used, or none to refuse.
template <typename AnswerFunction>
int ServeRequests(xcb_connection_t* c, AnswerFunction answer) {
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
      const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      xcb_selection_notify_event_t notify{};
      notify.response_type = XCB_SELECTION_NOTIFY;
      notify.time = request->time;
      notify.requestor = request->requestor;
      notify.selection = request->selection;
      notify.target = request->target;
      notify.property = answer(*request);
      xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&notify));
      xcb_flush(c);
    }
    std::free(event);
  }
  return 0;
}

int RefusingManager(xcb_connection_t* c, xcb_screen_t* screen) {
  if (TakeSelection(c, screen, "CLIPBOARD_MANAGER", "manager") == XCB_WINDOW_NONE) return 2;
  return ServeRequests(c, [](const xcb_selection_request_event_t&) { return xcb_atom_t{XCB_ATOM_NONE}; });
}

// Holds each request to save the clipboard until a line comes on standard
// input, then answers the requests held, and those after, with their
// property: saved.
int LateManager(xcb_connection_t* c, xcb_screen_t* screen) {
  if (TakeSelection(c, screen, "CLIPBOARD_MANAGER", "manager") == XCB_WINDOW_NONE) return 2;
  std::vector<xcb_selection_request_event_t> held;
  bool told = false, listening = true;
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
        held.push_back(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
      }
      std::free(event);
    }
    if (xcb_connection_has_error(c)) return 0;
    if (told) {
      for (const xcb_selection_request_event_t& request : held) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
      }
      held.clear();
      xcb_flush(c);
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {listening ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (listening && fds[1].revents != 0) {
      char line[64];
      const ssize_t got = read(STDIN_FILENO, line, sizeof line);
      told = got > 0;
      listening = !told && got < 0;  // nothing more comes after the end
    }
  }
}

// One answer to a request for the clipboard in a format: its type, unit
// size and bytes; refused when there is none.
struct Answer {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::uint8_t format = 8;
  std::string bytes;
};

std::string AtomBytes(std::initializer_list<xcb_atom_t> atoms) {
  std::string bytes;
  for (xcb_atom_t atom : atoms) bytes.append(reinterpret_cast<const char*>(&atom), sizeof atom);
  return bytes;
}

int Offer(xcb_connection_t* c, xcb_screen_t* screen, std::string_view how) {
  const xcb_atom_t targets = Atom(c, "TARGETS");
  const xcb_atom_t utf8 = Atom(c, "UTF8_STRING"), utf16 = Atom(c, "text/plain;charset=utf-16");
  const xcb_atom_t atom = XCB_ATOM_ATOM, string = XCB_ATOM_STRING, integer = XCB_ATOM_INTEGER;
  std::map<xcb_atom_t, Answer> answers;
  if (how == "wrong-type") {
    answers[targets] = {atom, 32, AtomBytes({targets, utf8, string})};
    answers[utf8] = {integer, 32, std::string("\x01\x00\x00\x00", 4)};
    answers[string] = {string, 16, "wrong"};
  } else if (how == "wrong-type-bytes") {
    // Bytes that read well as text: only their type says they are none.
    answers[targets] = {atom, 32, AtomBytes({targets, utf8})};
    answers[utf8] = {Atom(c, "image/png"), 8, "typed as a picture"};
  } else if (how == "bad-utf8") {
    answers[targets] = {atom, 32, AtomBytes({targets, utf8})};
    answers[utf8] = {utf8, 8, "ok\n\xC3("};
  } else if (how == "utf16") {
    answers[targets] = {atom, 32, AtomBytes({targets, utf16})};
    answers[utf16] = {utf16, 8,
                      std::string("\xFF\xFEG\0r\0\xFC\0\xDF\0"
                                  "e\0 \0\xAC\x20",
                                  16)};
  } else if (how == "latin1") {
    answers[targets] = {atom, 32, AtomBytes({targets, string})};
    answers[string] = {string, 8,
                       "Gr\xFC\xDF"
                       "e"};
  } else if (how == "bad-targets") {
    answers[targets] = {string, 8, "UTF8_STRING"};
    answers[utf8] = {utf8, 8, "listed badly"};
  } else if (how == "text-string" || how == "text-compound" || how == "compound-text") {
    const xcb_atom_t text = Atom(c, "TEXT"), compound = Atom(c, "COMPOUND_TEXT");
    const xcb_atom_t offered = how == "compound-text" ? compound : text;
    answers[targets] = {atom, 32, AtomBytes({targets, offered})};
    if (how == "text-string") {
      answers[offered] = {string, 8,
                          "Gr\xFC\xDF"
                          "e"};
    } else {
      // ESC - B: the right half is ISO 8859-2 from there on.
      answers[offered] = {compound, 8,
                          "Gr\xFC\xDF"
                          "e \x1B-B\xA9"};
    }
  } else if (how == "utf16-big") {
    answers[targets] = {atom, 32, AtomBytes({targets, utf16})};
    answers[utf16] = {utf16, 8, std::string("\0G\0r\0\xFC\0\xDF\0e", 10)};
  } else if (how == "utf16-lone") {
    answers[targets] = {atom, 32, AtomBytes({targets, utf16})};
    answers[utf16] = {utf16, 8,
                      std::string("\xFF\xFE"
                                  "a\0b\0\x00\xD8"
                                  "c\0",
                                  10)};
  } else {
    std::fputs(
        "x11_clipboard_tool: offer wrong-type|wrong-type-bytes|bad-utf8|utf16|latin1|bad-targets|"
        "text-string|text-compound|compound-text|utf16-big|utf16-lone\n",
        stderr);
    return 2;
  }
  if (TakeSelection(c, screen, "CLIPBOARD", "owner") == XCB_WINDOW_NONE) return 2;
  return ServeRequests(c, [&](const xcb_selection_request_event_t& request) {
    const auto answer = answers.find(request.target);
    if (answer == answers.end() || request.property == XCB_ATOM_NONE) return xcb_atom_t{XCB_ATOM_NONE};
    const Answer& a = answer->second;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, a.type, a.format,
                        static_cast<std::uint32_t>(a.bytes.size() / (a.format / 8)), a.bytes.data());
    return request.property;
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc >= 2 ? argv[1] : "";
  if (!((argc == 2 &&
         (mode == "silent" || mode == "manager" || mode == "refusing-manager" || mode == "late-manager")) ||
        (argc == 3 && mode == "offer"))) {
    std::fputs("usage: x11_clipboard_tool silent|manager|refusing-manager|late-manager|offer HOW\n", stderr);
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
  } else if (mode == "refusing-manager") {
    status = RefusingManager(c, screens.data);
  } else if (mode == "late-manager") {
    status = LateManager(c, screens.data);
  } else if (mode == "offer") {
    status = Offer(c, screens.data, argv[2]);
  } else {
    status = Owner(c, Atom(c, "CLIPBOARD_MANAGER")) != XCB_WINDOW_NONE ? 0 : 1;
  }
  xcb_disconnect(c);
  return status;
}
