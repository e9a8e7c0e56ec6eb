// Helpers of the export tests: images written by the synthetic scan generator and opened as the window opens
// them, and a full disk played by the file-size limit in a child process.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "sif/sif_test_util.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv::test {

// Writes the scan to `path` and opens it (in memory, or file-backed when the options say so).
inline std::unique_ptr<SpectralImage> OpenScan(const SyntheticScanOptions& options, const std::filesystem::path& path) {
  EXPECT_EQ(SyntheticScan(options).Write(path), SifWriteError::kNone);
  auto opened = SpectralImage::Open(path);
  EXPECT_NE(opened.image, nullptr) << path;
  return std::move(opened.image);
}

// Runs `write` in a child process whose files cannot grow beyond `bytes` (a disk that fills up) and expects it
// to report true. The child removes nothing of the parent's: the caller checks the folder afterwards.
inline void ExpectCleanFailureOnFullDisk(std::size_t bytes, const std::function<bool()>& write) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto child = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::_Exit(write() ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace orv::test
