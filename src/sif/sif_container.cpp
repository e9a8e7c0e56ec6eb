/*
 * Reads and writes the header of a union of spectral images, an INI file holding a sign, a member
 * count, member file names and per-member pixel origins, and keeps the opened members with their
 * origins. Each change of members or origins through these methods recomputes a common area in
 * millimetres around the origins. Locate, MemberPixel and UnionAt use that area to map a pixel of
 * one member to the same place in another. A union spectrum joins a visible and an infrared member
 * by resampling both onto fixed wavelengths and blending their overlap. Write stages every member
 * file before replacing any target, and it saves the header last.
 */
#include "sif/sif_container.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

#include "colour/resample.h"
#include "common/number_format.h"
#include "common/rounding.h"
#include "image/export_file.h"
#include "image/export_sif.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

// This is the start of every minimum in RecomputeCommonArea, in mm; with no members it stays, so
// the area then runs from -100000 to 100000 mm on both axes.
constexpr double kAreaStart = 100000.0;

// round(q) + origin, halves to even, kept within 0..count-1. A quotient that is not a number (a member of zero
// extent) counts as the origin itself.
int MemberCoordinate(double q, int origin, int count) {
  if (std::isnan(q)) q = 0.0;
  // The clamp keeps the rounded value, and its sum with the origin, well within int64.
  q = std::clamp(q, -4.0e9, 4.0e9);
  const std::int64_t v = RoundHalfEven(q) + origin;
  // For example, q = 2.5 with origin 10 and count 100 gives 2 + 10 = 12; q = -20 with origin 5
  // gives -15, which is clamped to 0; a count of 0 always gives 0.
  return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::max(count - 1, 0)));
}

// These are message tails that SchErrorMessage appends to the header path, filling the %d and %s
// there with the member index and its file. kNone gives an empty text, which SchErrorMessage
// returns as it is.
std::string Text(SchError e) {
  switch (e) {
    case SchError::kNone:
      return {};
    case SchError::kMissing:
      return " does not exist or cannot be read!";
    case SchError::kWrongSign:
      return " is not a Sif Container Header!";
    case SchError::kNoFiles:
      return " lists no member files!";
    case SchError::kEmptyName:
      return ": member %d has no file name!";
    case SchError::kMemberMissing:
      return ": member %d file %s does not exist!";
    case SchError::kOriginMissing:
      return ": member %d has no top-left point!";
  }
  return {};
}

}  // namespace

std::array<double, kUnionBlendWeights> UnionBlendWeights() {
  std::array<double, kUnionBlendWeights> w{};
  // The weight falls by 0.05 per step: k = 0 gives 1.0, k = 1 gives 0.95 and k = 10 gives 0.5.
  // Weight k applies to the visible member at the k-th blended point.
  for (int k = 0; k < kUnionBlendWeights; ++k) w[k] = 1.0 - k / 20.0;
  return w;
}

// Checks the sign, then reads member names and origins in order, stopping at the first empty name.
// Existence and origins are checked only after every name has been read. The existence test is
// passed in, so the parse itself reads nothing but `ini`.
SchReadResult ParseSch(const IniFile& ini, const std::filesystem::path& folder,
                       const std::function<bool(const std::filesystem::path&)>& exists) {
  SchReadResult r;
  if (ini.ReadString("info", "sign", "") != kContainerSign) {
    r.error = SchError::kWrongSign;
    return r;
  }
  // A missing count reads as the default 0 and fails here, as does any negative count.
  const std::int32_t n = ini.ReadInteger("info", "nfiles", 0);
  if (n < 1) {
    r.error = SchError::kNoFiles;
    return r;
  }
  // One member after the other, and only while its entries are there: the count alone never sizes anything.
  for (std::int32_t i = 0; i < n; ++i) {
    const std::string index = std::to_string(i);
    const std::string name = ini.ReadString("files", "file" + index, "");
    // A name ending in a folder separator names no file either.
    if (name.empty() || std::filesystem::path(name).filename().empty()) {
      r.error = SchError::kEmptyName;
      r.member = i;
      // The members read so far stay in r.contents, and r.member names the first one without a
      // name.
      break;
    }
    SchContents::Entry e;
    // An absolute name stays as it is, since path's operator/ then drops `folder`.
    e.file = folder / name;
    // A value of -1 stands for an absent entry and is turned into kOriginMissing below.
    e.x = ini.ReadInteger("offset", "x" + index, -1);
    e.y = ini.ReadInteger("offset", "y" + index, -1);
    r.contents.members.push_back(std::move(e));
  }
  if (r.error == SchError::kNone) {
    // Members are checked in order, file before origin, so the first member that fails is
    // reported. If member 0 lacks an origin and member 1's file is missing, the result is
    // kOriginMissing for member 0.
    for (std::size_t i = 0; i < r.contents.members.size(); ++i) {
      const auto& e = r.contents.members[i];
      if (!exists(e.file)) {
        r.error = SchError::kMemberMissing;
        r.member = static_cast<int>(i);
        break;
      }
      if (e.x == -1 || e.y == -1) {
        r.error = SchError::kOriginMissing;
        r.member = static_cast<int>(i);
        break;
      }
    }
  }
  return r;
}

