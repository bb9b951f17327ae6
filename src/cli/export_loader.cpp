/*
 * Finds the export module by a path relative to the running executable, loads it, and asks its
 * entry point for the export function.
 */
#include "cli/export_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace velmora::cli {

ExportNetcdfFunction* LoadExport(std::string& error) {
  std::error_code failed;
  const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = failed.message();
    return nullptr;
  }
  const std::filesystem::path module =
      tool.parent_path() / VELMORA_EXPORT_MODULE_FROM_TOOL / kExportModuleName;
  // Kept loaded until the process ends.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = handle != nullptr ? ::dlsym(handle, kExportModuleEntry) : nullptr;
  if (entry == nullptr) {
    // A failed dlopen skips dlsym, so dlerror still holds the load's reason. Without any reason,
    // the module's path is reported instead.
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : module.string();
    return nullptr;
  }
  ExportNetcdfFunction* (*get)() = nullptr;
  // Copies the pointer's bytes, since C++ does not guarantee a cast from void* to a function
  // pointer.
  std::memcpy(&get, &entry, sizeof get);
  return get();
}

}  // namespace velmora::cli
