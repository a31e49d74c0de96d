/*
 * Gets the key from one of two sources and turns each failure on the way into a finished line of
 * text for the caller to print. Both sources refuse an empty key, but only a typed key is
 * converted from UTF-8; the bytes of a key file become the key unchanged.
 */
#include "cli/key.h"

#include <utility>

#include "cli/messages.h"
#include "cli/streams.h"
#include "cli/terminal.h"
#include "io/key_file.h"
#include "text/convert.h"
#include "words/catalogue.h"

namespace vlmax::cli {
namespace {

Result<Text, std::string> ReadKeyFile(const std::string& path) {
  Result<std::string, io::KeyFileError> bytes = io::ReadKeyFile(NativePathOf(path));
  if (!bytes) return Fail(CannotUseKeyFile(path, bytes.error()));
  if (bytes->empty()) return Fail(EmptyKeyFile(path));
  return std::move(*bytes);
}

Result<Text, std::string> ReadTypedKey() {
  // A key file may hold no more, and neither may a typed key.
  const Result<std::string, TerminalFailure> typed =
      ReadLineFromTerminal(TextOf(TextId::CliPrompt), io::KeyFileLimit);
  // Tested before the general failure, because both arrive as a TerminalFailure and only tooLong
  // tells them apart.
  if (!typed && typed.error().tooLong) return Fail(TypedKeyTooLong(io::KeyFileLimit));
  if (!typed) return Fail(NoKey(typed.error()));
  Result<Text, Unmappable> converted = UnicodeToText(*typed, OnUnmappable::Report);
  if (!converted) {
    const std::size_t column = converted.error().column;
    return Fail(converted.error().invalidEncoding ? TypedKeyNotUtf8(column) : TypedKeyWithoutByte(column));
  }
  if (converted->empty()) return Fail(TypedKeyEmpty());
  return std::move(*converted);
}

}  // namespace

Result<Text, std::string> ReadKey(const std::optional<std::string>& keyFile) {
  return keyFile ? ReadKeyFile(*keyFile) : ReadTypedKey();
}

}  // namespace vlmax::cli
