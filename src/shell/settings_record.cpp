#include "shell/settings_record.h"

#include <algorithm>

#include "common/atomic_file.h"
#include "colour/colorimetry.h"
#include "common/le_io.h"
#include "platform/platform.h"

namespace orv {
namespace {

constexpr std::size_t kStringField = 256;

// Reads a bool byte; any nonzero byte is true, as the record has always been read.
bool GetBool(std::span<const std::uint8_t> b, std::size_t offset) { return b[offset] != 0; }
void PutBool(std::span<std::uint8_t> b, std::size_t offset, bool v) { b[offset] = v ? 1 : 0; }

}  // namespace

SettingsRecord SettingsRecord::Defaults(const std::filesystem::path& programFolder) {
  SettingsRecord r;
  r.startOffsetMm = 30;
  r.xAxisMm = 160;
  r.framesForBlack = 10;
  r.framesForWhite = 10;
  r.showColourValues = true;
  r.plotMin = 0.0;
  r.plotMax = 1.2;
  r.illuminantFile = (programFolder / kDefaultIlluminantFileName).string();
  r.observerFile = (programFolder / kDefaultObserverFileName).string();
  r.virtualWhite = 4095;
  r.motorXPort = 1;
  r.motorYPort = 2;
  r.colorimetricSampling = 31;
  r.pixelSmoothing = 2;
  r.temporaryFolder = DefaultTemporaryFolder();
  r.acquisitionResolution = 1;
  return r;
}

SettingsRecord SettingsRecord::FromBytes(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, kSize> image{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), image.begin());
  std::span<const std::uint8_t> b(image);
  SettingsRecord r;
  r.startOffsetMm = GetLE<float>(b, 0);
  r.xAxisMm = GetLE<float>(b, 4);
  r.framesForBlack = GetLE<std::int32_t>(b, 8);
  r.framesForWhite = GetLE<std::int32_t>(b, 12);
  r.showColourValues = GetBool(b, 16);
  r.plotMin = GetLE<double>(b, 24);
  r.plotMax = GetLE<double>(b, 32);
  r.illuminantFile = GetPString(b, 40, kStringField);
  r.observerFile = GetPString(b, 296, kStringField);
  r.stretch = GetBool(b, 552);
  r.show3dLab = GetBool(b, 553);
  r.sensorWidthMm = GetLE<float>(b, 556);
  r.slitWidthUm = GetLE<float>(b, 560);
  r.frameRate = GetLE<float>(b, 564);
  r.resolutionPx = GetLE<std::int32_t>(b, 568);
  r.squarePixel = GetBool(b, 572);
  r.lampMinutes = GetLE<std::int32_t>(b, 576);
  r.virtualWhite = GetLE<std::uint16_t>(b, 580);
  r.motorXPort = GetLE<std::int32_t>(b, 584);
  r.motorYPort = GetLE<std::int32_t>(b, 588);
  r.moveWhite = GetBool(b, 592);
  r.colorimetricSampling = GetLE<std::int32_t>(b, 596);
  r.pixelSmoothing = b[600];
  r.acquisitionMode = GetLE<std::int32_t>(b, 604);
  r.acquisitionToDisk = GetBool(b, 608);
  r.temporaryFolder = GetPString(b, 609, kStringField);
  r.inkjetPreview = GetBool(b, 865);
  r.rgbToDisk = GetBool(b, 866);
  r.acquisitionResolution = b[867];
  r.sizeSpeedAutomatic = b[868];
  r.virtualBlack = GetLE<std::uint16_t>(b, 870);
  return r;
}

