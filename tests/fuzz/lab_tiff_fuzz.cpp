// Fuzz target: any bytes as the input of the L*a*b* TIFF to CMYK converter, up to its first converted line.
// Whatever the bytes, the converter either refuses with a message or is stopped after one line; in both cases
// nothing is left in the output folder.
#include <stdlib.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "inkjet/lab_tiff_to_cmyk.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalen-lab-tiff-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    std::filesystem::create_directories(std::filesystem::path(pattern) / "out");
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// Stops the conversion once one line is done.
class OneLine final : public orv::LabTiffProgress {
 public:
  void OnLines(std::int64_t done) override { lines = done; }
  bool IsCancelled() const override { return lines >= 1; }
  std::int64_t lines = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path in = Folder() / "in.tif";
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  orv::TColorDataArray table(3);
  table[0].L = 95;
  table[1].L = 50, table[1].a = 20, table[1].C = 40, table[1].M = 60;
  table[2].L = 10, table[2].K = 100;
  orv::LabTiffJob job;
  job.input = in;
  job.output = Folder() / "out" / "o.tif";
  job.preview = data[0 % (size ? size : 1)] & 1;
  job.gamutMap = true;
  job.params.reproducibility = true;
  job.params.interpolation = size > 0 && (data[size - 1] & 1);
  job.processors = 2;
  OneLine progress;
  const orv::LabTiffResult r = orv::ConvertLabTiffToCmyk(job, table, &progress);
  if (r.ok) {
    // Only a one-line image can finish before the stop.
    if (r.height != 1) __builtin_trap();
    for (const auto& f : r.files) std::filesystem::remove(f);
  } else if (!r.aborted && r.message.empty()) {
    __builtin_trap();
  }
  if (!std::filesystem::is_empty(Folder() / "out")) __builtin_trap();
  return 0;
}
