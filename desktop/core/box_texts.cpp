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
  state.kept = true;
  state.text = text;
}

void BoxTexts::Changed(BoxId box, const std::function<UString()>& shown) {
  Box& state = Of(box);
  if (setting_ > 0 || !state.kept) return;
  // Merged at every edit, while each edit is one stretch of the box: two
  // edits at either end, merged at once, would take everything between them
  // as the user's.
  const UString now = shown();
  state.text = MergeEdit(state.text, now, shownAs_);
  if (state.text == now) {
    // The box shows the text as it is: from now on it is the box's text.
    state.kept = false;
    state.text.clear();
  }
}

UString BoxTexts::Read(BoxId box, const std::function<UString()>& shown) const {
  const Box& state = Of(box);
  if (state.kept) return state.text;
  return shown();
}

}  // namespace vlmax
