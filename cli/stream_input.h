// Input that is not a regular file (a pipe, a terminal, a device), read
// once: held until the whole of it has been checked, within what the
// system can spare, then written; 8-bit text to encode is encoded as it
// comes. What a regular file's first pass keeps is held the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/messages.h"
#include "cli/streams.h"

namespace vlmax::cli {

// Text held until the whole input has been checked, in blocks that grow
// from 64 KiB to 16 MiB as it comes (a text that grows by copying would need
// half as much again while it moves), each let go once it is written. With
// a file to spare memory (spill), what comes beyond InMemory goes into a
// TemporaryFile instead, through one block of its own: the memory held
// stays the same at any length.
class Kept {
 public:
  static constexpr std::size_t InMemory = std::size_t{32} << 20;

  explicit Kept(bool spill = false) : spill_(spill) {}

  // Fails, with the line that says why, when the temporary file does.
  Result<Done, std::string> Append(std::string_view text) {
    if (file_ || (spill_ && size_ + text.size() > InMemory)) return Spill(text);
    while (!text.empty()) {
      if (blocks_.empty() || used_ == blocks_.back().size()) {
        blocks_.emplace_back(blocks_.empty() ? FirstBlock : std::min(2 * blocks_.back().size(), LastBlock));
        used_ = 0;
      }
      const std::size_t n = std::min(text.size(), blocks_.back().size() - used_);
      std::memcpy(blocks_.back().data() + used_, text.data(), n);
      used_ += n;
      size_ += n;
      text.remove_prefix(n);
    }
    return Done{};
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // Hands the text to put, a block at a time and in order (last: whether
  // it is the last), letting each go once put has taken it; stops at the
  // first status that is not ExitSuccess, and gives it.
  template <class Put>
  int TakeOut(Put&& put) {
    if (file_ && staged_ > 0) {
      if (Result<Done, std::string> written = file_->Append({stage_->data(), staged_}); !written)
        return Complain(ExitError, written.error());
      staged_ = 0;
    }
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const bool last = i + 1 == blocks_.size() && !file_;
      const std::size_t length = i + 1 == blocks_.size() ? used_ : blocks_[i].size();
      if (const int status = put(std::string_view(blocks_[i].data(), length), last); status != ExitSuccess)
        return status;
      [[maybe_unused]] const LargeMemory done = std::move(blocks_[i]);  // its memory goes back
    }
    if (!file_) return ExitSuccess;
    const std::uint64_t size = file_->size();
    for (std::uint64_t at = 0; at < size;) {
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(stage_->size(), size - at));
      if (Result<Done, std::string> read = file_->Read(at, stage_->data(), length); !read)
        return Complain(ExitError, read.error());
      at += length;
      if (const int status = put(std::string_view(stage_->data(), length), at == size); status != ExitSuccess)
        return status;
    }
    return ExitSuccess;
  }

 private:
  static constexpr std::size_t FirstBlock = std::size_t{64} << 10;
  static constexpr std::size_t LastBlock = std::size_t{16} << 20;
  static constexpr std::size_t StageBlock = std::size_t{1} << 20;

  // Into the temporary file, made when it is first needed.
  Result<Done, std::string> Spill(std::string_view text) {
    if (!file_) {
      Result<TemporaryFile, std::string> made = TemporaryFile::Create();
      if (!made) return Fail(made.error());
      file_.emplace(std::move(*made));
      stage_.emplace(StageBlock);
    }
    size_ += text.size();
    while (!text.empty()) {
      const std::size_t n = std::min(text.size(), stage_->size() - staged_);
      std::memcpy(stage_->data() + staged_, text.data(), n);
      staged_ += n;
      text.remove_prefix(n);
      if (staged_ == stage_->size()) {
        if (Result<Done, std::string> written = file_->Append({stage_->data(), staged_}); !written)
          return written;
        staged_ = 0;
      }
    }
    return Done{};
  }

  bool spill_;
  std::vector<LargeMemory> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::size_t size_ = 0;  // in all
  std::optional<TemporaryFile> file_;
  std::optional<LargeMemory> stage_;  // what goes into the file next, and what is read back
  std::size_t staged_ = 0;
};

// Writes what a first pass kept once the whole input has been checked: the
// code text of the message, or the plain text (decoded already) as it is.
// Plain text goes into UTF-8 a part at a time, so that what is written
// stays in the CPU's cache until it is written out.
int WriteKept(Kept& kept, std::string_view key, bool encode, bool bytes, Output& output);

// The most that input from a stream may keep in memory: half of what the
// system can spare once a first 16 MiB is kept (a short input does not ask),
// so that an endless input stops the program with a message, long before
// the system would have to end it, and the rest is left to other programs.
class HoldingLimit {
 public:
  static constexpr std::size_t AskFrom = std::size_t{16} << 20;

  bool Allows(std::size_t held);

  // The most, once asked.
  std::size_t most() const { return most_.value_or(SIZE_MAX); }

 private:
  std::optional<std::size_t> most_;
};

// Input that is not a regular file, read once: the 8-bit text is kept as it
// comes (the message, or the plain text of a code text, which is about a
// fifth of it) and written once the whole input has been checked.
int FromAStream(std::string_view key, bool encode, bool bytes, Output& output);

// Encodes 8-bit input from a pipe as it comes, holding none of it: there is
// nothing in it to check, and a pipe only ever ends, so no failure of the
// input can come after a part of the code text is written.
int EncodeAsItComes(std::string_view key, Output& output);

}  // namespace vlmax::cli
