/*
 * Hands out one process-wide mutex, held until the returned lock is released.
 */
#include "export/library_lock.h"

namespace velmora {

std::unique_lock<std::mutex> LockNetcdfLibrary() {
  static std::mutex library;
  return std::unique_lock<std::mutex>(library);
}

}  // namespace velmora
