// The two 256-entry display palettes of the installation, "gray.hdr" and "color.hdr": a grey ramp and a
// false-colour ramp. The file format (a small text format, described in data/README.md):
//
//   ORVALEN-PALETTE 1
//   # any number of comment lines starting with '#', and blank lines
//   R G B        <- exactly 256 entry lines, entry 0 first, three decimal integers 0..255
//
// Loading validates the whole file and refuses anything else with a message naming the line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::string_view kGreyPaletteFileName = "gray.hdr";
inline constexpr std::string_view kColourPaletteFileName = "color.hdr";
inline constexpr std::string_view kPaletteMagic = "ORVALEN-PALETTE 1";
inline constexpr int kPaletteEntries = 256;
// No palette file comes near this; anything larger is refused before it is read.
inline constexpr std::uintmax_t kMaxPaletteFileBytes = 64 * 1024;

struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

using Palette = std::array<PaletteEntry, kPaletteEntries>;

struct PaletteResult {
  std::optional<Palette> palette;  // set on success
  std::string error;               // the reason otherwise
};

// Texts of a palette that cannot be used; the file name is put in front by LoadPalette.
inline constexpr std::string_view kPaletteUnreadableText = "cannot be read";
inline constexpr std::string_view kPaletteTooLargeText = "is too large for a palette file";
inline constexpr std::string_view kPaletteNoMagicText = "is not a palette file";
inline constexpr std::string_view kPaletteBadEntryText = "is not an entry of three values from 0 to 255";
inline constexpr std::string_view kPaletteCountText = "entries; a palette has 256";

PaletteResult ParsePalette(std::string_view text);
PaletteResult LoadPalette(const std::filesystem::path& path);
// The file text of a palette, with an optional comment line after the magic.
std::string FormatPalette(const Palette& palette, std::string_view comment = {});

// The built-in palettes, the same as the installed files: entry i of the grey ramp is (i, i, i); the false-
// colour ramp runs dark blue, blue, cyan, yellow, red, dark red.
Palette GreyPalette();
Palette FalseColourPalette();

}  // namespace orv
