/*
 * Reads, checks, writes and builds the 256-entry display palettes. LoadPalette checks that the
 * path is a regular file within kMaxPaletteFileBytes, reads the bytes and passes them as text to
 * ParsePalette. ParsePalette walks the text line by line: the magic line comes first, then blank
 * and '#' lines are skipped and every other line must parse as one entry. The first problem ends
 * the parse with a message, to which LoadPalette prefixes the file name. FormatPalette writes the
 * same layout, and the two built-in palettes are computed in integers.
 */
#include "colour/palette.h"

#include <charconv>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"

namespace orv {
namespace {

// A trailing carriage return is stripped as well, so files with CRLF line ends parse like LF ones.
std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Three decimal integers 0..255 separated by blanks, nothing else.
std::optional<PaletteEntry> ParseEntry(std::string_view line) {
  int values[3];
  for (int k = 0; k < 3; ++k) {
    std::size_t blanks = 0;
    while (blanks < line.size() && (line[blanks] == ' ' || line[blanks] == '\t')) ++blanks;
    // Values after the first need at least one blank before them, so "10 20x30" is refused when
    // the third value finds 'x'.
    if (k > 0 && blanks == 0) return std::nullopt;
    line.remove_prefix(blanks);
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    // The digit count keeps from_chars within an int: "007" reads as 7, while "0007" is refused.
    // "256" passes this check and fails the next.
    if (digits == 0 || digits > 3) return std::nullopt;
    // Only digits are passed, so the conversion cannot fail and its result is not checked.
    std::from_chars(line.data(), line.data() + digits, values[k]);
    if (values[k] > 255) return std::nullopt;
    line.remove_prefix(digits);
  }
  // TrimLine has already removed trailing blanks, so anything left after the third value refuses
  // the line.
  if (!line.empty()) return std::nullopt;
  return PaletteEntry{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                      static_cast<std::uint8_t>(values[2])};
}

std::uint8_t Ramp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

PaletteResult ParsePalette(std::string_view text) {
  PaletteResult result;
  Palette palette{};
  int count = 0;
  int lineNo = 0;
  bool sawMagic = false;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = TrimLine(text.substr(0, eol));
    // A last line without '\n' is still handled, and text that ends in '\n' adds no extra empty
    // line.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    ++lineNo;
    if (!sawMagic) {
      // A UTF-8 byte order mark is dropped only on the first line. The magic must be that line,
      // since a blank or comment line before it fails.
      if (lineNo == 1 && line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      if (line != kPaletteMagic) {
        result.error = std::string(kPaletteNoMagicText);
        return result;
      }
      sawMagic = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    std::optional<PaletteEntry> entry = ParseEntry(line);
    if (!entry) {
      result.error = "line " + std::to_string(lineNo) + " " + std::string(kPaletteBadEntryText);
      return result;
    }
    // The count is checked after parsing, so a bad 257th line is reported as a bad entry and a
    // good one as too many.
    if (count == kPaletteEntries) {
      result.error = "has more than 256 " + std::string(kPaletteCountText);
      return result;
    }
    palette[count++] = *entry;
  }
  // Empty text never enters the loop and ends here.
  if (!sawMagic) {
    result.error = std::string(kPaletteNoMagicText);
    return result;
  }
  if (count != kPaletteEntries) {
    result.error = "has " + std::to_string(count) + " " + std::string(kPaletteCountText);
    return result;
  }
  result.palette = palette;
  return result;
}

PaletteResult LoadPalette(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  auto failed = [&](std::string_view why) {
    PaletteResult r;
    r.error = name + " " + std::string(why);
    return r;
  };
  std::error_code ec;
  // The error_code overloads report a missing path or a directory as unreadable instead of
  // throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return failed(kPaletteUnreadableText);
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return failed(kPaletteUnreadableText);
  if (size > kMaxPaletteFileBytes) return failed(kPaletteTooLargeText);
  // Reading one byte past the limit catches a file that grew after its size was checked.
  std::optional<std::vector<std::uint8_t>> bytes = ReadFilePrefix(path, kMaxPaletteFileBytes + 1);
  if (!bytes) return failed(kPaletteUnreadableText);
  if (bytes->size() > kMaxPaletteFileBytes) return failed(kPaletteTooLargeText);
  PaletteResult r = ParsePalette(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!r.palette) r.error = name + " " + r.error;
  return r;
}

std::string FormatPalette(const Palette& palette, std::string_view comment) {
  std::string text(kPaletteMagic);
  text += '\n';
  if (!comment.empty()) {
    text += "# ";
    text += comment;
    text += '\n';
  }
  for (const PaletteEntry& e : palette) {
    text += std::to_string(e.red) + ' ' + std::to_string(e.green) + ' ' + std::to_string(e.blue) + '\n';
  }
  return text;
}

Palette GreyPalette() {
  Palette p{};
  for (int i = 0; i < kPaletteEntries; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p[i] = {v, v, v};
  }
  return p;
}

Palette FalseColourPalette() {
  // Five straight pieces of 32 and 64 entries, in integers so that the ramp is the same everywhere.
  Palette p{};
  for (int i = 0; i < kPaletteEntries; ++i) {
    int r = 0, g = 0, b = 0;
    // Each piece moves by 4 per entry: entry 31 is (0, 0, 252), entry 96 is (0, 255, 255) and
    // entry 255 is (131, 0, 0).
    if (i < 32) {
      b = 128 + 4 * i;
    } else if (i < 96) {
      g = 4 * (i - 32);
      b = 255;
    } else if (i < 160) {
      r = 4 * (i - 96);
      g = 255;
      b = 255 - 4 * (i - 96);
    } else if (i < 224) {
      r = 255;
      g = 255 - 4 * (i - 160);
    } else {
      r = 255 - 4 * (i - 224);
    }
    p[i] = {Ramp(r), Ramp(g), Ramp(b)};
  }
  return p;
}

}  // namespace orv
