// NFC by ICU's normalizer2, which works in one pass over the text. ICU counts
// in int32_t, so a long text goes through it in pieces that each start at a
// normalization boundary: each is normalized on its own, with no size that
// can overflow.
//
// ICU is loaded the first time a text needs normalizing, not when the
// program starts: most texts never do (text/convert.cpp normalizes only
// around characters that Windows-1252 has no byte for), and loading ICU's
// libraries would double the start-up time of vlmax-cli. The library and
// its functions are the ones the build was made against, by their
// versioned names.
#include "text/nfc.h"

#include <dlfcn.h>
#include <unicode/unorm2.h>
#include <unicode/uvernum.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "text/unicode.h"

namespace vlmax {
namespace {

#define VLMAX_NAME_OF(x) #x
#define VLMAX_NAME(x) VLMAX_NAME_OF(x)

// ICU's common library, as the build found it: its name carries the major version.
constexpr const char* IcuLibrary = "libicuuc.so." VLMAX_NAME(U_ICU_VERSION_MAJOR_NUM);

struct Icu {
  decltype(&unorm2_getNFCInstance) getNfcInstance = nullptr;
  decltype(&unorm2_normalize) normalize = nullptr;
  decltype(&unorm2_hasBoundaryBefore) hasBoundaryBefore = nullptr;
  decltype(&u_errorName) errorName = nullptr;
  const UNormalizer2* nfc = nullptr;
};

template <class Function>
void Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) throw std::runtime_error(std::string("cannot find ") + name + " in " + IcuLibrary);
}

Icu LoadIcu() {
  void* library = dlopen(IcuLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load ") + IcuLibrary +
                             (why != nullptr ? std::string(": ") + why : ""));
  }
  // The macros give the versioned names, "unorm2_normalize_72".
  Icu icu;
  Find(library, VLMAX_NAME(unorm2_getNFCInstance), icu.getNfcInstance);
  Find(library, VLMAX_NAME(unorm2_normalize), icu.normalize);
  Find(library, VLMAX_NAME(unorm2_hasBoundaryBefore), icu.hasBoundaryBefore);
  Find(library, VLMAX_NAME(u_errorName), icu.errorName);
  UErrorCode status = U_ZERO_ERROR;
  icu.nfc = icu.getNfcInstance(&status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot normalize: ") + icu.errorName(status));
  return icu;
}

const Icu& TheIcu() {
  // Loaded once; a failure throws and is tried again at the next call.
  static const Icu icu = LoadIcu();
  return icu;
}

// Units of one call to ICU, far below what an int32_t counts.
constexpr std::size_t Piece = std::size_t{1} << 24;
constexpr std::size_t MostUnits = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / 2;

// Where the piece that starts at `from` ends: at a normalization boundary
// near `from + Piece`, or at the end.
std::size_t PieceEnd(const Icu& icu, std::u16string_view utf16, std::size_t from) {
  if (utf16.size() - from <= Piece) return utf16.size();
  // Back from the wanted end to a character with a boundary before it...
  for (std::size_t at = from + Piece; at > from; --at) {
    const Decoded d = DecodeUtf16(utf16, at);
    if (d.valid && icu.hasBoundaryBefore(icu.nfc, static_cast<UChar32>(d.character))) {
      return at;
    }
  }
  // ... or, in a run of combining marks as long as a piece, on to the next.
  for (std::size_t at = from + Piece; at < utf16.size(); ++at) {
    if (at - from > MostUnits) throw std::length_error("text too long to normalize");
    const Decoded d = DecodeUtf16(utf16, at);
    if (d.valid && icu.hasBoundaryBefore(icu.nfc, static_cast<UChar32>(d.character))) {
      return at;
    }
  }
  if (utf16.size() - from > MostUnits) throw std::length_error("text too long to normalize");
  return utf16.size();
}

void AppendNormalized(const Icu& icu, std::u16string_view piece, std::u16string& out) {
  const auto* source = reinterpret_cast<const UChar*>(piece.data());
  const auto length = static_cast<std::int32_t>(piece.size());  // at most MostUnits
  // Composition mostly shortens a text; a few characters grow.
  std::size_t room = piece.size() + 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::size_t at = out.size();
    out.resize(at + room);
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t got = icu.normalize(icu.nfc, source, length, reinterpret_cast<UChar*>(out.data() + at),
                                           static_cast<std::int32_t>(room), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && got > 0) {
      out.resize(at);
      room = static_cast<std::size_t>(got);
      continue;
    }
    if (U_FAILURE(status)) {
      out.resize(at);
      throw std::runtime_error(std::string("cannot normalize: ") + icu.errorName(status));
    }
    out.resize(at + static_cast<std::size_t>(got));
    return;
  }
  throw std::runtime_error("cannot normalize: the result does not fit");
}

}  // namespace

std::u16string NormalizeNfc(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  const Icu& icu = TheIcu();
  std::u16string out;
  out.reserve(utf16.size());
  for (std::size_t from = 0; from < utf16.size();) {
    const std::size_t end = PieceEnd(icu, utf16, from);
    AppendNormalized(icu, utf16.substr(from, end - from), out);
    from = end;
  }
  return out;
}

}  // namespace vlmax