SchReadResult ReadSchFile(const std::filesystem::path& sch) {
  std::error_code ec;
  std::optional<IniFile> ini;
  // The error_code form never throws; a missing path, a folder, or a file for which IniFile::Load
  // gives no value all end as kMissing.
  if (std::filesystem::is_regular_file(sch, ec)) ini = IniFile::Load(sch);
  if (!ini) {
    SchReadResult r;
    r.error = SchError::kMissing;
    return r;
  }
  // Member names are taken relative to the folder that holds the header.
  return ParseSch(*ini, sch.parent_path(), [](const std::filesystem::path& f) {
    std::error_code e;
    return std::filesystem::is_regular_file(f, e);
  });
}

std::string SchErrorMessage(const SchReadResult& result, const std::filesystem::path& sch) {
  std::string text = Text(result.error);
  if (text.empty()) return text;
  // The index is given for %d in every message; only kMemberMissing also gets a file for %s, and
  // only when r.member indexes a member that was read.
  text = FormatWithInts(text, {static_cast<long long>(result.member)});
  if (result.error == SchError::kMemberMissing && result.member >= 0 &&
      static_cast<std::size_t>(result.member) < result.contents.members.size())
    text = FormatWithTexts(text, {result.contents.members[static_cast<std::size_t>(result.member)].file.string()});
  return sch.string() + text;
}

// The area is computed at once, so an empty container already has the ±100000 mm bounds.
TSifContainer::TSifContainer() : name_(kContainerUnnamed), weights_(UnionBlendWeights()) { RecomputeCommonArea(); }

TSifContainer::~TSifContainer() = default;

void TSifContainer::Clear() {
  members_.clear();
  RecomputeCommonArea();
}

// Loading is all or nothing: members_ is replaced only after the opener has returned an image for
// every member. Each image is added with its file as the saved file and then given its origin.
// AddMember and SetOrigin each recompute the area, so after the loop the area reflects every
// origin. Returns 0, or -1 with `message` set.
int TSifContainer::Load(const std::filesystem::path& sch, const MemberOpener& open, const MemberCloser& close,
                        std::string* message) {
  const SchReadResult read = ReadSchFile(sch);
  if (read.error != SchError::kNone) {
    if (message) *message = SchErrorMessage(read, sch);
    return -1;
  }
  std::vector<SpectralImage*> opened;
  for (const auto& e : read.contents.members) {
    SpectralImage* image = open(e.file);
    if (!image) {
      // The opener has reported the member; the ones opened before it go again and nothing stays a member.
      for (auto it = opened.rbegin(); it != opened.rend(); ++it) close(*it);
      // A failure also drops the members that were held before the call.
      members_.clear();
      RecomputeCommonArea();
      // This is only a fallback: a message the opener wrote is kept.
      if (message && message->empty()) *message = OpenErrorMessage(OpenError::kNotSpectralImage, e.file.string());
      return -1;
    }
    opened.push_back(image);
  }
  members_.clear();
  for (std::size_t i = 0; i < opened.size(); ++i) {
    AddMember(opened[i], true, read.contents.members[i].file);
    SetOrigin(static_cast<int>(i), read.contents.members[i].x, read.contents.members[i].y);
  }
  // The name changes only on success.
  name_ = sch.filename().string();
  return 0;
}

