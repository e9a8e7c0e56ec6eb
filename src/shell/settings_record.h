// The persistent user settings ("settings"), the five most recent files ("recentfiles") and the run-time values
// copied from the settings at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace orv {

inline constexpr const char* kSettingsFileName = "settings";
inline constexpr const char* kRecentFilesFileName = "recentfiles";

// The user's choices, stored as an 872-byte little-endian record. Where each field lies is stated once, in
// kSettingsLayout below, which both the reader and the writer follow.
struct SettingsRecord {
  static constexpr std::size_t kSize = 872;

  float startOffsetMm = 0;          // "Start Offset:", stored as a whole number
  float xAxisMm = 0;                // "X Axis:"
  std::int32_t framesForBlack = 0;
  std::int32_t framesForWhite = 0;
  bool showColourValues = false;    // "Show color values"
  double plotMin = 0;               // reflectance plot range
  double plotMax = 0;
  std::string illuminantFile;
  std::string observerFile;
  bool stretch = false;
  bool show3dLab = false;
  float sensorWidthMm = 0;
  float slitWidthUm = 0;
  float frameRate = 0;
  std::int32_t resolutionPx = 0;
  bool squarePixel = false;         // speed type "Square Pixel" (else "No Overlap")
  std::int32_t lampMinutes = 0;
  std::uint16_t virtualWhite = 0;
  std::int32_t motorXPort = 0;      // 1 = first serial port
  std::int32_t motorYPort = 0;      // port of the motors and the filter wheel
  bool moveWhite = false;
  std::int32_t colorimetricSampling = 0;  // 61 (5 nm) or 31 (10 nm)
  std::uint8_t pixelSmoothing = 0;        // 0..5
  std::int32_t acquisitionMode = 0;       // 0 spectral, 1 L*a*b*
  bool acquisitionToDisk = false;
  std::string temporaryFolder;            // as stored; see EffectiveTemporaryFolder for the folder used
  bool inkjetPreview = false;
  bool rgbToDisk = false;                 // "RGB data to Disk"
  std::uint8_t acquisitionResolution = 0; // 1 high, 2 medium, 3 low
  std::uint8_t sizeSpeedAutomatic = 0;    // 0 manual, 1 automatic
  std::uint16_t virtualBlack = 0;

  // The values used when there is no settings file. Paths are made with the platform's separator.
  static SettingsRecord Defaults(const std::filesystem::path& programFolder);

  // Decodes a record image; a shorter image leaves the missing tail zero, as if the record had been zeroed
  // before reading. The image is kept with the record.
  static SettingsRecord FromBytes(std::span<const std::uint8_t> bytes);
  // The record image. A field whose value is still the one read keeps the bytes it was read from (a bool
  // stored as 2, the characters after a string's end); padding keeps the bytes read. A changed field is
  // written in full: a bool as 0 or 1, a string with its length byte and zero fill. A record that was not
  // read has an all-zero image to start from.
  std::array<std::uint8_t, kSize> ToBytes() const;

  // "settings" in the folder: read up to 872 bytes when it exists, else the defaults.
  static SettingsRecord Load(const std::filesystem::path& programFolder);
  bool Save(const std::filesystem::path& programFolder) const;

  // The values of the fields; the image a record was read from is not part of its value.
  bool operator==(const SettingsRecord& other) const;

 private:
  std::array<std::uint8_t, kSize> readImage_{};
};

// One field of the settings record: where it lies in the 872 bytes and which member holds it.
enum class SettingsFieldKind { kFloat32, kInt32, kFloat64, kUInt16, kUInt8, kBool, kString };
using SettingsMember =
    std::variant<float SettingsRecord::*, std::int32_t SettingsRecord::*, double SettingsRecord::*,
                 std::uint16_t SettingsRecord::*, std::uint8_t SettingsRecord::*, bool SettingsRecord::*,
                 std::string SettingsRecord::*>;
struct SettingsField {
  std::size_t offset;
  std::size_t size;  // a string is a length byte and up to 255 characters: 256 bytes
  SettingsFieldKind kind;
  SettingsMember member;
};

