// The netCDF library, and the HDF5 library beneath it, keep state of the
// whole process that neither guards: two exports on two threads (the
// Python module runs them without the GIL) would corrupt it. Every call
// into either library, from any export, holds this one lock; the chunks'
// compression, which calls neither, runs outside it.
#pragma once

#include <mutex>

namespace velmora {

[[nodiscard]] std::unique_lock<std::mutex> LockNetcdfLibrary();

}  // namespace velmora
