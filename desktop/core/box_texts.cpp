#include "desktop/core/box_texts.h"

#include <algorithm>

#include "desktop/core/counted_scope.h"

namespace vlmax {
namespace {

constexpr std::u16string_view CrLf = u"\r\n";

// The length of the line break that starts at text[at] (CR LF, CR or LF), 0
// when none does.
std::size_t BreakAt(std::u16string_view text, std::size_t at) {
  if (text[at] == u'\n') return 1;
  if (text[at] != u'\r') return 0;
  return at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
}

// The length of the line break that ends at text[end - 1], 0 when none does.
std::size_t BreakBefore(std::u16string_view text, std::size_t end) {
  if (text[end - 1] == u'\r') return 1;
  if (text[end - 1] != u'\n') return 0;
  return end >= 2 && text[end - 2] == u'\r' ? 2 : 1;
}

// One piece of a kept text (a line break or one other character) and the
// ways a box may show it: as the platform's boxes do, or as itself.
struct Piece {
  std::u16string_view text;
  std::u16string_view shown;
};

Piece PieceOf(std::u16string_view text, std::size_t at, std::size_t length,
              std::span<const ShownCharacter> shownAs) {
  const std::u16string_view piece = text.substr(at, length);
  if (BreakAt(text, at) != 0) return {piece, CrLf};
  const auto other = std::find_if(shownAs.begin(), shownAs.end(),
                                  [&](const ShownCharacter& c) { return c.character == piece[0]; });
  return {piece, other != shownAs.end() ? other->shown : piece};
}

}  // namespace

UString MergeEdit(const UString& keptText, const UString& shownText,
                  std::span<const ShownCharacter> shownAs) {
  const std::u16string_view kept = keptText;
  const std::u16string_view shown = shownText;

  // The unchanged start: kept from 0 to keptStart shows as shown from 0 to
  // shownStart.
  std::size_t keptStart = 0;
  std::size_t shownStart = 0;
  while (keptStart < kept.size()) {
    const std::size_t length = std::max<std::size_t>(BreakAt(kept, keptStart), 1);
    const Piece piece = PieceOf(kept, keptStart, length, shownAs);
    const std::u16string_view rest = shown.substr(shownStart);
    std::size_t used = 0;
    if (rest.starts_with(piece.shown)) {
      used = piece.shown.size();
    } else if (rest.starts_with(piece.text)) {
      used = piece.text.size();
    } else {
      break;
    }
    keptStart += length;
    shownStart += used;
  }

  // The unchanged end, after the start.
  std::size_t keptEnd = kept.size();
  std::size_t shownEnd = shown.size();
  while (keptEnd > keptStart) {
    const std::size_t length = std::max<std::size_t>(BreakBefore(kept, keptEnd), 1);
    if (keptEnd - length < keptStart) break;
    const Piece piece = PieceOf(kept, keptEnd - length, length, shownAs);
    const std::u16string_view before = shown.substr(shownStart, shownEnd - shownStart);
    std::size_t used = 0;
    if (before.ends_with(piece.shown)) {
      used = piece.shown.size();
    } else if (before.ends_with(piece.text)) {
      used = piece.text.size();
    } else {
      break;
    }
    keptEnd -= length;
    shownEnd -= used;
  }

  UString merged;
  merged.reserve(keptStart + (shownEnd - shownStart) + (kept.size() - keptEnd));
  merged.append(kept.substr(0, keptStart));
  merged.append(shown.substr(shownStart, shownEnd - shownStart));
  merged.append(kept.substr(keptEnd));
  return merged;
}

void BoxTexts::Set(BoxId box, const UString& text, const std::function<void()>& show) {
  {
    CountedScope setting(setting_);
    show();
  }
  Box& state = Of(box);
  state.text.clear();
  state.text.shrink_to_fit();
  state.spots.clear();
  AddSpots(text, 0, 0, state.spots);
  state.kept = !boxesHoldTexts_ || !state.spots.empty();
  if (!state.kept) return;
  // Room for what the user types into it: the first key typed into a long
  // text would otherwise copy the whole text to a larger place.
  state.text.reserve(text.size() + 64 * 1024);
  state.text.assign(text);
}

void BoxTexts::AddSpots(std::u16string_view text, std::size_t kept, std::size_t shown,
                        std::vector<Spot>& to) const {
  // Most characters are neither a line break nor one that the box shows
  // otherwise: those below the lowest such character are passed over at
  // once (a long code text has none of them).
  char16_t lowest = 0xFFFF;
  for (const ShownCharacter& c : shownAs_) lowest = std::min(lowest, c.character);
  auto plain = [&](char16_t c) {
    if (c == u'\r' || c == u'\n') return false;
    if (c < lowest) return true;
    return std::none_of(shownAs_.begin(), shownAs_.end(),
                        [&](const ShownCharacter& s) { return s.character == c; });
  };
  const char16_t* const units = text.data();
  const std::size_t n = text.size();
  for (std::size_t at = 0; at < n;) {
    const std::size_t run = at;
    while (at < n && units[at] > u'\r' && units[at] < lowest) ++at;
    shown += at - run;
    if (at == n) break;
    if (plain(units[at])) {
      ++at;
      ++shown;
      continue;
    }
    const std::size_t length = std::max<std::size_t>(BreakAt(text, at), 1);
    const Piece piece = PieceOf(text, at, length, shownAs_);
    if (piece.shown != piece.text) to.push_back({kept + at, shown, length, piece.shown.size()});
    shown += piece.shown.size();
    at += length;
  }
}

std::optional<std::size_t> BoxTexts::KeptAt(const Box& box, std::size_t shown) {
  // The last spot that starts before the position.
  const auto after = std::upper_bound(box.spots.begin(), box.spots.end(), shown,
                                      [](std::size_t at, const Spot& spot) { return at < spot.shown; });
  if (after == box.spots.begin()) return shown;
  const Spot& spot = *std::prev(after);
  if (shown == spot.shown) return spot.kept;
  if (shown < spot.shown + spot.shownLength) return std::nullopt;
  return spot.kept + spot.keptLength + (shown - spot.shown - spot.shownLength);
}

void BoxTexts::Edited(BoxId box, std::size_t at, std::size_t removed,
                      const std::function<UString()>& addedText, const std::function<UString()>& shown) {
  Box& state = Of(box);
  if (setting_ > 0 || !state.kept) return;
  const UString added = addedText();
  const std::optional<std::size_t> from = KeptAt(state, at);
  std::optional<std::size_t> to = KeptAt(state, at + removed);
  if (to) to = std::min(*to, state.text.size());
  if (!from || !to || *to < *from) {
    Changed(box, shown);
    return;
  }
  std::vector<Spot> inserted;
  AddSpots(added, *from, at, inserted);
  if (state.spots.empty() && inserted.empty()) {
    // Every character of the text shows as itself, and so does the edit:
    // the box's text is the text from now on, and the next edits cost
    // nothing here.
    state.kept = false;
    state.text = UString();
    return;
  }
  // The user's text as the box shows it, the rest as it was.
  state.text.replace(*from, *to - *from, added);
  const auto first = std::lower_bound(state.spots.begin(), state.spots.end(), *from,
                                      [](const Spot& spot, std::size_t kept) { return spot.kept < kept; });
  auto last = first;
  while (last != state.spots.end() && last->kept < *to) ++last;
  const std::ptrdiff_t keptShift =
      static_cast<std::ptrdiff_t>(added.size()) - static_cast<std::ptrdiff_t>(*to - *from);
  const std::ptrdiff_t shownShift =
      static_cast<std::ptrdiff_t>(added.size()) - static_cast<std::ptrdiff_t>(removed);
  for (auto spot = last; spot != state.spots.end(); ++spot) {
    spot->kept = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(spot->kept) + keptShift);
    spot->shown = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(spot->shown) + shownShift);
  }
  const auto where = state.spots.erase(first, last);
  state.spots.insert(where, inserted.begin(), inserted.end());
}

