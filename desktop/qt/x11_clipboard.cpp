#include "desktop/qt/x11_clipboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vlmax {
namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The names of the atoms asked for, in the order of X11Clipboard::Atoms.
constexpr std::array<const char*, 9> AtomNames = {
    "CLIPBOARD",   "CLIPBOARD_MANAGER",        "SAVE_TARGETS", "TARGETS",         "INCR",
    "UTF8_STRING", "text/plain;charset=utf-8", "text/plain",   "VLMAX_CLIPBOARD",
};

}  // namespace

struct X11Clipboard::Atoms {
  xcb_atom_t clipboard, manager, saveTargets, targets, incr;
  xcb_atom_t utf8String, textPlainUtf8, textPlain;
  xcb_atom_t property;  // the property of our window that the answers go to
};

namespace {

// The next event of the connection; nothing once deadline has passed or the
// connection has failed.
Reply<xcb_generic_event_t> NextEvent(xcb_connection_t* c, Clock::time_point deadline) {
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(c)) return Own(event);
    if (xcb_connection_has_error(c)) return Own<xcb_generic_event_t>(nullptr);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Own<xcb_generic_event_t>(nullptr);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      return Own<xcb_generic_event_t>(nullptr);
    }
  }
}

std::uint8_t TypeOf(const xcb_generic_event_t& event) { return event.response_type & 0x7F; }

}  // namespace

std::unique_ptr<X11Clipboard> X11Clipboard::Connect(const char* displayName) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(displayName, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
  const xcb_screen_t* screen = screens.data;

  std::array<xcb_intern_atom_cookie_t, AtomNames.size()> cookies{};
  for (std::size_t i = 0; i < AtomNames.size(); ++i) {
    cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(AtomNames[i])), AtomNames[i]);
  }
  std::array<xcb_atom_t, AtomNames.size()> atoms{};
  bool interned = true;
  for (std::size_t i = 0; i < AtomNames.size(); ++i) {
    const auto reply = Own(xcb_intern_atom_reply(c, cookies[i], nullptr));
    interned = interned && reply;
    atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  if (!interned || !screen) {
    xcb_disconnect(c);
    return nullptr;
  }

  // An unmapped window to receive the answers: the selections' contents and
  // the changes of its property while a large text comes in parts.
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, XCB_CW_EVENT_MASK, &events);
  xcb_flush(c);
  auto named = std::make_unique<Atoms>(
      Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8]});
  return std::unique_ptr<X11Clipboard>(new X11Clipboard(c, window, std::move(named)));
}

X11Clipboard::X11Clipboard(xcb_connection_t* connection, unsigned window, std::unique_ptr<Atoms> atoms)
    : connection_(connection), window_(window), atoms_(std::move(atoms)) {}

X11Clipboard::~X11Clipboard() { xcb_disconnect(connection_); }

