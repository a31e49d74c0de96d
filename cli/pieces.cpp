#include "cli/pieces.h"

#include <algorithm>

#include "text/convert.h"
#include "text/unicode.h"

namespace vlmax::cli {

std::size_t PieceEnd(std::string_view text, std::size_t from) {
  std::size_t start = std::min(from, text.size());
  // Back to the start of a character: up to three continuation bytes.
  for (int k = 0;
       k < 3 && start > 0 && start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80;
       ++k) {
    --start;
  }
  if (const std::size_t cut = Utf8Pieces::CutBefore(text.substr(start)); cut > 0) return start + cut;
  // A sequence in the last three bytes may only be cut short by the read.
  if (const std::size_t m = FindMalformed(text.substr(start));
      m != std::string_view::npos && start + m + 3 < text.size()) {
    return text.size();
  }
  return 0;
}

std::size_t FirstCut(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80 && byte != '\n') return at;
  }
  return std::string_view::npos;
}

}  // namespace vlmax::cli