// Opens each member with SpectralImage::Open and keeps it in `owned` while the general Load runs;
// close destroys an image by erasing its pointer. An open error's own text replaces the general
// message.
int TSifContainer::Load(const std::filesystem::path& sch, std::string* message) {
  std::vector<std::unique_ptr<SpectralImage>> owned;
  std::string openMessage;
  const auto open = [&](const std::filesystem::path& file) -> SpectralImage* {
    auto r = SpectralImage::Open(file);
    if (!r.image) {
      openMessage = OpenErrorMessage(r.error, file.string());
      return nullptr;
    }
    owned.push_back(std::move(r.image));
    return owned.back().get();
  };
  const auto close = [&](SpectralImage* image) {
    std::erase_if(owned, [image](const auto& p) { return p.get() == image; });
  };
  const int code = Load(sch, open, close, message);
  if (code != 0) {
    if (message && !openMessage.empty()) *message = openMessage;
    return code;
  }
  // `owned` holds the images in member order, because the opener pushes them in that order and
  // nothing is closed on success, so index i in both lists is the same image.
  for (std::size_t i = 0; i < members_.size() && i < owned.size(); ++i) members_[i].ownedImage = std::move(owned[i]);
  return 0;
}

// Stores only the pointer; the caller keeps the image alive unless ownedImage is set, as
// AddOwnedMember does.
void TSifContainer::AddMember(SpectralImage* image, bool saved, std::filesystem::path savedFile) {
  Member m;
  m.image = image;
  m.saved = saved;
  m.savedFile = std::move(savedFile);
  members_.push_back(std::move(m));
  RecomputeCommonArea();
}

void TSifContainer::AddOwnedMember(std::unique_ptr<SpectralImage> image, std::filesystem::path savedFile) {
  // The raw pointer is taken before the move, so AddMember stores the same image that ownedImage
  // then owns.
  SpectralImage* raw = image.get();
  AddMember(raw, true, std::move(savedFile));
  members_.back().ownedImage = std::move(image);
}

void TSifContainer::SetOrigin(int index, int x, int y) {
  // An index out of range changes nothing, but the area is recomputed anyway.
  if (index >= 0 && index < MemberCount()) {
    members_[static_cast<std::size_t>(index)].x = x;
    members_[static_cast<std::size_t>(index)].y = y;
  }
  RecomputeCommonArea();
}

// Searches linearly by pointer; null, or an image that is not a member, gives -1.
int TSifContainer::IndexOf(const SpectralImage* image) const {
  if (!image) return -1;
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (members_[i].image == image) return static_cast<int>(i);
  return -1;
}

void TSifContainer::RecomputeCommonArea() {
  // Products in double, each minimum held as float32: a point on a member's own edge (column 0 of the member
  // whose origin lies furthest in) then lies exactly on the area's edge, as Locate computes it the same way.
  double a = kAreaStart, b = kAreaStart, c = kAreaStart, d = kAreaStart;
  for (const Member& m : members_) {
    const double s = m.image->mmPerSample(), t = m.image->mmPerLine();
    const double xs = static_cast<double>(m.x) * s, yt = static_cast<double>(m.y) * t;
    // The extents as the image holds them (widthMm, and lengthMm after a non-positive one became widthMm).
    const double w = m.image->header().widthMm;
    const double l = m.image->header().lengthMm > 0.0f ? m.image->header().lengthMm : m.image->header().widthMm;
    // For example, with 0.5 mm per sample: member A at x = 10 with a width of 100 mm gives 5 and
    // 95, and member B at x = 40 with a width of 60 mm gives 20 and 40. The minima 5 and 40 make
    // left_ -5 and right_ 40, the mm by which a point may lie left and right of an origin and
    // still fall in every member.
    a = std::min(a, xs);
    b = std::min(b, yt);
    c = std::min(c, w - xs);
    d = std::min(d, l - yt);
  }
  // The bounds are stored relative to the origin, negative towards the left and the top.
  left_ = -static_cast<float>(a);
  right_ = static_cast<float>(c);
  top_ = -static_cast<float>(b);
  bottom_ = static_cast<float>(d);
}

