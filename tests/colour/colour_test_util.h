// Helpers shared by the colour tests: a scratch folder that is removed with everything in it, and files
// written into it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "colour/colorimetry.h"

namespace orv::test {

class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("orvalen_colour_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(std::string_view name, std::string_view text) const {
    const std::filesystem::path p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out << text;
    return p;
  }
  // Number of entries in the folder (to prove nothing is left behind).
  std::size_t EntryCount() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path_)) ++n;
    return n;
  }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path DataFile(std::string_view name) { return std::filesystem::path(ORVALEN_DATA_DIR) / name; }

// Tables as the workstation has them after a normal start: the installed observer, illuminant and display.
inline ColorimetryTables InstalledTables() {
  ColorimetryTables t;
  const StartupTablesResult r = LoadStartupTables(t, {}, {}, ORVALEN_DATA_DIR);
  EXPECT_TRUE(r.messages.empty());
  return t;
}

}  // namespace orv::test
