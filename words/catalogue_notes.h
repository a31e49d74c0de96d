// The translators' notes on the catalogue's texts, for the template
// (po/vlmax.pot) alone: vlmax-catalogue links them, no program does.
#pragma once

#include <string_view>

namespace vlmax {

// The note on the text under key (what its places hold, where it is shown);
// empty for a key it does not know.
std::string_view NoteOf(std::string_view key);

}  // namespace vlmax