namespace {

xcb_window_t OwnerOf(xcb_connection_t* c, xcb_atom_t selection) {
  const auto reply = Own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

// Takes the property off the window and gives its type and value.
struct Property {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::uint8_t format = 0;
  std::string value;
};
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  const auto reply = Own(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<Property> TakeProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  // Lengths count 32-bit units: this is every property the server can hold.
  const auto reply = Own(xcb_get_property_reply(
      c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1FFFFFFF), nullptr));
  if (!reply) return std::nullopt;
  Property taken;
  taken.type = reply->type;
  taken.format = reply->format;
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  taken.value.assign(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  return taken;
}

}  // namespace

X11ClipboardText X11Clipboard::ReadText(Clock::time_point deadline) {
  xcb_connection_t* c = connection_;
  const Atoms& a = *atoms_;
  X11ClipboardText result;
  if (OwnerOf(c, a.clipboard) == XCB_WINDOW_NONE) {
    result.answer = X11ClipboardText::Answer::NoText;
    return result;
  }

  enum class Outcome { Answered, Refused, NoAnswer };
  // Asks the owner for the clipboard's content in the format target, the
  // answer in our window's property.
  auto convert = [&](xcb_atom_t target) {
    xcb_delete_property(c, window_, a.property);
    xcb_convert_selection(c, window_, a.clipboard, target, a.property, XCB_CURRENT_TIME);
    xcb_flush(c);
    while (auto event = NextEvent(c, deadline)) {
      if (TypeOf(*event) != XCB_SELECTION_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
      if (notify->requestor != window_ || notify->selection != a.clipboard || notify->target != target) {
        continue;
      }
      return notify->property == XCB_ATOM_NONE ? Outcome::Refused : Outcome::Answered;
    }
    return Outcome::NoAnswer;
  };
  // The answer, its type and unit size; a large one comes in parts, each put
  // into the property once we have taken the last one (INCR), each of the
  // answer's type.
  auto take = [&]() -> std::optional<Property> {
    std::optional<Property> first = TakeProperty(c, window_, a.property);
    if (!first) return std::nullopt;
    if (first->type != a.incr) return first;
    Property whole;
    bool typed = false;
    while (auto event = NextEvent(c, deadline)) {
      if (TypeOf(*event) != XCB_PROPERTY_NOTIFY) continue;
      const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      if (change->window != window_ || change->atom != a.property ||
          change->state != XCB_PROPERTY_NEW_VALUE) {
        continue;
      }
      std::optional<Property> part = TakeProperty(c, window_, a.property);
      if (!part) return std::nullopt;
      if (part->value.empty()) return whole;
      if (!typed) {
        whole.type = part->type;
        whole.format = part->format;
        typed = true;
      } else if (part->type != whole.type || part->format != whole.format) {
        // Parts of different kinds are no one answer.
        whole.type = XCB_ATOM_NONE;
      }
      whole.value += part->value;
    }
    return std::nullopt;
  };

  // The text formats, best first, and the types their answers may have:
  // the format itself, or the types that name an encoding. TEXT names none:
  // the type of its answer says which encoding the owner chose.
  using Encoding = X11ClipboardText::Encoding;
  struct Typed {
    xcb_atom_t type;
    Encoding encoding;
  };
  struct TextFormat {
    xcb_atom_t target;
    std::array<Typed, 3> types;  // the rest none
  };
  const xcb_atom_t utf16 = InternAtom(c, "text/plain;charset=utf-16");
  const xcb_atom_t latin1 = InternAtom(c, "text/plain;charset=ISO-8859-1");
  const xcb_atom_t compound = InternAtom(c, "COMPOUND_TEXT");
  const xcb_atom_t anyText = InternAtom(c, "TEXT");
  const std::array<TextFormat, 8> preferred = {{
      {a.utf8String, {{{a.utf8String, Encoding::Utf8}}}},
      {a.textPlainUtf8, {{{a.textPlainUtf8, Encoding::Utf8}, {a.utf8String, Encoding::Utf8}}}},
      {utf16, {{{utf16, Encoding::Utf16}}}},
      {compound, {{{compound, Encoding::CompoundText}}}},
      {anyText,
       {{{a.utf8String, Encoding::Utf8},
         {compound, Encoding::CompoundText},
         {XCB_ATOM_STRING, Encoding::Latin1}}}},
      {XCB_ATOM_STRING, {{{XCB_ATOM_STRING, Encoding::Latin1}}}},
      {latin1, {{{latin1, Encoding::Latin1}, {XCB_ATOM_STRING, Encoding::Latin1}}}},
      {a.textPlain, {{{a.textPlain, Encoding::Utf8}, {a.utf8String, Encoding::Utf8}}}},
  }};
  std::array<bool, preferred.size()> offered{};
  // An owner that does not list its formats may still have a text: the
  // formats every owner has are asked for.
  auto askWhatEveryOwnerHas = [&] {
    for (std::size_t i = 0; i < preferred.size(); ++i) {
      offered[i] = preferred[i].target == a.utf8String || preferred[i].target == XCB_ATOM_STRING;
    }
  };
  switch (convert(a.targets)) {
    case Outcome::NoAnswer:
      return result;
    case Outcome::Refused:
      askWhatEveryOwnerHas();
      break;
    case Outcome::Answered: {
      const std::optional<Property> list = take();
      if (!list) return result;
      // A list of formats is a list of atoms; anything else lists none.
      if (list->type != XCB_ATOM_ATOM || list->format != 32) {
        askWhatEveryOwnerHas();
        break;
      }
      for (std::size_t at = 0; at + sizeof(xcb_atom_t) <= list->value.size(); at += sizeof(xcb_atom_t)) {
        xcb_atom_t target = XCB_ATOM_NONE;
        std::memcpy(&target, list->value.data() + at, sizeof target);
        for (std::size_t i = 0; i < preferred.size(); ++i) {
          offered[i] = offered[i] || (target != XCB_ATOM_NONE && target == preferred[i].target);
        }
      }
      break;
    }
  }
  bool named = false;
  for (std::size_t i = 0; i < preferred.size(); ++i) {
    if (!offered[i]) continue;
    named = true;
    const TextFormat& format = preferred[i];
    const Outcome outcome = convert(format.target);
    if (outcome == Outcome::NoAnswer) return result;
    if (outcome == Outcome::Refused) continue;
    std::optional<Property> text = take();
    if (!text) return result;
    // Bytes of one of the format's types; UTF-16 may come in 16-bit units
    // too.
    const auto typed = std::find_if(format.types.begin(), format.types.end(), [&](const Typed& t) {
      return t.type != XCB_ATOM_NONE && t.type == text->type;
    });
    if (typed == format.types.end()) continue;
    Encoding encoding = typed->encoding;
    if (encoding == Encoding::Utf16 && text->format == 16) {
      encoding = Encoding::Utf16Units;
    } else if (text->format != 8) {
      continue;
    }
    if (encoding == Encoding::Utf16 && text->value.size() % 2 != 0) continue;
    result.answer = X11ClipboardText::Answer::Text;
    result.bytes = std::move(text->value);
    result.encoding = encoding;
    return result;
  }
  result.answer = named ? X11ClipboardText::Answer::WrongText : X11ClipboardText::Answer::NoText;
  return result;
}

bool X11Clipboard::ManagerRuns() { return OwnerOf(connection_, atoms_->manager) != XCB_WINDOW_NONE; }

namespace {

// The manager's answer to SAVE_TARGETS, when the event is that answer.
std::optional<X11Clipboard::HandOver> ManagerAnswer(const xcb_generic_event_t& event, xcb_window_t window,
                                                    xcb_atom_t manager) {
  if (TypeOf(event) != XCB_SELECTION_NOTIFY) return std::nullopt;
  const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(&event);
  if (notify->requestor != window || notify->selection != manager) return std::nullopt;
  return notify->property != XCB_ATOM_NONE ? X11Clipboard::HandOver::Saved : X11Clipboard::HandOver::Refused;
}

}  // namespace

X11Clipboard::HandOver X11Clipboard::AskManagerToSave(Clock::duration silence, Clock::time_point bound,
                                                      const std::function<Serving()>& serve) {
  xcb_connection_t* c = connection_;
  const Atoms& a = *atoms_;
  manager_ = OwnerOf(c, a.manager);
  xcb_convert_selection(c, window_, a.manager, a.saveTargets, a.property, XCB_CURRENT_TIME);
  xcb_flush(c);
  // The manager asks the clipboard's owner for its content before it answers:
  // the owner is served in short turns between looks for the answer, and
  // each request it serves starts the silence afresh.
  constexpr auto Turn = std::chrono::milliseconds(10);
  Clock::time_point heard = Clock::now();
  for (;;) {
    switch (serve()) {
      case Serving::Quiet:
        break;
      case Serving::Asked:
        heard = Clock::now();
        break;
      case Serving::Released:
        return HandOver::Released;
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point giveUp = std::min(bound, heard + silence);
    if (now >= giveUp) return HandOver::Silent;
    while (auto event = NextEvent(c, std::min(giveUp, now + Turn))) {
      if (const auto answer = ManagerAnswer(*event, window_, a.manager)) return *answer;
    }
    if (xcb_connection_has_error(c)) return HandOver::Failed;
  }
}

X11Clipboard::HandOver X11Clipboard::LateAnswer() {
  while (auto event = NextEvent(connection_, Clock::now())) {
    if (const auto answer = ManagerAnswer(*event, window_, atoms_->manager)) return *answer;
  }
  return xcb_connection_has_error(connection_) ? HandOver::Failed : HandOver::Silent;
}

unsigned X11Clipboard::ClipboardAtom() const { return atoms_->clipboard; }

bool X11Clipboard::ManagersWindow(unsigned window) const {
  // The ids of one client's windows differ only in the bits of the mask,
  // which is the same for every client.
  const std::uint32_t client = ~xcb_get_setup(connection_)->resource_id_mask;
  return manager_ != XCB_WINDOW_NONE && (window & client) == (manager_ & client);
}

int X11Clipboard::FileDescriptor() const { return xcb_get_file_descriptor(connection_); }

std::string X11AtomName(xcb_connection_t* connection, unsigned atom) {
  const auto reply = Own(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

const char* X11DisplayName(_XDisplay* display) { return display ? DisplayString(display) : nullptr; }

std::optional<std::string> CompoundTextToUtf8(_XDisplay* display, std::string_view bytes) {
  if (!display) return std::nullopt;
  if (bytes.empty()) return std::string();
  std::string value(bytes);
  XTextProperty property{};
  property.value = reinterpret_cast<unsigned char*>(value.data());
  property.encoding = XInternAtom(display, "COMPOUND_TEXT", False);
  property.format = 8;
  property.nitems = value.size();
  char** list = nullptr;
  int count = 0;
  // Success, or how many characters were replaced by a default one, or
  // below zero an error of its own.
  const int replaced = Xutf8TextPropertyToTextList(display, &property, &list, &count);
  std::optional<std::string> text;
  if (replaced == Success) {
    text.emplace();
    for (int i = 0; i < count; ++i) {
      if (i > 0) text->push_back('\0');
      text->append(list[i]);
    }
  }
  if (list) XFreeStringList(list);
  return text;
}

}  // namespace vlmax
