/*
 * Reads grid text files into named rows of numbers, stopping at the first malformed line.
 * ReadGridFile checks the size, loads the whole file into memory, hands it to ParseGridText and
 * prefixes any error with the file name. ParseGridText walks the text line by line, converts each
 * name to UTF-8 and parses a fixed count of blank-separated numbers with ParseFloat.
 * GridFileValueText formats a value for a grid cell with FormatFixed.
 */
#include "shell/grid_files.h"

#include <fstream>
#include <system_error>

#include "common/number_format.h"

namespace orv {
namespace {

constexpr const char* kInvalidNumber = "Invalid numeric input";
constexpr const char* kMissingName = "Missing TAB after the name";
constexpr const char* kTooFewNumbers = "Read beyond end of line";

// Newline is not among the blanks because the lines are already split at it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Checks lead and continuation bytes only: the lead byte sets how many 10xxxxxx bytes follow, and
// a sequence cut off by the end of the string fails.
bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    if (c < 0x80)
      extra = 0;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
      extra = 1;
    else if ((c & 0xF0) == 0xE0)
      extra = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
      extra = 3;
    else
      return false;
    if (extra > 0 && i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// A Latin-1 byte equals its code point, so bytes from 0x80 take two UTF-8 bytes; e.g. 0xE9 becomes
// 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string LineError(std::size_t lineNumber, const char* what) {
  return "Line " + std::to_string(lineNumber) + ": " + what;
}

}  // namespace

GridFileResult ParseGridText(std::string_view text, std::size_t valuesPerLine) {
  GridFileResult result;
  std::size_t pos = 0;
  std::size_t lineNumber = 0;
  bool first = true;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Moves past the end after the last line, so a final newline adds no empty line.
    pos = end + 1;
    ++lineNumber;
    // The title line is skipped unchecked but still counted, so error line numbers match the
    // file's.
    if (first) {  // the title line
      first = false;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool blank = true;
    for (char c : line) blank = blank && IsBlank(c);
    if (blank) continue;

    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      result.error = LineError(lineNumber, kMissingName);
      return result;
    }
    GridFileRow row;
    std::string_view name = line.substr(0, tab);
    // The name keeps the TAB as a trailing space.
    row.name = IsValidUtf8(name) ? std::string(name) : Latin1ToUtf8(name);
    row.name.push_back(' ');
    row.values.reserve(valuesPerLine);

    std::size_t i = tab + 1;
    // Only the first valuesPerLine numbers are read; text after them is ignored.
    while (row.values.size() < valuesPerLine) {
      while (i < line.size() && IsBlank(line[i])) ++i;
      if (i >= line.size()) {
        result.error = LineError(lineNumber, kTooFewNumbers);
        return result;
      }
      std::size_t j = i;
      while (j < line.size() && !IsBlank(line[j])) ++j;
      const auto value = ParseFloat(line.substr(i, j - i));
      if (!value) {
        result.error = LineError(lineNumber, kInvalidNumber);
        return result;
      }
      row.values.push_back(*value);
      i = j;
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

GridFileResult ReadGridFile(const std::filesystem::path& path, std::size_t valuesPerLine) {
  GridFileResult result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    result.error = "Cannot open file \"" + path.string() + "\"";
    return result;
  }
  if (size > kMaxGridFileSize) {
    result.error = "File \"" + path.string() + "\" is too large to be a grid file";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "Cannot open file \"" + path.string() + "\"";
    return result;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // The string is cut to what was actually read, in case the file shrank after its size was taken.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    result.error = "Cannot read file \"" + path.string() + "\"";
    return result;
  }
  result = ParseGridText(text, valuesPerLine);
  if (!result.ok()) result.error = path.filename().string() + ": " + result.error;
  return result;
}

std::string GridFileValueText(double value, int decimals) { return FormatFixed(value, 15, decimals); }

}  // namespace orv