// The layout of the file "settings": every field once, in file order. Bytes no field covers are padding.
inline constexpr SettingsField kSettingsLayout[] = {
    {0, 4, SettingsFieldKind::kFloat32, &SettingsRecord::startOffsetMm},
    {4, 4, SettingsFieldKind::kFloat32, &SettingsRecord::xAxisMm},
    {8, 4, SettingsFieldKind::kInt32, &SettingsRecord::framesForBlack},
    {12, 4, SettingsFieldKind::kInt32, &SettingsRecord::framesForWhite},
    {16, 1, SettingsFieldKind::kBool, &SettingsRecord::showColourValues},
    {24, 8, SettingsFieldKind::kFloat64, &SettingsRecord::plotMin},
    {32, 8, SettingsFieldKind::kFloat64, &SettingsRecord::plotMax},
    {40, 256, SettingsFieldKind::kString, &SettingsRecord::illuminantFile},
    {296, 256, SettingsFieldKind::kString, &SettingsRecord::observerFile},
    {552, 1, SettingsFieldKind::kBool, &SettingsRecord::stretch},
    {553, 1, SettingsFieldKind::kBool, &SettingsRecord::show3dLab},
    {556, 4, SettingsFieldKind::kFloat32, &SettingsRecord::sensorWidthMm},
    {560, 4, SettingsFieldKind::kFloat32, &SettingsRecord::slitWidthUm},
    {564, 4, SettingsFieldKind::kFloat32, &SettingsRecord::frameRate},
    {568, 4, SettingsFieldKind::kInt32, &SettingsRecord::resolutionPx},
    {572, 1, SettingsFieldKind::kBool, &SettingsRecord::squarePixel},
    {576, 4, SettingsFieldKind::kInt32, &SettingsRecord::lampMinutes},
    {580, 2, SettingsFieldKind::kUInt16, &SettingsRecord::virtualWhite},
    {584, 4, SettingsFieldKind::kInt32, &SettingsRecord::motorXPort},
    {588, 4, SettingsFieldKind::kInt32, &SettingsRecord::motorYPort},
    {592, 1, SettingsFieldKind::kBool, &SettingsRecord::moveWhite},
    {596, 4, SettingsFieldKind::kInt32, &SettingsRecord::colorimetricSampling},
    {600, 1, SettingsFieldKind::kUInt8, &SettingsRecord::pixelSmoothing},
    {604, 4, SettingsFieldKind::kInt32, &SettingsRecord::acquisitionMode},
    {608, 1, SettingsFieldKind::kBool, &SettingsRecord::acquisitionToDisk},
    {609, 256, SettingsFieldKind::kString, &SettingsRecord::temporaryFolder},
    {865, 1, SettingsFieldKind::kBool, &SettingsRecord::inkjetPreview},
    {866, 1, SettingsFieldKind::kBool, &SettingsRecord::rgbToDisk},
    {867, 1, SettingsFieldKind::kUInt8, &SettingsRecord::acquisitionResolution},
    {868, 1, SettingsFieldKind::kUInt8, &SettingsRecord::sizeSpeedAutomatic},
    {870, 2, SettingsFieldKind::kUInt16, &SettingsRecord::virtualBlack},
};

// The five most recently closed image files, most recent first; 1280 bytes on disk.
struct RecentFiles {
  static constexpr std::size_t kCount = 5;
  static constexpr std::size_t kEntrySize = 256;
  static constexpr std::size_t kSize = kCount * kEntrySize;

  // The longest name an entry holds: a length byte, then up to 255 bytes.
  static constexpr std::size_t kMaxNameBytes = kEntrySize - 1;

  std::array<std::string, kCount> entries;

  // Puts `name` at the top: unchanged when it is already first, moved up from further down, or pushing the
  // last entry out when it is new. A name longer than kMaxNameBytes is not added (a cut name would reopen
  // nothing and never match its file again): the list stays as it was and the result is false; the caller
  // tells the user with RecentFileTooLongMessage.
  bool Add(std::string_view name);

  static RecentFiles FromBytes(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> ToBytes() const;
  // A missing file leaves the list empty.
  static RecentFiles Load(const std::filesystem::path& programFolder);
  bool Save(const std::filesystem::path& programFolder) const;

  bool operator==(const RecentFiles&) const = default;
};

// What the user is told when a closed file's name is too long for the recent-files list.
std::string RecentFileTooLongMessage(std::string_view name);

// Values of the settings that the running program uses, copied from the record at start-up. Out-of-range
// values in the record leave the built-in values in force.
struct RuntimeSettings {
  bool moveWhite = false;
  int colorimetricSampling = 31;
  int pixelSmoothing = 2;
  int acquisitionMode = 0;
  bool acquisitionToDisk = false;
  bool inkjetPreview = false;
  std::string temporaryFolder;  // always an absolute folder (EffectiveTemporaryFolder)

  void Apply(const SettingsRecord& record);
};

// The folder scratch files go to for a stored "Temporary Folder": the stored folder when it is an absolute
// path here, else the default temporary folder. Records from the workstation's older systems hold
// drive-letter folders ("c:\ORVIX_TEMP", "D:/x"), which name no folder on this system, and a relative
// folder would move with the current directory.
std::string EffectiveTemporaryFolder(std::string_view stored);

}  // namespace orv
