// How velmora-cli finds the export in its module: one C entry point that
// gives the export's function. The module is built from this tree only, so
// both sides agree on the C++ types.
#pragma once

#include "export/netcdf_export.h"

namespace velmora {

using ExportNetcdfFunction = decltype(ExportNetcdf);

// The module's file name, and the entry point it exports.
inline constexpr const char* kExportModuleName = "velmora-export.so";
inline constexpr const char* kExportModuleEntry = "VelmoraExportNetcdf";

}  // namespace velmora

extern "C" velmora::ExportNetcdfFunction* VelmoraExportNetcdf();
