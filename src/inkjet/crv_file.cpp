/*
 * Reads and writes pattern curve files. A file is lines of text: the mode, the level count n, n
 * pairs of x and y, then the masstone and the background. CrvText writes CR LF lines and leaves
 * out the curve's final point. ParseCrv checks the mode and count against expected values when
 * these are given, confirms every line is present before sizing anything, and rebuilds the final
 * point as (100, background). ReadCrvFile caps the file size, and WriteCrvFile writes through
 * WriteFileAtomically.
 */
#include "inkjet/crv_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "colour/colorimetry.h"
#include "common/atomic_file.h"
#include "common/number_format.h"

namespace orv {

namespace {

constexpr char kLineEnd[] = "\r\n";

// Writes 15 significant digits.
std::string RealText(float v) { return FormatGeneral(static_cast<double>(v), 15); }

// Lines as a text-file reader sees them: ended by CR LF, LF or CR; a final line end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one line end. A lone CR or LF each ends a line, so "a\r\rb" gives "a", ""
    // and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end is kept. Empty text gives no lines.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string NotValidIntegerMessage(std::string_view value) {
  return "'" + std::string(value) + "' is not a valid integer value";
}

}  // namespace

std::string CrvText(const CurveSet& c) {
  // The last curve point is not written because the reader rebuilds it from the background. A
  // curve of 4 points gives n = 3 and 10 lines in all; an empty curve gives n = 0.
  const std::size_t n = c.curve.empty() ? 0 : c.curve.size() - 1;
  std::string s;
  s += std::to_string(static_cast<int>(c.mode)) + kLineEnd;
  s += std::to_string(n) + kLineEnd;
  for (std::size_t i = 0; i < n; ++i) {
    s += RealText(c.curve[i].x) + kLineEnd;
    s += RealText(c.curve[i].y) + kLineEnd;
  }
  s += RealText(c.masstone) + kLineEnd;
  s += RealText(c.background) + kLineEnd;
  return s;
}

CrvParseResult ParseCrv(std::string_view text, std::optional<CurveMode> expectedMode,
                        std::optional<int> expectedLevels) {
  // On every failure r.error is set and r.curve is left unset.
  CrvParseResult r;
  const std::vector<std::string_view> lines = SplitLines(text);
  auto missing = [&](std::size_t line) {
    r.error = "The pattern curve file ends before line " + std::to_string(line + 1);
    return r;
  };
  if (lines.empty()) return missing(0);
  const auto mode = ParseInt(lines[0]);
  if (!mode) {
    r.error = NotValidIntegerMessage(lines[0]);
    return r;
  }
  // With an expected mode, only an exact match passes. Without one, the mode must be in
  // 0..kCurveModeCount - 1.
  if (expectedMode) {
    if (*mode != static_cast<int>(*expectedMode)) {
      r.error = kDifferentModesLoadError;
      return r;
    }
  } else if (*mode < 0 || *mode >= kCurveModeCount) {
    r.error = "The pattern curve file has the unknown elaboration mode " + std::to_string(*mode);
    return r;
  }
  if (lines.size() < 2) return missing(1);
  const auto n = ParseInt(lines[1]);
  if (!n) {
    r.error = NotValidIntegerMessage(lines[1]);
    return r;
  }
  if (expectedLevels) {
    if (*n != *expectedLevels) {
      r.error = kDifferentLevelsLoadError;
      return r;
    }
  } else if (*n < 1) {
    r.error = "The pattern curve file has no levels";
    return r;
  }
  // Every value must be there before anything is sized by n.
  const std::int64_t needed = 2 * static_cast<std::int64_t>(*n) + 4;
  if (*n < 0 || static_cast<std::int64_t>(lines.size()) < needed)
    return missing(static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(lines.size()), needed)));
  auto real = [&](std::size_t line, float& out) {
    const auto v = ParseFloat(lines[line]);
    // Values beyond the float range are rejected, so the cast below stays finite.
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) {
      r.error = NotValidFloatMessage(lines[line]);
      return false;
    }
    out = static_cast<float>(*v);
    return true;
  };
  CurveSet c;
  c.mode = static_cast<CurveMode>(*mode);
  c.curve.resize(static_cast<std::size_t>(*n) + 1);
  for (std::size_t i = 0; i < static_cast<std::size_t>(*n); ++i)
    if (!real(2 + 2 * i, c.curve[i].x) || !real(3 + 2 * i, c.curve[i].y)) return r;
  const std::size_t tail = 2 + 2 * static_cast<std::size_t>(*n);
  if (!real(tail, c.masstone) || !real(tail + 1, c.background)) return r;
  // The final point is always x 100 with the background as y, whatever the file held.
  c.curve.back() = {100.0f, c.background};
  r.curve = std::move(c);
  return r;
}

CrvParseResult ReadCrvFile(const std::filesystem::path& path, std::optional<CurveMode> expectedMode,
                           std::optional<int> expectedLevels) {
  // A curve file is a few kilobytes; anything beyond 16 MB is not one.
  constexpr std::size_t kLimit = 16u << 20;
  // Reading one byte past the limit is what tells an oversized file apart from one of exactly 16
  // MB.
  const auto bytes = ReadFilePrefix(path, kLimit + 1);
  if (!bytes) {
    CrvParseResult r;
    r.error = "Cannot open file \"" + path.string() + "\"";
    return r;
  }
  if (bytes->size() > kLimit) {
    CrvParseResult r;
    r.error = "\"" + path.string() + "\" is not a pattern curve file";
    return r;
  }
  return ParseCrv(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), expectedMode,
                  expectedLevels);
}

std::filesystem::path CrvSavePath(const std::filesystem::path& chosen) {
  std::filesystem::path p = chosen;
  // An extension is added only when the name has none, so "curve.txt" stays as it is.
  if (!p.has_extension()) p += std::string(kCrvExtension);
  return p;
}

bool WriteCrvFile(const std::filesystem::path& path, const CurveSet& curve, std::string* error) {
  const std::string text = CrvText(curve);
  if (WriteFileAtomically(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                              text.size())))
    return true;
  // error may be null, in which case the failure is reported only by the return value.
  if (error) *error = "The file " + path.string() + " could not be written";
  return false;
}

}  // namespace orv
