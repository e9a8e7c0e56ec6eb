// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orv::test {

// Each folder is named from the process id and a counter, so tests in one process, or in
// concurrent processes, get separate folders.
class TestFolder {
 public:
  TestFolder() {
    // The counter is atomic, so folders created at the same time on different threads still get
    // distinct numbers.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("orvalen_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Anything left by an earlier process with the same id is cleared first, so each test starts
    // empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  void Write(const std::string& name, const std::string& text) const {
    // Overwrites the file in binary mode, so text is written byte for byte with no newline
    // translation.
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  // A file that is missing or cannot be opened reads as an empty vector.
  std::vector<std::uint8_t> Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace orv::test