TSifContainer::Location TSifContainer::Locate(const SpectralImage* image, int column, int line) const {
  Location loc;
  loc.member = IndexOf(image);
  if (loc.member < 0) return loc;
  const Member& m = members_[static_cast<std::size_t>(loc.member)];
  const double s = m.image->mmPerSample(), t = m.image->mmPerLine();
  // The offset in mm from the member's origin is formed exactly as in RecomputeCommonArea; e.g.
  // column 30, x = 10 and 0.5 mm per sample give 15 - 5 = 10 mm. A non-member leaves member at -1
  // and the offsets at their defaults.
  loc.dx = static_cast<float>(static_cast<double>(column) * s - static_cast<double>(m.x) * s);
  loc.dy = static_cast<float>(static_cast<double>(line) * t - static_cast<double>(m.y) * t);
  return loc;
}

bool TSifContainer::Inside(float dx, float dy) const {
  // The bounds are inclusive, so a point exactly on a member's edge counts as inside.
  return left_ <= dx && dx <= right_ && top_ <= dy && dy <= bottom_;
}

std::optional<TSifContainer::Pixel> TSifContainer::MemberPixel(int j, float dx, float dy) const {
  if (j < 0 || j >= MemberCount() || !Inside(dx, dy)) return std::nullopt;
  const Member& m = members_[static_cast<std::size_t>(j)];
  Pixel p;
  // Converts back from mm to member j's own pixel: continuing the example, 10 mm on member B at x
  // = 40 gives 20 + 40 = 60.
  p.s = MemberCoordinate(static_cast<double>(dx) / m.image->mmPerSample(), m.x, m.image->samples());
  p.l = MemberCoordinate(static_cast<double>(dy) / m.image->mmPerLine(), m.y, m.image->lines());
  return p;
}

bool TSifContainer::MemberSpectrum(int j, float dx, float dy, std::vector<float>& wavelengths,
                                   std::vector<float>& values) const {
  if (j < 0 || j >= MemberCount()) return false;
  const SpectralImage& image = *members_[static_cast<std::size_t>(j)].image;
  const std::size_t n = static_cast<std::size_t>(image.bands());
  wavelengths.resize(n);
  for (std::size_t b = 0; b < n; ++b) wavelengths[b] = image.bandTable()[b].wavelength;
  // Values start at -1, so a point outside the common area still returns true with every band at
  // -1. The wavelengths are filled in either case, and false comes only from a bad j or a failed
  // read.
  values.assign(n, -1.0f);
  const auto p = MemberPixel(j, dx, dy);
  if (!p) return true;
  bool overRange = false;
  // The over-range flag is not passed on.
  return image.ReadSpectrum(p->s, p->l, values, overRange);
}

std::optional<TSifContainer::UnionMembers> TSifContainer::ChooseUnionMembers() const {
  if (MemberCount() < 2) return std::nullopt;
  UnionMembers u;
  // Only the first two members are looked at. The visible one is the first whose first band lies
  // below kUnionVisibleBelowNm, and the infrared one is the first whose first band lies above
  // kUnionInfraredAboveNm.
  for (int i = 0; i < 2 && u.visible < 0; ++i)
    if (members_[static_cast<std::size_t>(i)].image->bandTable().front().wavelength < kUnionVisibleBelowNm)
      u.visible = i;
  for (int i = 0; i < 2 && u.infrared < 0; ++i)
    if (members_[static_cast<std::size_t>(i)].image->bandTable().front().wavelength > kUnionInfraredAboveNm)
      u.infrared = i;
  if (u.visible < 0 || u.infrared < 0) return std::nullopt;
  std::array<double, kUnionVisiblePoints> vt{};
  std::array<double, kUnionInfraredPoints> rt{};
  for (int j = 0; j < kUnionVisiblePoints; ++j) vt[j] = UnionWavelength(j);
  for (int j = 0; j < kUnionInfraredPoints; ++j) rt[j] = kUnionInfraredFirstNm + kUnionStepNm * j;
  for (const int i : {u.visible, u.infrared}) {
    const SpectralImage& image = *members_[static_cast<std::size_t>(i)].image;
    // Lab images, and members with fewer than kUnionMinBands bands, give no union.
    if (image.isLab() || image.bands() < kUnionMinBands) return std::nullopt;
    std::vector<double> x(static_cast<std::size_t>(image.bands()));
    for (std::size_t b = 0; b < x.size(); ++b) x[b] = image.bandTable()[b].wavelength;
    // The spline grids are built once per choice and shared through shared_ptr, so UnionAt only
    // resamples per pixel.
    auto grid = i == u.visible ? AkimaGrid::Make(x, vt) : AkimaGrid::Make(x, rt);
    if (!grid) return std::nullopt;
    (i == u.visible ? u.visibleGrid : u.infraredGrid) = std::make_shared<const AkimaGrid>(std::move(*grid));
  }
  return u;
}

