// Chart descriptions written as text for the tests: a calibration pattern of n levels and a profiling pattern of
// a rows x columns grid, with every attribute a test may want to break.
#pragma once

#include <string>

namespace orv::test {

// Levels Li at X = 10 + 20 i, Y = 5, 15 x 10 mm; masstone at (10, 40), background at (40, 40), 20 x 10 mm.
inline std::string CalibrationXml(int levels = 4, const std::string& mmx = "100", const std::string& mmy = "60",
                                  const std::string& root = "PatternProfile") {
  std::string s = "<?xml version=\"1.0\"?><" + root + "><Info Firm=\"7\" Version=\"2\" Description=\"Cyan ramp\" mmx=\"" +
                  mmx + "\" mmy=\"" + mmy + "\"/><Levels Height=\"10\" Width=\"15\" NLevels=\"" +
                  std::to_string(levels) + "\">";
  for (int i = 0; i < levels; ++i)
    s += "<L" + std::to_string(i) + " X=\"" + std::to_string(10 + 20 * i) + "\" Y=\"5\" CV=\"" +
         std::to_string(100 - i * 100 / (levels > 0 ? levels : 1)) + ".5\"/>";
  s += "</Levels><References Height=\"10\" Width=\"20\" NLevels=\"2\"><L0 X=\"10\" Y=\"40\" CV=\"100\"/>"
       "<L1 X=\"40\" Y=\"40\" CV=\"0\"/></References></" + root + ">";
  return s;
}

// Patch (r, c) at X = 2.5 + 12.5 c, Y = 3 + 10 r, 10 x 8 mm, listed row by row.
inline std::string ProfilingXml(int rows, int cols, const std::string& nPatches = "", const std::string& mmx = "80.5",
                                const std::string& mmy = "64.25") {
  std::string s = "<PatternProfile><Info Firm=\"3\" Version=\"1\" Description=\"CMYK chart\" mmx=\"" + mmx +
                  "\" mmy=\"" + mmy + "\"/><Patches Height=\"8\" Width=\"10\" NPatches=\"" +
                  (nPatches.empty() ? std::to_string(rows * cols) : nPatches) + "\" NRows=\"" +
                  std::to_string(rows) + "\" NColumns=\"" + std::to_string(cols) + "\">";
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int i = r * cols + c;
      s += "<L" + std::to_string(i) + " X=\"" + std::to_string(2.5 + 12.5 * c) + "\" Y=\"" + std::to_string(3 + 10 * r) +
           "\" Row=\"" + std::to_string(r) + "\" Column=\"" + std::to_string(c) + "\"/>";
    }
  s += "</Patches></PatternProfile>";
  return s;
}

}  // namespace orv::test
