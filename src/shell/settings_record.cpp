#include "shell/settings_record.h"

#include <algorithm>

#include "common/atomic_file.h"
#include "colour/colorimetry.h"
#include "common/le_io.h"
#include "platform/platform.h"

namespace orv {
namespace {

constexpr std::size_t kStringField = 256;

constexpr std::size_t KindSize(SettingsFieldKind kind) {
  switch (kind) {
    case SettingsFieldKind::kFloat32: return sizeof(float);
    case SettingsFieldKind::kInt32: return sizeof(std::int32_t);
    case SettingsFieldKind::kFloat64: return sizeof(double);
    case SettingsFieldKind::kUInt16: return sizeof(std::uint16_t);
    case SettingsFieldKind::kUInt8: return 1;
    case SettingsFieldKind::kBool: return 1;
    case SettingsFieldKind::kString: return kStringField;
  }
  return 0;
}

// The kinds in the order of the alternatives of SettingsMember.
constexpr SettingsFieldKind kMemberKinds[] = {
    SettingsFieldKind::kFloat32, SettingsFieldKind::kInt32, SettingsFieldKind::kFloat64, SettingsFieldKind::kUInt16,
    SettingsFieldKind::kUInt8,   SettingsFieldKind::kBool,  SettingsFieldKind::kString};

// Every field has the size of its kind and a member of its kind, and the fields follow one another inside
// the record without overlapping.
constexpr bool LayoutIsConsistent() {
  std::size_t end = 0;
  for (const SettingsField& f : kSettingsLayout) {
    if (f.size != KindSize(f.kind) || kMemberKinds[f.member.index()] != f.kind) return false;
    if (f.offset < end || f.offset + f.size > SettingsRecord::kSize) return false;
    end = f.offset + f.size;
  }
  return true;
}
static_assert(LayoutIsConsistent(), "the settings layout table contradicts itself");

// One field's value from the image into the record.
void Decode(std::span<const std::uint8_t> image, const SettingsField& f, SettingsRecord& r) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(r.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          r.*member = GetPString(image, f.offset, f.size);
        } else if constexpr (std::is_same_v<T, bool>) {
          r.*member = image[f.offset] != 0;  // any nonzero byte is true
        } else {
          r.*member = GetLE<T>(image, f.offset);
        }
      },
      f.member);
}

// One field's value from the record into the image: a bool as 0 or 1, a string cut to 255 characters with
// zero fill.
void Encode(const SettingsRecord& r, const SettingsField& f, std::span<std::uint8_t> image) {
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(r.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          PutPString(image, f.offset, f.size, r.*member);
        } else if constexpr (std::is_same_v<T, bool>) {
          image[f.offset] = r.*member ? 1 : 0;
        } else {
          PutLE<T>(image, f.offset, r.*member);
        }
      },
      f.member);
}

bool FieldEquals(const SettingsRecord& a, const SettingsRecord& b, const SettingsField& f) {
  return std::visit([&](auto member) { return a.*member == b.*member; }, f.member);
}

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
  SettingsRecord r;
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), r.readImage_.begin());
  for (const SettingsField& f : kSettingsLayout) Decode(r.readImage_, f, r);
  return r;
}

std::array<std::uint8_t, SettingsRecord::kSize> SettingsRecord::ToBytes() const {
  std::array<std::uint8_t, kSize> image = readImage_;
  // Numbers are stored exactly as they are held, so an unchanged number writes back the bytes it was read
  // from. A bool or a string holds less than its bytes: it is written only when its value changed.
  const SettingsRecord asRead = FromBytes(readImage_);
  for (const SettingsField& f : kSettingsLayout) {
    const bool lossy = f.kind == SettingsFieldKind::kBool || f.kind == SettingsFieldKind::kString;
    if (!lossy || !FieldEquals(*this, asRead, f)) Encode(*this, f, image);
  }
  return image;
}

bool SettingsRecord::operator==(const SettingsRecord& other) const {
  return std::all_of(std::begin(kSettingsLayout), std::end(kSettingsLayout),
                     [&](const SettingsField& f) { return FieldEquals(*this, other, f); });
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

bool RecentFiles::Add(std::string_view name) {
  if (name.size() > kMaxNameBytes) return false;
  if (entries[0] == name) return true;
  std::size_t p = kCount - 1;
  for (std::size_t i = 1; i < kCount; ++i) {
    if (entries[i] == name) {
      p = i;
      break;
    }
  }
  for (std::size_t i = p; i > 0; --i) entries[i] = entries[i - 1];
  entries[0] = std::string(name);
  return true;
}

std::string RecentFileTooLongMessage(std::string_view name) {
  return "The path is too long to be kept in the recent files list: " + std::string(name);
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
  temporaryFolder = EffectiveTemporaryFolder(record.temporaryFolder);
}

std::string EffectiveTemporaryFolder(std::string_view stored) {
  // Only a path from the root is absolute here: a drive-letter folder ("c:\ORVIX_TEMP", "D:/x") and a
  // network name ("\\server\share") are relative names on this system.
  if (!std::filesystem::path(stored).is_absolute()) return DefaultTemporaryFolder();
  return std::string(stored);
}

}  // namespace orv