std::array<std::uint8_t, SettingsRecord::kSize> SettingsRecord::ToBytes() const {
  std::array<std::uint8_t, kSize> image{};
  std::span<std::uint8_t> b(image);
  PutLE<float>(b, 0, startOffsetMm);
  PutLE<float>(b, 4, xAxisMm);
  PutLE<std::int32_t>(b, 8, framesForBlack);
  PutLE<std::int32_t>(b, 12, framesForWhite);
  PutBool(b, 16, showColourValues);
  PutLE<double>(b, 24, plotMin);
  PutLE<double>(b, 32, plotMax);
  PutPString(b, 40, kStringField, illuminantFile);
  PutPString(b, 296, kStringField, observerFile);
  PutBool(b, 552, stretch);
  PutBool(b, 553, show3dLab);
  PutLE<float>(b, 556, sensorWidthMm);
  PutLE<float>(b, 560, slitWidthUm);
  PutLE<float>(b, 564, frameRate);
  PutLE<std::int32_t>(b, 568, resolutionPx);
  PutBool(b, 572, squarePixel);
  PutLE<std::int32_t>(b, 576, lampMinutes);
  PutLE<std::uint16_t>(b, 580, virtualWhite);
  PutLE<std::int32_t>(b, 584, motorXPort);
  PutLE<std::int32_t>(b, 588, motorYPort);
  PutBool(b, 592, moveWhite);
  PutLE<std::int32_t>(b, 596, colorimetricSampling);
  b[600] = pixelSmoothing;
  PutLE<std::int32_t>(b, 604, acquisitionMode);
  PutBool(b, 608, acquisitionToDisk);
  PutPString(b, 609, kStringField, temporaryFolder);
  PutBool(b, 865, inkjetPreview);
  PutBool(b, 866, rgbToDisk);
  b[867] = acquisitionResolution;
  b[868] = sizeSpeedAutomatic;
  PutLE<std::uint16_t>(b, 870, virtualBlack);
  return image;
}

SettingsRecord SettingsRecord::Load(const std::filesystem::path& programFolder) {
  std::error_code ec;
  auto path = programFolder / kSettingsFileName;
  if (!std::filesystem::exists(path, ec)) return Defaults(programFolder);
  auto bytes = ReadFilePrefix(path, kSize);
  // A settings file that exists but cannot be read counts as an empty one: every field zero.
  return FromBytes(bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>());
}

bool SettingsRecord::Save(const std::filesystem::path& programFolder) const {
  auto image = ToBytes();
  return WriteFileAtomically(programFolder / kSettingsFileName, image);
}

void RecentFiles::Add(std::string_view name) {
  if (entries[0] == name) return;
  std::size_t p = kCount - 1;
  for (std::size_t i = 1; i < kCount; ++i) {
    if (entries[i] == name) {
      p = i;
      break;
    }
  }
  for (std::size_t i = p; i > 0; --i) entries[i] = entries[i - 1];
  entries[0] = std::string(name.substr(0, kEntrySize - 1));
}

RecentFiles RecentFiles::FromBytes(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, kSize> image{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), image.begin());
  RecentFiles r;
  for (std::size_t i = 0; i < kCount; ++i) r.entries[i] = GetPString(image, i * kEntrySize, kEntrySize);
  return r;
}

std::array<std::uint8_t, RecentFiles::kSize> RecentFiles::ToBytes() const {
  std::array<std::uint8_t, kSize> image{};
  for (std::size_t i = 0; i < kCount; ++i) PutPString(image, i * kEntrySize, kEntrySize, entries[i]);
  return image;
}

RecentFiles RecentFiles::Load(const std::filesystem::path& programFolder) {
  auto bytes = ReadFilePrefix(programFolder / kRecentFilesFileName, kSize);
  if (!bytes) return {};
  return FromBytes(*bytes);
}

bool RecentFiles::Save(const std::filesystem::path& programFolder) const {
  auto image = ToBytes();
  return WriteFileAtomically(programFolder / kRecentFilesFileName, image);
}

void RuntimeSettings::Apply(const SettingsRecord& record) {
  moveWhite = record.moveWhite;
  if (record.colorimetricSampling == 31 || record.colorimetricSampling == 61)
    colorimetricSampling = record.colorimetricSampling;
  if (record.pixelSmoothing <= 5) pixelSmoothing = record.pixelSmoothing;
  if (record.acquisitionMode == 0 || record.acquisitionMode == 1) acquisitionMode = record.acquisitionMode;
  acquisitionToDisk = record.acquisitionToDisk;
  inkjetPreview = record.inkjetPreview;
  temporaryFolder = record.temporaryFolder;
}

}  // namespace orv
