// vlmax-cli: encodes standard input into a Velmira Max code text, or decodes a
// code text back into the message, for scripts and pipes.
//
// Exit status: 0 on success, 1 when the input cannot be decoded with the key
// or holds no code text at all, 2 for every other error. On an error one
// line goes to standard error. Nothing goes to standard output before the
// key and the whole input have been read and checked, and a code text has
// been decoded to its end (8-bit input from a pipe, with nothing to check,
// is encoded as it comes). A regular input file is checked in a first pass,
// which keeps what it made when that fits a bound, and written in a second,
// which converts it again piece by piece only when it was not kept, and
// which stops when the file is no longer the one checked. Whatever stops
// the program after it has begun to write (a failed write, such a file, a
// signal), a regular file that it was writing at its end is cut back to
// where it ended before.

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/file_passes.h"
#include "cli/key.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/stream_input.h"
#include "cli/streams.h"
#include "cli/writer.h"
#include "cipher/result.h"

namespace vlmax::cli {
namespace {

int Run(const Options& options, Output& output) {
  const bool encode = options.command == Command::Encode;
  const Result<Text, std::string> key = ReadKey(options.keyFile);
  if (!key) return Complain(ExitError, key.error());

  if (IsRegularFile(STDIN_FILENO)) return FromAFile(*key, encode, options.bytes, output);
  if (encode && options.bytes) return EncodeAsItComes(*key, output);
  return FromAStream(*key, encode, options.bytes, output);
}

int Main(int argc, char** argv) {
  PrepareProcess();
  const std::vector<std::string> arguments = ArgumentsOf(argc, argv);
  const std::vector<std::string_view> args(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  const Result<Options, OptionFault> parsed = ParseOptions(args);
  if (!parsed) return Complain(ExitError, BadCommandLine(parsed.error()));
  const Options& options = *parsed;
  Output output(STDOUT_FILENO);
  if (options.help) return WriteOutput(output, {HelpText()});
  if (options.version) return WriteOutput(output, {VersionText()});

  // Whatever stops the work half-way, a regular file written at its end is
  // cut back to where it ended before: no part of a result stays there.
  int status = ExitError;
  try {
    status = Run(options, output);
  } catch (const std::bad_alloc&) {
    status = Complain(ExitError, NoMemory());
  } catch (const std::length_error&) {
    status = Complain(ExitError, TooLongInput());
  } catch (const std::exception& e) {
    status = Complain(ExitError, CannotFinish(e.what()));
  } catch (...) {
    status = Complain(ExitError, UnexpectedFailure());
  }
  if (status != ExitSuccess) {
    if (auto cut = output.TakeBack(); !cut) Complain(status, cut.error());
  }
  return status;
}

}  // namespace
}  // namespace vlmax::cli

int main(int argc, char** argv) { return vlmax::cli::Main(argc, argv); }