TSifContainer::UnionStatus TSifContainer::UnionAt(const UnionMembers& chosen, float dx, float dy,
                                                  std::span<double> values, std::string* message) const {
  // Every return other than kOk leaves `values` at -1.
  std::fill(values.begin(), values.end(), -1.0);
  if (!Inside(dx, dy)) return UnionStatus::kOutside;
  std::array<double, kUnionVisiblePoints> vv{};
  std::array<double, kUnionInfraredPoints> rv{};
  // One buffer is reused for both members, resized to each member's band count.
  std::vector<float> y;
  const auto resample = [&](int member, const AkimaGrid& grid, std::span<double> out) {
    const SpectralImage& image = *members_[static_cast<std::size_t>(member)].image;
    const auto p = MemberPixel(member, dx, dy);
    y.resize(static_cast<std::size_t>(image.bands()));
    bool overRange = false;
    if (!p || !image.ReadSpectrum(p->s, p->l, y, overRange)) {
      if (message) *message = "The pixel of member " + std::to_string(member) + " could not be read";
      return false;
    }
    // When the spline rejects the values, ResampleSpectrum is run only to obtain its message; the
    // member still counts as unreadable.
    if (grid.Resample(y, out)) return true;
    // A value the spline cannot take: the library path names it.
    std::vector<double> xd, yd(y.begin(), y.end()), t(out.size());
    for (const auto& b : image.bandTable()) xd.push_back(b.wavelength);
    if (!ResampleSpectrum(xd, yd, t, out, message) && message && message->empty())
      *message = "The spectrum of member " + std::to_string(member) + " cannot be interpolated";
    return false;
  };
  if (!chosen.visibleGrid || !chosen.infraredGrid || !resample(chosen.visible, *chosen.visibleGrid, vv) ||
      !resample(chosen.infrared, *chosen.infraredGrid, rv)) {
    std::fill(values.begin(), values.end(), -1.0);
    return UnionStatus::kUnreadable;
  }
  // An output point j below kUnionBlendStart comes from the visible member only. From there to the
  // last visible point, visible point j is blended with infrared point j - kUnionBlendStart, and
  // beyond that the infrared member is used alone. E.g. at k = 1 the value is 0.95 of the visible
  // value plus 0.05 of the infrared one. The indexing needs kUnionPoints - kUnionBlendStart
  // infrared points and at least kUnionVisiblePoints - kUnionBlendStart weights.
  for (int j = 0; j < kUnionPoints; ++j) {
    if (j < kUnionBlendStart) {
      values[j] = vv[j];
    } else if (j < kUnionVisiblePoints) {
      const int k = j - kUnionBlendStart;
      values[j] = weights_[k] * vv[j] + (1.0 - weights_[k]) * rv[k];
    } else {
      values[j] = rv[j - kUnionBlendStart];
    }
  }
  return UnionStatus::kOk;
}

TSifContainer::UnionResult TSifContainer::UnionSpectrum(const SpectralImage* image, int column, int line) const {
  UnionResult r;
  r.values.fill(-1.0);
  r.location = Locate(image, column, line);
  if (r.location.member < 0) {
    r.status = UnionStatus::kNotMember;
    return r;
  }
  // The members and their grids are chosen again on every call.
  const auto chosen = ChooseUnionMembers();
  if (!chosen) {
    r.status = UnionStatus::kNoUnion;
    r.message = kNoUnionText;
    return r;
  }
  r.status = UnionAt(*chosen, r.location.dx, r.location.dy, r.values, &r.message);
  return r;
}

std::string TSifContainer::MemberFileName(const std::filesystem::path& sch, int i) {
  // For example, /d/scan.sch with i = 2 gives scan2.sif. This is only the name, which the header
  // stores and Write joins to the header's folder.
  return sch.stem().string() + std::to_string(i) + ".sif";
}

