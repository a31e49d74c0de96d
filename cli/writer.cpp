#include "cli/writer.h"

#include <cstring>

#include "cli/messages.h"
#include "text/windows1252.h"

namespace vlmax::cli {

int WriteOutput(Output& output, const std::vector<std::string_view>& parts) {
  if (auto written = output.Write(parts); !written) return Complain(ExitError, CannotWrite(written.error()));
  return ExitSuccess;
}

int Writer::Put(std::string_view piece, bool last) {
  // The code text goes straight into UTF-8 (its characters are all
  // ASCII or code letters), a part of the piece at a time, so that what
  // is written stays in the CPU's cache until it is written out; the
  // plain text is made in 8 bits first.
  const bool codeInUtf8 = encode_ && !bytes_;
  for (; codeInUtf8 && piece.size() > CodePart; piece.remove_prefix(CodePart)) {
    char* const out = utf8_.Room(MessageEncoder::MostEncodedUtf8(CodePart));
    if (const int status =
            WriteOutput(output_, {Between(out, encoder_.EncodeToUtf8(piece.substr(0, CodePart), out))});
        status != ExitSuccess) {
      return status;
    }
  }
  char* const eight = codeInUtf8 ? utf8_.Room(MessageEncoder::MostEncodedUtf8(piece.size()) + 2)
                      : encode_  ? eight_.Room(MessageEncoder::MostEncoded(piece.size()) + 2)
                                 : eight_.Room(MessageDecoder::MostDecoded(piece.size()));
  char* end = eight;
  if (codeInUtf8) {
    end = encoder_.EncodeToUtf8(piece, eight);
  } else if (encode_) {
    end = encoder_.EncodeTo(piece, eight);
  } else if (Result<char*, DecodeFailure> decoded = decoder_.DecodeTo(piece, eight)) {
    end = *decoded;
  } else {
    return FailToDecode(decoded.error());  // the input changed under the program
  }
  if (encode_ && last) {
    Text rest;
    encoder_.Finish(rest);
    rest.push_back('\n');
    // The blank and the line feed, ASCII: room for two was made.
    std::memcpy(end, rest.data(), rest.size());
    end += rest.size();
  }
  std::string_view result = Between(eight, end);
  if (!bytes_ && !encode_) {
    char* const utf8 = utf8_.Room(MostUtf8(result.size()) + 16);
    result = Between(utf8, TextToUtf8(result, utf8));
  }
  return WriteOutput(output_, {result});
}

}  // namespace vlmax::cli
