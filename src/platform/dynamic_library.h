// A shared library loaded at run time, unloaded when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace orv {

class DynamicLibrary {
 public:
  // nullptr when the library does not load; `error` (optional) receives the loader's message.
  static std::unique_ptr<DynamicLibrary> Open(const std::filesystem::path& path, std::string* error = nullptr);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The address of an exported symbol, nullptr when absent.
  void* Symbol(const char* name) const;
  template <typename Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  DynamicLibrary(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::filesystem::path path_;
};

}  // namespace orv
