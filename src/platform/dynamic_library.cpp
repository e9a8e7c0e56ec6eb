/*
 * Loads a shared library with dlopen, resolving all symbols at once and keeping them local to the
 * handle. The object closes the handle when destroyed, and symbols are looked up with dlsym.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace orv {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::filesystem::path& path, std::string* error) {
  // Clears any earlier loader error, so that the message read after a failure belongs to this
  // dlopen.
  dlerror();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    if (error != nullptr) {
      const char* e = dlerror();
      *error = e != nullptr ? e : "cannot load " + path.string();
    }
    return nullptr;
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(h, path));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void* DynamicLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace orv
