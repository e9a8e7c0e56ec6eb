// Arguments and output shared by the chart and curve commands: loading a pattern of either kind with its
// message, the "--zone R0,C0,R1,C1" option, the drag X0 Y0 X Y, and a square as JSON.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "inkjet/chart_squares.h"
#include "inkjet/pattern_profile.h"

namespace orv::cli {

// Drops a standalone "--" that ends the options, so that negative values can follow it.
inline void DropOptionsEnd(Args& args) {
  for (auto it = args.begin(); it != args.end(); ++it)
    if (*it == "--") {
      args.erase(it);
      return;
    }
}

// "--name VALUE" (or "--name=VALUE"); a "--" between the name and its value is skipped, so that a value may
// begin with "-".
inline bool TakeValue(Args& args, std::string_view name, std::string& value) {
  for (std::size_t i = 0; i + 2 < args.size(); ++i)
    if (args[i] == name && args[i + 1] == "--") {
      value = args[i + 2];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 3);
      return true;
    }
  return TakeOption(args, name, value);
}

template <typename Pattern>
bool LoadPatternOrReport(Pattern& pattern, const std::string& file, std::ostream& err) {
  const PatternLoadResult r = pattern.LoadFromFile(file);
  if (r.ok()) return true;
  err << file << ": " << r.error << "\n";
  return false;
}

// The four texts of "--zone R0,C0,R1,C1"; nullopt (a usage error) when there are not four parts.
inline std::optional<std::array<std::string, 4>> SplitZone(const std::string& text) {
  std::array<std::string, 4> parts;
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    if ((i < 3) == (comma == std::string::npos)) return std::nullopt;
    parts[static_cast<std::size_t>(i)] = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma + 1;
  }
  return parts;
}

struct DragArgs {
  int x0 = 0, y0 = 0, x = 0, y = 0;
};
inline std::optional<DragArgs> ParseDrag(const Args& a, std::size_t first) {
  if (a.size() < first + 4) return std::nullopt;
  const auto x0 = ParseInt(a[first]), y0 = ParseInt(a[first + 1]), x = ParseInt(a[first + 2]),
             y = ParseInt(a[first + 3]);
  if (!x0 || !y0 || !x || !y) return std::nullopt;
  return DragArgs{*x0, *y0, *x, *y};
}

// Opens the square's object; the caller may add fields and closes it.
inline void BeginSquare(JsonWriter& json, const TLevelSquareS& s) {
  json.BeginObject();
  json.Key("left").Int(s.left);
  json.Key("top").Int(s.top);
  json.Key("width").Int(s.width);
  json.Key("height").Int(s.height);
  json.Key("margin").Int(s.margin);
  json.Key("row").Int(s.row);
  json.Key("column").Int(s.column);
  json.Key("cv").Float(s.levelValue);
}

}  // namespace orv::cli
