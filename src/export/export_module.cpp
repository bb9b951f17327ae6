// The export as a module of its own, which velmora-cli loads only when it
// exports: the netCDF library brings forty libraries with it, and linked
// into the tool they cost every command 8 MiB before any work.
#include "export/export_module.h"

extern "C" __attribute__((visibility("default"))) velmora::ExportNetcdfFunction*
VelmoraExportNetcdf() {
  return &velmora::ExportNetcdf;
}