void BoxTexts::Changed(BoxId box, const std::function<UString()>& shown) {
  Box& state = Of(box);
  if (setting_ > 0 || !state.kept) return;
  // Merged at every edit, while each edit is one stretch of the box: two
  // edits at either end, merged at once, would take everything between them
  // as the user's.
  const UString now = shown();
  state.text = MergeEdit(state.text, now, shownAs_);
  state.spots.clear();
  if (state.text == now) {
    // The box shows the text as it is: from now on it is the box's text.
    state.kept = false;
    state.text.clear();
    return;
  }
  AddSpots(state.text, 0, 0, state.spots);
}

UString BoxTexts::Read(BoxId box, const std::function<UString()>& shown) const {
  const Box& state = Of(box);
  if (state.kept) return state.text;
  return shown();
}

std::size_t BoxTexts::LengthAfter(BoxId box, std::size_t shownLength, std::size_t at, std::size_t removed,
                                  std::size_t added) const {
  const Box& state = Of(box);
  const std::size_t shownAfter = shownLength - removed + added;
  if (!state.kept) return shownAfter;
  const std::optional<std::size_t> from = KeptAt(state, at);
  const std::optional<std::size_t> to = KeptAt(state, at + removed);
  // An end inside a character that the box shows as more than one: what
  // the box shows is the most that the text can be.
  if (!from || !to || *to < *from) return shownAfter;
  return state.text.size() - (std::min(*to, state.text.size()) - *from) + added;
}

}  // namespace vlmax
