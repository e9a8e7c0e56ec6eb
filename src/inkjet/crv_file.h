// Reference curve files (".crv"): text, one value per line, lines ending in CR LF: the mode, the level count n,
// x and y of points 0 .. n-1, the masstone and the background. Point n (x = 100, y = background) is not stored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "inkjet/curves.h"

namespace orv {

inline constexpr std::string_view kCrvExtension = ".crv";

// The file's text for a curve of n + 1 points.
std::string CrvText(const CurveSet& curve);

// What a ".crv" text holds, point n rebuilt.
struct CrvParseResult {
  std::optional<CurveSet> curve;
  std::string error;  // the message for the user when `curve` is empty
};

// Reads a ".crv" text. With `expectedMode` / `expectedLevels` given (loading a reference against an acquired
// curve), a different mode or level count is refused with "Different Elaboration Modes: cannot load file!" or
// "Different Number of Levels: cannot load file!" before any point is read. Without them the file's own counts
// are taken (and checked against the number of lines before anything is sized by them).
CrvParseResult ParseCrv(std::string_view text, std::optional<CurveMode> expectedMode = std::nullopt,
                        std::optional<int> expectedLevels = std::nullopt);
CrvParseResult ReadCrvFile(const std::filesystem::path& path, std::optional<CurveMode> expectedMode = std::nullopt,
                           std::optional<int> expectedLevels = std::nullopt);

// The name a curve is saved under: ".crv" appended when the chosen name has no extension.
std::filesystem::path CrvSavePath(const std::filesystem::path& chosen);
// Writes the file under that name (temporary file, then rename); false with `error` set on failure.
bool WriteCrvFile(const std::filesystem::path& path, const CurveSet& curve, std::string* error = nullptr);

}  // namespace orv
