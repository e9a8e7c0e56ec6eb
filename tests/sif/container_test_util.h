// Members for container tests: synthetic scans with a chosen pitch (extent in mm), band range and storage, and
// header files written as text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sif/sif_file.h"
#include "sif/synthetic_scan.h"

namespace orv::test {

struct MemberShape {
  int samples = 40;
  int lines = 30;
  float widthMm = 10.0f;
  float lengthMm = 7.5f;
  float firstNm = 400.0f;
  float stepNm = 5.0f;
  int bands = 121;
  bool onDisk = false;
  std::uint32_t seed = 1;
};

// Writes a version 1.6 member file with the shape's geometry and bands.
inline void WriteMember(const std::filesystem::path& path, const MemberShape& m) {
  SyntheticScanOptions o;
  o.samples = m.samples;
  o.lines = m.lines;
  o.bands = m.bands;
  o.firstNm = m.firstNm;
  o.stepNm = m.stepNm;
  o.onDisk = m.onDisk;
  o.seed = m.seed;
  const SyntheticScan scan(o);
  SifHeader h = scan.header();
  h.widthMm = m.widthMm;
  h.lengthMm = m.lengthMm;
  ASSERT_EQ(WriteSif16(path, h, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef(), scan.Data()),
            SifWriteError::kNone);
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A header file listing `names` with origins `xy` (x0, y0, x1, y1, ...).
inline std::string SchText(const std::vector<std::string>& names, const std::vector<int>& xy) {
  std::string t = "[info]\r\nsign=sif container header\r\nnfiles=" + std::to_string(names.size()) + "\r\n[files]\r\n";
  for (std::size_t i = 0; i < names.size(); ++i) t += "file" + std::to_string(i) + "=" + names[i] + "\r\n";
  t += "[offset]\r\n";
  for (std::size_t i = 0; i < names.size(); ++i)
    t += "x" + std::to_string(i) + "=" + std::to_string(xy[2 * i]) + "\r\ny" + std::to_string(i) + "=" +
         std::to_string(xy[2 * i + 1]) + "\r\n";
  return t;
}

}  // namespace orv::test
