/*
 * Turns raw deflate data into output piece by piece, pulling compressed bytes through a callback
 * whenever ISA-L has used up its input. The decoder state carries over from one read to the next,
 * so the pieces come out in order and cannot be read again. The size and CRC are compared only
 * when the final block ends, so earlier pieces are handed out before that verdict.
 */
#include "package/RawInflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

namespace gridwain {

namespace {
constexpr std::size_t kInputChunk = std::size_t{1} << 17;
}  // namespace

RawInflater::RawInflater(CompressedSource compressed, std::uint32_t crc, std::uint64_t size)
    : compressed_(std::move(compressed)),
      crc_(crc),
      size_(size),
      state_(
          std::make_unique_for_overwrite<inflate_state>()),  // isal_inflate_init sets what it needs
      inputSize_(static_cast<std::size_t>(std::min<std::uint64_t>(kInputChunk, size + 64))),
      input_(std::make_unique_for_overwrite<unsigned char[]>(inputSize_)) {
  isal_inflate_init(state_.get());
  state_->crc_flag = ISAL_GZIP_NO_HDR;  // raw deflate, CRC-32 of the output kept in state_->crc
}

RawInflater::~RawInflater() = default;

void RawInflater::refill() {
  if (inputEnded_) return;
  std::size_t n = compressed_(input_.get(), inputSize_);
  inputEnded_ = n == 0;
  state_->next_in = input_.get();
  state_->avail_in = static_cast<std::uint32_t>(n);
}

std::optional<std::size_t> RawInflater::read(char* buffer, std::size_t capacity) {
  if (finished_) return 0;
  auto room = static_cast<std::uint32_t>(
      std::min<std::size_t>(capacity, std::numeric_limits<std::uint32_t>::max()));
  state_->next_out = reinterpret_cast<std::uint8_t*>(buffer);
  state_->avail_out = room;
  for (;;) {
    if (state_->avail_in == 0) refill();
    if (isal_inflate(state_.get()) < 0) return std::nullopt;
    // The loop goes round again only when n is 0, so produced_ counts no byte twice.
    std::size_t n = room - state_->avail_out;
    if (state_->block_state == ISAL_BLOCK_FINISH) {
      produced_ += n;
      if (produced_ != size_ || state_->crc != crc_) return std::nullopt;
      finished_ = true;
      return n;
    }
    if (n > 0) {
      produced_ += n;
      return produced_ > size_ ? std::nullopt : std::optional<std::size_t>(n);
    }
    // Checked only after a decoding step that gave nothing, since ISA-L may still owe output once
    // it has taken in all the input.
    if (inputEnded_ && state_->avail_in == 0)
      return std::nullopt;  // the data ends inside the stream
  }
}

}  // namespace gridwain
