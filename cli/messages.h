// What vlmax-cli says: its exit statuses, every line it writes to standard
// error, each one whole here, and what --help and --version print. The
// other files give the facts (a reason, a place, a number) and these words
// say them; whatever the user gave is shown escaped (text/escape.h), on
// the one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/cipher.h"
#include "cli/options.h"
#include "cli/terminal.h"
#include "io/key_file.h"
#include "text/convert.h"

namespace vlmax::cli {

constexpr int ExitSuccess = 0;
constexpr int ExitCannotDecode = 1;
constexpr int ExitError = 2;

// Writes "vlmax-cli: " and message on one line to standard error; gives
// status.
int Complain(int status, const std::string& message);

// What --help prints, and what --version prints.
std::string HelpText();
std::string VersionText();

// A command line that is wrong: "unrecognized option '--versio'. Try
// 'vlmax-cli --help'."
std::string BadCommandLine(const OptionFault& fault);

// The key.
std::string CannotUseKeyFile(std::string_view path, const io::KeyFileError& error);
std::string EmptyKeyFile(std::string_view path);
// The key typed on the terminal: its characters are never shown.
std::string TypedKeyTooLong(std::uint64_t limit);
std::string NoKey(const TerminalFailure& failure);
std::string TypedKeyNotUtf8(std::size_t column);
std::string TypedKeyWithoutByte(std::size_t column);
std::string TypedKeyEmpty();

// The input.
std::string CannotRead(const std::string& reason);
// The reason for CannotRead when a regular file is not the one checked.
std::string ChangedWhileRead();
std::string CannotConvert(const Unmappable& where);
std::string CannotDecode(const DecodeFailure& failure);
// Says CannotDecode; gives ExitCannotDecode.
int FailToDecode(const DecodeFailure& failure);
// More input from a pipe than the most bytes that may be held.
std::string TooLongToHold(std::size_t most);
// The temporary file in folder that holds what does not fit in memory.
std::string CannotKeepInFile(std::string_view folder, const std::string& reason);

// The output.
std::string CannotWrite(const std::string& reason);
// For a regular file that a failure or Ctrl+C could not cut back:
// unfinished bytes (0 when not known) of a result stay at its end.
std::string CannotTakeBack(std::uint64_t unfinished, const std::string& reason);

// What stopped the work outside every check.
std::string NoMemory();
std::string TooLongInput();
std::string CannotFinish(std::string_view what);
std::string UnexpectedFailure();

}  // namespace vlmax::cli