TSifContainer::WriteResult TSifContainer::Write(const std::filesystem::path& schChosen) {
  WriteResult result;
  std::filesystem::path sch = schChosen;
  // Whatever extension was chosen becomes .sch, so out.txt is written as out.sch.
  sch.replace_extension(".sch");
  const std::filesystem::path folder = sch.parent_path();
  IniFile ini;
  ini.WriteString("info", "sign", kContainerSign);
  ini.WriteInteger("info", "nfiles", MemberCount());
  for (int i = 0; i < MemberCount(); ++i) ini.WriteString("files", "file" + std::to_string(i), MemberFileName(sch, i));
  for (int i = 0; i < MemberCount(); ++i) {
    ini.WriteInteger("offset", "x" + std::to_string(i), members_[static_cast<std::size_t>(i)].x);
    ini.WriteInteger("offset", "y" + std::to_string(i), members_[static_cast<std::size_t>(i)].y);
  }
  // Members first: the header goes out only when every member it names is complete on disk. Each member is
  // written beside its target under a name of its own before any target is replaced, so a file-backed member whose
  // data file is another member's target (a union saved again with its members in another order) is copied from
  // its own bytes, and a failure leaves every target as it was.
  struct Pending {
    std::filesystem::path target;
    std::filesystem::path staged;  // empty: the member already is that file
    bool sourceReplaced = false;   // a file-backed member's data file is about to hold another member
  };
  std::vector<Pending> pending(members_.size());
  const auto discard = [&] {
    std::error_code ec;
    for (const Pending& p : pending)
      if (!p.staged.empty()) std::filesystem::remove(p.staged, ec);
  };
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const SpectralImage& image = *members_[i].image;
    Pending& p = pending[i];
    p.target = folder / MemberFileName(sch, static_cast<int>(i));
    // A member that is read from its own target needs no copy, and its staged path stays empty.
    if (image.onDisk() && IsSameFile(image.sourcePath(), p.target)) continue;
    // Marks a member whose data file is another member's target, so that it is switched to its own
    // target below and its old file is not removed.
    for (std::size_t j = 0; j < members_.size() && image.onDisk(); ++j)
      if (j != i && IsSameFile(image.sourcePath(), folder / MemberFileName(sch, static_cast<int>(j))))
        p.sourceReplaced = true;
    std::string pattern = p.target.string() + ".part-XXXXXX";
    // mkstemp creates a file with a unique name from the XXXXXX pattern; the file is closed at
    // once, and SaveSif then writes to that path.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      discard();
      result.message = CannotCreateMessage(p.target);
      return result;
    }
    ::close(fd);
    p.staged = pattern;
    const ExportResult saved = SaveSif(image, p.staged);
    if (!saved.ok) {
      discard();
      result.message = saved.message;
      return result;
    }
  }
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Pending& p = pending[i];
    if (p.staged.empty()) continue;
    std::error_code ec;
    std::filesystem::rename(p.staged, p.target, ec);
    if (ec) {
      discard();
      result.message = std::string(kDataNotSavedText);
      return result;
    }
    // The staged path is cleared after its rename, so a later discard does not remove the file
    // that is now at the target.
    p.staged.clear();
  }
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Member& m = members_[i];
    const Pending& p = pending[i];
    const std::filesystem::path oldData = m.image->sourcePath();
    const bool temporaryData = m.image->onDisk() && !m.saved;
    // A member is moved to its target when its data was a never-saved temporary file, or when its
    // old file now holds another member. The old file is removed only in the first case, because
    // in the second it is another member's saved data.
    if (m.image->onDisk() && !IsSameFile(oldData, p.target) && (temporaryData || p.sourceReplaced) &&
        m.image->SwitchSourceFile(p.target) && temporaryData && !p.sourceReplaced) {
      // A never-saved image's temporary data file has been replaced by its saved file.
      std::error_code ec;
      std::filesystem::remove(oldData, ec);
    }
    // Every member, switched or not, now counts as saved to its target.
    m.saved = true;
    m.savedFile = p.target;
    result.files.push_back(p.target);
  }
  // The header goes last; if it cannot be saved, the member files stay written and marked saved
  // while ok stays false.
  if (!ini.Save(sch)) {
    result.message = std::string(kDataNotSavedText);
    return result;
  }
  result.ok = true;
  result.header = sch;
  // The name changes only once the header has been saved.
  name_ = sch.filename().string();
  return result;
}

}  // namespace orv
