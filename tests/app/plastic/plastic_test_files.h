// Scans shared by the plastic window tests.
#pragma once

#include <QString>

#include "image/image_test_files.h"

namespace orv::test {

// A small near-infrared belt scan (30 x 40 pixels, 60 bands from 900 nm every 3.2 nm) written as "belt.sif".
inline QString NirScan(const ProgramFolder& folder) {
  SyntheticScanOptions o;
  o.lines = 30;
  o.samples = 40;
  o.bands = 60;
  o.firstNm = 900.0f;
  o.stepNm = 3.2f;
  return WriteScan(folder, "belt.sif", o);
}

}  // namespace orv::test
