#include "platform/buffered_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace velmora {
namespace {

std::atomic<std::size_t> default_chunk{BufferedReader::kDefaultChunk};

// Room in front of a block read ahead for the unread tail of the window
// before it; it widens when a request needs more.
std::size_t ReadAheadReserve(std::size_t chunk) {
  return std::min(chunk, std::size_t{256} << 10);
}

}  // namespace

std::size_t BufferedReader::DefaultChunk() {
  return default_chunk.load(std::memory_order_relaxed);
}

BufferedReader::BufferedReader(ByteSource& source, std::size_t chunk, IoPool* pool)
    : source_(source), pool_(pool), chunk_(chunk == 0 ? 1 : chunk), requested_chunk_(chunk_) {
  // Clearing a large block and starting a thread would cost a small file
  // more than reading it: one window of its size holds it whole.
  const std::optional<std::uint64_t> size = source_.Size();
  if (size && *size < chunk_) {
    constexpr std::size_t kPage = AlignedBytes::kAlignment;
    const std::size_t pages = (static_cast<std::size_t>(*size) + kPage - 1) / kPage;
    chunk_ = std::min(chunk_, std::max<std::size_t>(pages, 1) * kPage);
    sized_to_ = *size;
    return;
  }
  if (chunk_ >= kReadAheadMinimum) reserve_ = ReadAheadReserve(chunk_);
}

BufferedReader::~BufferedReader() {
  CollectReadAhead();
  if (pool_ != nullptr) {
    pool_->GiveBack(std::move(buffer_));
    pool_->GiveBack(std::move(spare_));
    pool_->GiveBack(std::move(worker_));
  }
}

void BufferedReader::SizeBuffer(AlignedBytes& buffer, std::size_t size, std::size_t keep) {
  if (pool_ != nullptr && buffer.capacity() == 0) {
    buffer = pool_->TakeBuffer(size);
  } else {
    // Every byte past `keep` is read into before it is looked at.
    buffer.ResizeForOverwrite(size, keep);
  }
}

bool BufferedReader::Seek(std::uint64_t offset) {
  if (offset >= base_ + valid_from_ && offset - base_ <= end_) {
    pos_ = static_cast<std::size_t>(offset - base_);
    return true;
  }
  CollectReadAhead();  // its bytes follow the old window, not the new position
  if (!source_.Seek(offset)) return false;
  base_ = source_offset_ = offset;
  pos_ = end_ = valid_from_ = 0;
  at_end_ = false;
  return true;
}

std::size_t BufferedReader::Read(std::uint8_t* dst, std::size_t n) {
  const std::size_t got = Ensure(n);
  if (got > 0) std::memcpy(dst, Data(), got);
  Advance(got);
  return got;
}

std::size_t BufferedReader::Refill(std::size_t n) {
  if (reserve_ == 0) {
    FillSynchronously(n);
  } else {
    // A block read ahead is taken even when the next one is not read ahead.
    while (end_ - pos_ < n) {
      if (!ahead_running_) {
        if (at_end_) break;
        if (!ThreadAllowed()) {
          FillSynchronously(n);
          break;
        }
        StartReadAhead();
      }
      CollectReadAhead();
      TakeReadAhead();
    }
    if (!at_end_ && !ahead_running_ && ThreadAllowed()) StartReadAhead();
  }
  return std::min(n, end_ - pos_);
}

void BufferedReader::FillSynchronously(std::size_t n) {
  if (at_end_) return;
  // Keep the unread tail, then fill the rest with large reads.
  if (pos_ > 0) {
    if (end_ > pos_) std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    base_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  valid_from_ = 0;
  // A request larger than a block gets room for twice its size, so that
  // asking again a byte further on does not move and refill it each time
  // (a window sized to the whole source has nothing more to hold).
  const std::size_t wanted = n <= chunk_ ? chunk_ : sized_to_ ? n : 2 * n;
  if (buffer_.size() < wanted) SizeBuffer(buffer_, wanted, end_);
  while (end_ < n) {
    const std::size_t got = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
    source_offset_ += got;
    if (got == 0) {
      at_end_ = true;
      break;
    }
    end_ += got;
  }
  if (sized_to_ && source_offset_ > *sized_to_) LeaveSizedWindow();
}

void BufferedReader::LeaveSizedWindow() {
  sized_to_.reset();
  chunk_ = requested_chunk_;
  if (chunk_ >= kReadAheadMinimum) reserve_ = ReadAheadReserve(chunk_);
}

void BufferedReader::StartReadAhead() {
  if (!worker_)
    worker_ = pool_ != nullptr ? pool_->TakeWorker() : std::make_unique<BackgroundWorker>();
  if (spare_.size() < reserve_ + chunk_) SizeBuffer(spare_, reserve_ + chunk_, 0);
  ahead_got_ = 0;
  ahead_running_ = true;
  worker_->Start([this] {
    std::size_t got = 0;
    while (got < chunk_) {
      const std::size_t step = source_.Read(spare_.data() + reserve_ + got, chunk_ - got);
      if (step == 0) break;
      got += step;
    }
    ahead_got_ = got;
  });
}

bool BufferedReader::CollectReadAhead() {
  if (!ahead_running_) return false;
  worker_->Wait();
  ahead_running_ = false;
  return true;
}

void BufferedReader::TakeReadAhead() {
  // The unread tail goes in front of the new block, which becomes the window.
  const std::size_t tail = end_ - pos_;
  const std::size_t got = ahead_got_;
  if (tail > reserve_) {
    // A request larger than the room in front: widen it for the next blocks.
    AlignedBytes merged;
    merged.ResizeForOverwrite(tail + got);
    std::memcpy(merged.data(), buffer_.data() + pos_, tail);
    std::memcpy(merged.data() + tail, spare_.data() + reserve_, got);
    buffer_.swap(merged);
    if (pool_ != nullptr) pool_->GiveBack(std::move(merged));
    pos_ = 0;
    // Whole pages in front keep the blocks read ahead page-aligned.
    // (StartReadAhead grows spare_ to the wider room before it reads into it.)
    reserve_ = (tail * 2 + AlignedBytes::kAlignment - 1) / AlignedBytes::kAlignment *
               AlignedBytes::kAlignment;
  } else {
    if (tail > 0) std::memcpy(spare_.data() + reserve_ - tail, buffer_.data() + pos_, tail);
    buffer_.swap(spare_);
    pos_ = reserve_ - tail;
  }
  valid_from_ = pos_;
  base_ = source_offset_ - tail - pos_;
  end_ = pos_ + tail + got;
  source_offset_ += got;
  if (got < chunk_) at_end_ = true;
}

ScopedReaderChunk::ScopedReaderChunk(std::size_t chunk)
    : previous_(default_chunk.exchange(chunk, std::memory_order_relaxed)) {}

ScopedReaderChunk::~ScopedReaderChunk() {
  default_chunk.store(previous_, std::memory_order_relaxed);
}

}  // namespace velmora
