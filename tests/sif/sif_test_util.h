// Helpers shared by the spectral image tests: a scratch folder, whole-file I/O and hand-built old headers.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/le_io.h"
#include "sif/synthetic_scan.h"

namespace orv::test {

// A fresh folder under the system's temporary directory, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalen-sif-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Names of everything in the folder.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of version 1.0 or 1.2: magic and the 136-byte old header (no readable data after it).
inline std::vector<std::uint8_t> OldHeaderFile(std::string_view magic, std::string_view name, std::uint16_t lines,
                                               std::uint16_t samples, std::string_view comments, double when) {
  std::vector<std::uint8_t> file(8 + 136, 0);
  std::copy(magic.begin(), magic.end(), file.begin());
  std::span<std::uint8_t> h(file.data() + 8, 136);
  // The old writer stored up to the field's capacity; the reader keeps at most 10 and 100 characters.
  PutPString(h, 0, 12, name, 11);
  PutLE(h, 16, when);
  PutLE(h, 24, lines);
  PutLE(h, 26, samples);
  PutLE(h, 28, 12345.0f);  // unused by these versions
  PutPString(h, 32, 104, comments, 103);
  return file;
}

inline SyntheticScanOptions SmallScan(int version = kSifVersion16, bool lab = false, bool onDisk = false) {
  SyntheticScanOptions o;
  o.version = version;
  o.lab = lab;
  o.onDisk = onDisk;
  o.lines = 7;
  o.samples = 9;
  o.bands = version == kSifVersion14 ? 121 : 13;
  return o;
}

}  // namespace orv::test
