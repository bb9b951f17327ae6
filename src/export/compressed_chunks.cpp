#include "export/compressed_chunks.h"

#include <hdf5.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora {

CompressedChunkWriter::CompressedChunkWriter(std::vector<ChunkedVariable> variables,
                                             std::size_t chunk_profiles, int level,
                                             std::size_t threads)
    : variables_(std::move(variables)),
      chunk_profiles_(chunk_profiles),
      level_(level),
      // Enough chunks on their way to keep every worker busy, few enough
      // that memory stays bounded.
      max_in_flight_(std::max<std::size_t>(threads, 1) + 2) {
  filling_ = NewChunk();
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    workers_.emplace_back([this] { Work(); });
  }
}

CompressedChunkWriter::~CompressedChunkWriter() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
  CloseFile();
}

std::unique_ptr<CompressedChunkWriter::Chunk> CompressedChunkWriter::NewChunk() {
  if (!spare_.empty()) {
    std::unique_ptr<Chunk> chunk = std::move(spare_.back());
    spare_.pop_back();
    return chunk;
  }
  auto chunk = std::make_unique<Chunk>();
  chunk->raw.resize(variables_.size());
  chunk->packed.resize(variables_.size());
  for (std::size_t v = 0; v < variables_.size(); ++v) {
    const ChunkedVariable& var = variables_[v];
    chunk->raw[v].resize(chunk_profiles_ * var.values_per_profile * var.element_size);
  }
  return chunk;
}

bool CompressedChunkWriter::Open(const std::string& path) {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // failures are reported, not printed
  file_ = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  if (file_ < 0) return ok_ = false;
  for (const ChunkedVariable& var : variables_) {
    const hid_t dataset = H5Dopen2(file_, var.name.c_str(), H5P_DEFAULT);
    if (dataset < 0) return ok_ = false;
    datasets_.push_back(dataset);
  }
  return true;
}

void CompressedChunkWriter::Work() {
  for (;;) {
    Chunk* chunk = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !to_compress_.empty(); });
      if (to_compress_.empty()) return;
      chunk = to_compress_.front();
      to_compress_.pop_front();
    }
    Compress(*chunk);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      chunk->compressed = true;
    }
    work_done_.notify_all();
  }
}

// Shuffle (byte k of every value together), then deflate as zlib streams:
// HDF5's two filters in the order netCDF set them.
void CompressedChunkWriter::Compress(Chunk& chunk) {
  std::vector<std::uint8_t> shuffled;
  for (std::size_t v = 0; v < variables_.size(); ++v) {
    const std::size_t size = variables_[v].element_size;
    const std::vector<std::uint8_t>& raw = chunk.raw[v];
    if (level_ == 0) {  // no filters defined: the chunk as it stands
      chunk.packed[v] = raw;
      continue;
    }
    const std::uint8_t* source = raw.data();
    if (size > 1) {
      shuffled.resize(raw.size());
      const std::size_t count = raw.size() / size;
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < size; ++k) shuffled[k * count + i] = raw[i * size + k];
      }
      source = shuffled.data();
    }
    std::vector<std::uint8_t>& packed = chunk.packed[v];
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    packed.resize(length);
    if (compress2(packed.data(), &length, source, static_cast<uLong>(raw.size()), level_) != Z_OK) {
      chunk.ok = false;
      return;
    }
    packed.resize(length);
  }
}

bool CompressedChunkWriter::Submit(std::size_t profiles) {
  if (!ok_) return false;
  // The part of a last chunk beyond its profiles lies past the end of the
  // variables; zeros compress to nearly nothing.
  if (profiles < chunk_profiles_) {
    for (std::size_t v = 0; v < variables_.size(); ++v) {
      const std::size_t bytes = variables_[v].values_per_profile * variables_[v].element_size;
      std::fill(filling_->raw[v].begin() + static_cast<std::ptrdiff_t>(profiles * bytes),
                filling_->raw[v].end(), std::uint8_t{0});
    }
  }
  filling_->index = next_index_++;
  filling_->profiles = profiles;
  filling_->compressed = false;
  filling_->ok = true;
  Chunk* chunk = filling_.get();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    in_flight_.push_back(std::move(filling_));
    to_compress_.push_back(chunk);
  }
  work_ready_.notify_one();
  while (in_flight_.size() >= max_in_flight_) {
    if (!WriteOldest()) return false;
  }
  filling_ = NewChunk();
  return true;
}

bool CompressedChunkWriter::WriteOldest() {
  std::unique_ptr<Chunk> chunk;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    work_done_.wait(lock, [this] { return in_flight_.front()->compressed; });
    chunk = std::move(in_flight_.front());
    in_flight_.pop_front();
  }
  if (ok_ && !(chunk->ok && Store(*chunk))) ok_ = false;
  spare_.push_back(std::move(chunk));
  return ok_;
}

bool CompressedChunkWriter::Store(Chunk& chunk) {
  const std::uint64_t end = profiles_written_ + chunk.profiles;
  for (std::size_t v = 0; v < variables_.size(); ++v) {
    const ChunkedVariable& var = variables_[v];
    hsize_t extent[3] = {end, 0, 0};
    hsize_t offset[3] = {chunk.index * chunk_profiles_, 0, 0};
    for (std::size_t d = 0; d < var.other_dims.size(); ++d) extent[d + 1] = var.other_dims[d];
    const hid_t dataset = datasets_[v];
    if (H5Dset_extent(dataset, extent) < 0) return false;
    // Variables without values (no beams or no cells) have no chunks.
    if (var.values_per_profile == 0) continue;
    if (H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, offset, chunk.packed[v].size(),
                       chunk.packed[v].data()) < 0) {
      return false;
    }
  }
  profiles_written_ = end;
  return true;
}

bool CompressedChunkWriter::Finish() {
  while (!in_flight_.empty()) WriteOldest();
  if (!ok_) return false;
  for (hid_t dataset : datasets_) {
    if (H5Dclose(dataset) < 0) ok_ = false;
  }
  datasets_.clear();
  const herr_t closed = H5Fclose(file_);
  file_ = -1;
  return ok_ && closed >= 0;
}

void CompressedChunkWriter::CloseFile() {
  for (hid_t dataset : datasets_) H5Dclose(dataset);
  datasets_.clear();
  if (file_ >= 0) H5Fclose(file_);
  file_ = -1;
}

}  // namespace velmora
