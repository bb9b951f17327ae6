// Writes the variables along time of a NetCDF-4 file chunk by chunk, each
// chunk shuffled and deflated on worker threads and stored with HDF5's
// direct chunk write. The HDF5 library runs its filters on one thread
// only; compressing here on all of them is what keeps an export near the
// speed of a conversion. The chunks are those HDF5's own shuffle and
// deflate filters would store, or, where deflate would not shrink one, the
// chunk as it stands with its filter mask saying so, as HDF5 stores a chunk
// that its optional filters failed on; every reader decodes them as usual.
// Its HDF5 calls hold the library's lock (export/library_lock.h), its
// compression none.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace velmora {

// A variable along time, as netCDF defined it: chunks of `chunk_profiles`
// profiles, whole in its other dimensions, shuffle and deflate on.
struct ChunkedVariable {
  std::string name;
  std::size_t element_size = 1;
  std::size_t values_per_profile = 1;  // the product of its other dimensions
  std::vector<std::size_t> other_dims;
};

class CompressedChunkWriter {
 public:
  CompressedChunkWriter(std::vector<ChunkedVariable> variables, std::size_t chunk_profiles,
                        int level, std::size_t threads);
  ~CompressedChunkWriter();
  CompressedChunkWriter(const CompressedChunkWriter&) = delete;
  CompressedChunkWriter& operator=(const CompressedChunkWriter&) = delete;

  // Opens the file that netCDF has defined and closed; `writeback_fd`, an
  // open descriptor of the same file (or -1), is used to start the stored
  // chunks' way to the disk early.
  bool Open(const std::string& path, int writeback_fd);
  // The chunk being filled: per variable, chunk_profiles x its values.
  std::uint8_t* Data(std::size_t variable) { return filling_->raw[variable].data(); }
  // Hands on the chunk filled with `profiles` profiles (the last may hold
  // fewer); false once anything failed.
  bool Submit(std::size_t profiles);
  // Writes what is left and closes the file; false on any failure.
  bool Finish();

  // Storing on a thread other than the one that fills and submits: after
  // BeginConcurrentStore, Submit leaves the storing to StoreSubmitted,
  // which runs until the submitting thread calls EndSubmitting, storing
  // every chunk submitted. All HDF5 calls stay on the storing thread.
  void BeginConcurrentStore();
  void EndSubmitting();
  bool StoreSubmitted();

 private:
  struct Chunk {
    std::size_t index = 0;
    std::size_t profiles = 0;
    std::vector<std::vector<std::uint8_t>> raw;
    // Per variable, its deflated bytes; left untouched (and so not in
    // memory) while its chunks do not compress.
    std::vector<std::unique_ptr<std::uint8_t[]>> packed;
    std::vector<std::size_t> packed_size;
    // Per variable, whether the raw bytes are stored (every filter left
    // out, or none defined) rather than the packed ones.
    std::vector<bool> store_raw;
    bool compressed = false;
    bool ok = true;
  };

  // What one worker keeps between chunks.
  struct Worker {
    libdeflate_compressor* compressor = nullptr;
    std::vector<std::uint8_t> shuffled;
    std::vector<std::uint8_t> sample, sample_packed;
  };

  std::unique_ptr<Chunk> NewChunk();
  void Work(Worker& worker);
  void Compress(Chunk& chunk, Worker& worker);
  static bool SampleShrinks(const std::vector<std::uint8_t>& raw, std::size_t size, Worker& worker);
  bool WriteOldest();
  // Stores a compressed chunk, unless anything failed before, and keeps it
  // for reuse.
  void StoreAndKeep(std::unique_ptr<Chunk> chunk);
  bool Store(Chunk& chunk);
  void CloseFile();

  std::vector<ChunkedVariable> variables_;
  std::size_t chunk_profiles_;
  int level_;
  std::size_t max_in_flight_;
  std::vector<std::int64_t> datasets_;
  // Per variable, the filter mask that leaves out all its filters.
  std::vector<unsigned> all_filters_;
  std::int64_t file_ = -1;
  int writeback_fd_ = -1;
  std::uint64_t unsynced_ = 0;  // bytes stored since the last writeback hint
  std::atomic<bool> ok_ = true;
  bool concurrent_ = false;  // Submit leaves the storing to StoreSubmitted
  bool submitting_ended_ = false;
  std::size_t next_index_ = 0;
  std::uint64_t profiles_written_ = 0;

  std::unique_ptr<Chunk> filling_;
  std::vector<std::unique_ptr<Chunk>> spare_;
  std::mutex mutex_;
  // stored_: a chunk left in_flight_, or storing failed.
  std::condition_variable work_ready_, work_done_, stored_;
  std::deque<Chunk*> to_compress_;
  std::deque<std::unique_ptr<Chunk>> in_flight_;  // in file order
  bool stopping_ = false;
  std::vector<std::unique_ptr<Worker>> worker_state_;
  std::vector<std::thread> workers_;
};

}  // namespace velmora
