// A container of spectral images of one scene (typically a visible and a near-infrared scan by different
// cameras): its header file (.sch, an INI text) names the member files and, for each, the pixel that lies on a
// common origin point of the scene. A point of any member is found in every other member by its physical
// distance from that origin, and the spectra of the first two members merge into one spectrum from 400 to
// 1700 nm (the union).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_file.h"

namespace orv {

class SpectralImage;
class AkimaGrid;

inline constexpr std::string_view kContainerSign = "sif container header";
inline constexpr std::string_view kContainerUnnamed = "Sif Union ";

// The union grid: 400, 405, ... 1700 nm. The visible member is resampled onto 400..1000 nm, the infrared one
// onto 900..1700 nm, and the two are blended over 900..1000 nm with weights 1 - k/20 for the visible side.
inline constexpr int kUnionPoints = 261;
inline constexpr int kUnionVisiblePoints = 121;
inline constexpr int kUnionInfraredPoints = 161;
inline constexpr int kUnionBlendWeights = 21;
inline constexpr double kUnionFirstNm = 400.0;
inline constexpr double kUnionStepNm = 5.0;
inline constexpr double kUnionInfraredFirstNm = 900.0;
inline constexpr int kUnionBlendStart = 100;  // grid index of 900 nm
// A member counts as visible when its first band is below this, as infrared when above the other.
inline constexpr float kUnionVisibleBelowNm = 500.0f;
inline constexpr float kUnionInfraredAboveNm = 600.0f;
inline constexpr int kUnionMinBands = 5;

inline double UnionWavelength(int j) { return kUnionFirstNm + kUnionStepNm * j; }
// w[k] = 1 - k/20, k = 0..20: the visible member's share at 900 + 5k nm.
std::array<double, kUnionBlendWeights> UnionBlendWeights();

// Why a header file cannot be loaded; nothing has been opened when one of these is reported.
enum class SchError {
  kNone,
  kMissing,        // the header file does not exist or cannot be read
  kWrongSign,      // [info] sign is not "sif container header"
  kNoFiles,        // [info] nfiles is below 1 (or not a number)
  kEmptyName,      // a member has no file name
  kMemberMissing,  // a member file does not exist
  kOriginMissing,  // a member's origin lacks a coordinate (or holds -1)
};

// The members a header file lists, checked.
struct SchContents {
  struct Entry {
    std::filesystem::path file;  // the folder of the header file + the name it lists
    int x = -1;
    int y = -1;
  };
  std::vector<Entry> members;
};

struct SchReadResult {
  SchError error = SchError::kNone;
  int member = -1;  // the member the error is about, where there is one
  SchContents contents;  // on an error: what was read up to it
};

// Reads and checks a parsed header. Names and origins are read one member after the other and only while they
// are there, so a huge nfiles costs nothing unless the file really lists that many members. `exists` says
// whether a member file is there (the file system in ReadSchFile).
SchReadResult ParseSch(const IniFile& ini, const std::filesystem::path& folder,
                       const std::function<bool(const std::filesystem::path&)>& exists);
SchReadResult ReadSchFile(const std::filesystem::path& sch);
// The message for a failed header read; `sch` as the user named it.
std::string SchErrorMessage(const SchReadResult& result, const std::filesystem::path& sch);

// Why a container gives no union spectrum: the first two members must be one starting below 500 nm and one
// starting above 600 nm, both spectral (not L*a*b*) with at least 5 bands a spline can go through.
inline constexpr std::string_view kNoUnionText =
    "No union spectrum: the first two members must be one spectral image starting below 500 nm and one starting "
    "above 600 nm, each with at least 5 bands.";

class TSifContainer {
 public:
  struct Member {
    SpectralImage* image = nullptr;  // owned by the member's window, or by the container (ownedImage)
    int x = 0;                       // origin column
    int y = 0;                       // origin line
    bool saved = true;               // the image has a file of its own (not a temporary data file)
    std::filesystem::path savedFile; // that file, when known
    std::unique_ptr<SpectralImage> ownedImage;
  };

  // Opens a member file for a load: the image (kept by the caller, usually in a new window) or nullptr after
  // the caller has reported why it did not open. Close undoes an open when a later member fails.
  using MemberOpener = std::function<SpectralImage*(const std::filesystem::path& file)>;
  using MemberCloser = std::function<void(SpectralImage* image)>;

  TSifContainer();
  ~TSifContainer();
  TSifContainer(const TSifContainer&) = delete;
  TSifContainer& operator=(const TSifContainer&) = delete;

