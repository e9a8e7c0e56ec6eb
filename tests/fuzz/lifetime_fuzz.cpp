// Fuzz target: a lamp-lifetime file's bytes through the reader and the loading of the light panel's files.
// A file of 4 bytes or more gives its first four as a little-endian count; a shorter one counts from 0, is
// reported damaged and is rewritten as exactly 4 bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/atomic_file.h"
#include "instruments/relays.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = orv::ParseLifetime(data, size);
  if (parsed.has_value() != (size >= 4)) __builtin_trap();
  // One scratch folder per process, removed at exit.
  static const struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvalen-lifetime-fuzz-" + std::to_string(::getpid()));
    Scratch() { std::filesystem::create_directories(path); }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } scratch;
  const std::filesystem::path& dir = scratch.path;
  {
    std::ofstream f(dir / "vct.dat", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  orv::LifetimeStore store(dir);
  store.Load();
  const std::uint32_t m = store.minutes()[2];
  if (parsed) {
    if (m != *parsed || !store.damaged.empty()) __builtin_trap();
  } else {
    if (m != 0 || store.damaged.size() != 1) __builtin_trap();
    const auto back = orv::ReadFilePrefix(dir / "vct.dat", 16);
    if (!back || back->size() != 4 || (*back)[0] != 0 || (*back)[3] != 0) __builtin_trap();
  }
  store.Add(2, m);  // doubling saturates, never wraps
  if (store.minutes()[2] < m) __builtin_trap();
  return 0;
}
