// The NetCDF export, loaded from its module beside the tool when a command
// needs it.
#pragma once

#include <string>

#include "export/export_module.h"

namespace velmora::cli {

// The export's function; nullptr, with the reason in `error`, when it
// cannot be loaded. Only the module's one place is tried: what code the
// tool runs is not for its environment to choose.
ExportNetcdfFunction* LoadExport(std::string& error);

}  // namespace velmora::cli