  // Loads a header file: every check first (nothing opens when one fails), then each member in order. A member
  // that does not open fails the load; the members opened before it are closed again and the container stays
  // empty. Returns 0 or -1; the reason goes to `message`.
  int Load(const std::filesystem::path& sch, const MemberOpener& open, const MemberCloser& close,
           std::string* message = nullptr);
  // The same with the container opening the members itself (SpectralImage::Open) and owning them.
  int Load(const std::filesystem::path& sch, std::string* message = nullptr);

  // Appends a member with origin (0, 0) and recomputes the common area.
  void AddMember(SpectralImage* image, bool saved = true, std::filesystem::path savedFile = {});
  void AddOwnedMember(std::unique_ptr<SpectralImage> image, std::filesystem::path savedFile = {});
  // Stores the origin and recomputes the common area; an index outside the list only recomputes.
  void SetOrigin(int index, int x, int y);

  int MemberCount() const { return static_cast<int>(members_.size()); }
  const Member& member(int i) const { return members_[static_cast<std::size_t>(i)]; }
  // The member index of an image, -1 when it is not a member.
  int IndexOf(const SpectralImage* image) const;
  const std::string& name() const { return name_; }

  // The common area around the origin, mm (float32 as held).
  float left() const { return left_; }
  float right() const { return right_; }
  float top() const { return top_; }
  float bottom() const { return bottom_; }

  struct Location {
    int member = -1;  // -1: the image is not a member
    float dx = 0.0f;  // mm right of the origin
    float dy = 0.0f;  // mm below the origin
  };
  Location Locate(const SpectralImage* image, int column, int line) const;
  bool Inside(float dx, float dy) const;
  // The pixel of member j at (dx, dy): (round(dx / s) + x, round(dy / t) + y), halves to even, kept inside the
  // member's image (a point within half a pixel of the far edge of the common area would otherwise fall one
  // pixel beyond a coarser member). nullopt outside the common area.
  struct Pixel {
    int s = 0;
    int l = 0;
  };
  std::optional<Pixel> MemberPixel(int j, float dx, float dy) const;
  // The member's band wavelengths and reflectances at (dx, dy); every reflectance -1 outside the common area.
  // False when the pixel cannot be read (an L*a*b* member, a failed file read).
  bool MemberSpectrum(int j, float dx, float dy, std::vector<float>& wavelengths, std::vector<float>& values) const;

  // The visible and infrared members of the union, or nullopt (with kNoUnionText) when there is no union.
  struct UnionMembers {
    int visible = -1;
    int infrared = -1;
    // The splines of the two band tables onto 400..1000 and 900..1700 nm, prepared once.
    std::shared_ptr<const AkimaGrid> visibleGrid;
    std::shared_ptr<const AkimaGrid> infraredGrid;
  };
  std::optional<UnionMembers> ChooseUnionMembers() const;

  enum class UnionStatus { kOk, kOutside, kNotMember, kNoUnion, kUnreadable };
  struct UnionResult {
    UnionStatus status = UnionStatus::kNotMember;
    Location location;
    std::array<double, kUnionPoints> values{};  // -1 everywhere when outside
    std::string message;                        // why, for kNoUnion and kUnreadable
  };
  // The union spectrum at pixel (column, line) of a member image.
  UnionResult UnionSpectrum(const SpectralImage* image, int column, int line) const;
  // The same from a located point, with the members already chosen (for whole-image runs).
  UnionStatus UnionAt(const UnionMembers& chosen, float dx, float dy, std::span<double> values,
                      std::string* message = nullptr) const;

  // Writes the container under `sch` (extension replaced by ".sch"): member i as F(i) = the header's name without
  // extension + i + ".sif" beside it (in-memory images as version 1.6 files, file-backed ones copied, a copy onto
  // the same file skipped), then the header last, so a header never names a member that is not complete. Every
  // member is written under a name of its own beside its target before any target is replaced: a failure leaves
  // all targets as they were, and members saved again in another order are each copied from their own bytes. A
  // member that was never saved under a name of its own then reads from its new file and its temporary data file
  // is removed; one whose data file now holds another member reads from its new file too. The container takes
  // the header's file name.
  struct WriteResult {
    bool ok = false;
    std::string message;
    std::filesystem::path header;
    std::vector<std::filesystem::path> files;
  };
  WriteResult Write(const std::filesystem::path& sch);
  // F(i) for a header path.
  static std::string MemberFileName(const std::filesystem::path& sch, int i);

  // Forgets every member (closing nothing).
  void Clear();

 private:
  void RecomputeCommonArea();

  std::vector<Member> members_;
  std::string name_;
  float left_ = 0.0f, right_ = 0.0f, top_ = 0.0f, bottom_ = 0.0f;
  std::array<double, kUnionBlendWeights> weights_{};
};

}  // namespace orv
