/*
 * Places measurement squares on a spectral image from a chart pattern given in millimetres, and
 * averages colour values over each square. A marking drag from (x0, y0) to (x, y) sets the
 * pixels-per-millimetre scale. SquareAt turns each field's position and size into a TLevelSquareS,
 * whose mean methods walk the pixels of Sampled: the inner area, held inside the image. A pixel
 * that cannot be read is skipped and sets readFailed, so every mean covers only the pixels
 * actually read.
 */
#include "inkjet/chart_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/rounding.h"
#include "sif/spectral_image.h"

namespace orv {

namespace {

constexpr std::int32_t kStandardMargin = 2;

// Used wherever 64-bit sums or bounds go back to int32, so they saturate instead of wrapping.
std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Calls f(x, y) for every sampled pixel, line by line.
template <typename F>
void ForEachSampled(const SampledRect& r, F&& f) {
  for (std::int32_t y = r.y0; y <= r.y1; ++y)
    for (std::int32_t x = r.x0; x <= r.x1; ++x) f(x, y);
}

}  // namespace

std::int32_t SquareMargin(std::int32_t width, std::int32_t height) {
  // A side of 4 or less cannot keep a 2-pixel margin on both sides, so the margin drops to (side -
  // 1) / 2 and the smaller axis wins. A 4 x 10 square gives 1, and a side of 0 or less gives 0.
  if (2 * kStandardMargin >= width || 2 * kStandardMargin >= height) {
    // Trunc((size - 1) / 2) in 64 bits: size - 1 cannot overflow there.
    std::int64_t mx = 2 * kStandardMargin >= width ? (static_cast<std::int64_t>(width) - 1) / 2 : kStandardMargin;
    std::int64_t my = 2 * kStandardMargin >= height ? (static_cast<std::int64_t>(height) - 1) / 2 : kStandardMargin;
    mx = std::max<std::int64_t>(mx, 0);
    my = std::max<std::int64_t>(my, 0);
    return static_cast<std::int32_t>(std::min(mx, my));
  }
  return kStandardMargin;
}

TLevelSquareS::TLevelSquareS(const SpectralImage* image_, std::int32_t left_, std::int32_t top_, std::int32_t width_,
                             std::int32_t height_)
    : image(image_), left(left_), top(top_), width(width_), height(height_), margin(SquareMargin(width_, height_)) {}

SampledRect TLevelSquareS::Sampled(int samples, int lines) const {
  SampledRect r;
  r.x0 = ClampToInt32(std::max<std::int64_t>(innerLeft(), 1));
  r.y0 = ClampToInt32(std::max<std::int64_t>(innerTop(), 1));
  r.x1 = ClampToInt32(std::min<std::int64_t>(innerRight(), static_cast<std::int64_t>(samples) - 1));
  r.y1 = ClampToInt32(std::min<std::int64_t>(innerBottom(), static_cast<std::int64_t>(lines) - 1));
  return r;
}

std::int64_t TLevelSquareS::SampledCount() const {
  return image ? Sampled(image->samples(), image->lines()).count() : 0;
}

float TLevelSquareS::MeanLightness(const ColorimetryTables& tables) {
  // mean is reset first, so a null image or a square with no readable pixel reports 0.
  mean = 0.0f;
  if (!image) return mean;
  const SampledRect r = Sampled(image->samples(), image->lines());
  double sum = 0.0;
  std::int64_t n = 0;
  // One spectrum buffer serves every pixel; max(..., 0) keeps a negative band count from becoming
  // a huge size.
  std::vector<float> spectrum(static_cast<std::size_t>(std::max(image->bands(), 0)));
  ForEachSampled(r, [&](int x, int y) {
    // A Lab image is converted per pixel from its stored triple, and a spectral one from its
    // spectrum through the band table.
    if (image->isLab()) {
      LabTriple t;
      if (!image->ReadLab(x, y, t)) {
        readFailed = true;
        return;
      }
      sum += GetLabValueLab(t, false, tables).L;
    } else {
      bool overRange = false;
      if (!image->ReadSpectrum(x, y, spectrum, overRange)) {
        readFailed = true;
        return;
      }
      sum += GetLabValueS(spectrum, image->bandTable(), false, tables).L;
    }
    ++n;
  });
  if (n > 0) mean = static_cast<float>(sum / static_cast<double>(n));
  return mean;
}

std::vector<float> TLevelSquareS::MeanReflectancePerBand(int first, int last) const {
  first = std::max(first, 0);
  // The band range is held to 0 .. min(kMaxReflectanceBand, bands - 1); a Lab image or an empty
  // range gives an empty result.
  if (image) last = std::min({last, kMaxReflectanceBand, image->bands() - 1});
  if (!image || image->isLab() || first > last) return {};
  const std::size_t count = static_cast<std::size_t>(last - first + 1);
  std::vector<double> sums(count, 0.0);
  std::vector<float> spectrum(static_cast<std::size_t>(image->bands()));
  std::int64_t n = 0;
  ForEachSampled(Sampled(image->samples(), image->lines()), [&](int x, int y) {
    bool overRange = false;
    if (!image->ReadSpectrum(x, y, spectrum, overRange)) {
      readFailed = true;
      return;
    }
    for (std::size_t c = 0; c < count; ++c) sums[c] += static_cast<double>(spectrum[first + c]);
    ++n;
  });
  // With no pixel read, the result still holds count zeros.
  std::vector<float> means(count, 0.0f);
  if (n > 0)
    for (std::size_t c = 0; c < count; ++c) means[c] = static_cast<float>(sums[c] / static_cast<double>(n));
  return means;
}

float TLevelSquareS::MeanReflectance(int first, int last) const {
  first = std::max(first, 0);
  if (image) last = std::min({last, kMaxReflectanceBand, image->bands() - 1});
  if (!image || image->isLab() || first > last) return 0.0f;
  std::vector<float> spectrum(static_cast<std::size_t>(image->bands()));
  double sum = 0.0;
  std::int64_t n = 0;
  // Each pixel's bands are averaged first and then the pixels; bands 2 to 4 give bandCount 3.
  const double bandCount = static_cast<double>(last - first + 1);
  ForEachSampled(Sampled(image->samples(), image->lines()), [&](int x, int y) {
    bool overRange = false;
    if (!image->ReadSpectrum(x, y, spectrum, overRange)) {
      readFailed = true;
      return;
    }
    double pixel = 0.0;
    for (int c = first; c <= last; ++c) pixel += static_cast<double>(spectrum[static_cast<std::size_t>(c)]);
    sum += pixel / bandCount;
    ++n;
  });
  return n > 0 ? static_cast<float>(sum / static_cast<double>(n)) : 0.0f;
}

LabTriple TLevelSquareS::MeanLab(const ColorimetryTables& tables) const {
  if (!image) return {};
  double s[3] = {0.0, 0.0, 0.0};
  std::int64_t n = 0;
  std::vector<float> spectrum(static_cast<std::size_t>(std::max(image->bands(), 0)));
  // L, a and b are averaged over per-pixel values, whereas MeanSpectrumLab converts one averaged
  // spectrum.
  ForEachSampled(Sampled(image->samples(), image->lines()), [&](int x, int y) {
    ColourSample c;
    if (image->isLab()) {
      LabTriple t;
      if (!image->ReadLab(x, y, t)) {
        readFailed = true;
        return;
      }
      c = GetLabValueLab(t, false, tables);
    } else {
      bool overRange = false;
      if (!image->ReadSpectrum(x, y, spectrum, overRange)) {
        readFailed = true;
        return;
      }
      c = GetLabValueS(spectrum, image->bandTable(), false, tables);
    }
    s[0] += c.L;
    s[1] += c.a;
    s[2] += c.b;
    ++n;
  });
  if (n == 0) return {};
  const double d = static_cast<double>(n);
  return {static_cast<float>(s[0] / d), static_cast<float>(s[1] / d), static_cast<float>(s[2] / d)};
}

SpectrumLab TLevelSquareS::MeanSpectrumLab(const ColorimetryTables& tables) const {
  SpectrumLab out;
  if (!image) return out;
  // A Lab image has no spectrum, so spectrum stays empty and lab comes from MeanLab.
  if (image->isLab()) {
    out.lab = MeanLab(tables);
    return out;
  }
  const std::size_t bands = static_cast<std::size_t>(std::max(image->bands(), 0));
  out.spectrum.assign(bands, 0.0f);
  std::vector<double> sums(bands, 0.0);
  std::vector<float> spectrum(bands);
  std::int64_t n = 0;
  ForEachSampled(Sampled(image->samples(), image->lines()), [&](int x, int y) {
    bool overRange = false;
    if (!image->ReadSpectrum(x, y, spectrum, overRange)) {
      readFailed = true;
      return;
    }
    for (std::size_t c = 0; c < bands; ++c) sums[c] += static_cast<double>(spectrum[c]);
    ++n;
  });
  // With no pixel read, the spectrum is all zeros and lab is left at its default.
  if (n == 0) return out;
  for (std::size_t c = 0; c < bands; ++c) out.spectrum[c] = static_cast<float>(sums[c] / static_cast<double>(n));
  // The mean spectrum is converted once, not pixel by pixel.
  const ColourSample c = GetLabValueS(out.spectrum, image->bandTable(), false, tables);
  out.lab = {c.L, c.a, c.b};
  return out;
}

MarkingScale ComputeMarkingScale(int x0, int y0, int x, int y, double mmx, double mmy) {
  // The +1 counts both end pixels: x0 = 100 and x = 299 give dx = 200, and sqrt(200^2 + 1) / 100
  // mm = 2.000025 pixels per mm.
  const double dx = static_cast<double>(x) - x0 + 1.0;
  const double dy = static_cast<double>(y) - y0 + 1.0;
  return {std::sqrt(dx * dx + 1.0) / mmx, std::sqrt(dy * dy + 1.0) / mmy};
}

bool MarkingPlacesSquares(int x0, int y0, int x, int y, double mmx, double mmy) {
  // The drag must run right and down, and both mm extents must be positive; a NaN extent fails the
  // test too.
  return x > x0 && y > y0 && mmx > 0.0 && mmy > 0.0;
}

std::int32_t ScaleToPixels(double mm, double scale) {
  const double v = mm * scale;
  // v == v is false only for NaN, which maps to 0.
  if (!(v == v)) return 0;
  // Beyond int32 the square lies far off any image; hold it at the limit instead of wrapping.
  const double lim = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  if (v >= lim) return std::numeric_limits<std::int32_t>::max();
  if (v <= -lim) return -std::numeric_limits<std::int32_t>::max();
  // 12.5 mm at scale 2 gives 25 pixels; 12.25 mm gives 24.5, which rounds half to even to 24.
  return static_cast<std::int32_t>(RoundHalfEven(v));
}

namespace {

TLevelSquareS SquareAt(const SpectralImage* image, int x0, int y0, const MarkingScale& s, double X, double Y,
                       double width, double height) {
  // The origin plus the offset is summed in 64 bits and held to int32, so it cannot wrap.
  return TLevelSquareS(image, ClampToInt32(static_cast<std::int64_t>(x0) + ScaleToPixels(X, s.sx)),
                       ClampToInt32(static_cast<std::int64_t>(y0) + ScaleToPixels(Y, s.sy)),
                       ScaleToPixels(width, s.sx), ScaleToPixels(height, s.sy));
}

}  // namespace

std::optional<CalibrationSquares> PlaceCalibrationSquares(const TPatternProfiles& pattern, const SpectralImage* image,
                                                          int x0, int y0, int x, int y) {
  if (!MarkingPlacesSquares(x0, y0, x, y, pattern.mmx, pattern.mmy)) return std::nullopt;
  CalibrationSquares out;
  out.scale = ComputeMarkingScale(x0, y0, x, y, pattern.mmx, pattern.mmy);
  const TPatternFieldBlock& lv = pattern.levels;
  out.levels.reserve(lv.fields.size());
  for (const TPatternInfo& f : lv.fields) {
    TLevelSquareS sq = SquareAt(image, x0, y0, out.scale, f.X, f.Y, lv.Width, lv.Height);
    // Each level square carries its field's CV as its level value.
    sq.levelValue = f.CV;
    out.levels.push_back(sq);
  }
  const TPatternFieldBlock& rf = pattern.references;
  auto reference = [&](std::size_t i) {
    TLevelSquareS sq = SquareAt(image, x0, y0, out.scale, rf.fields[i].X, rf.fields[i].Y, rf.Width, rf.Height);
    sq.levelValue = rf.fields[i].CV;
    return sq;
  };
  // The first reference field is the masstone and the second the background. Missing ones leave
  // those members untouched, and any further ones are ignored.
  if (rf.fields.size() > 0) out.masstone = reference(0);
  if (rf.fields.size() > 1) out.background = reference(1);
  return out;
}

std::optional<PatchSquares> PlacePatchSquares(const TPatternProfilesT& working, const SpectralImage* image, int x0,
                                              int y0, int x, int y) {
  if (!MarkingPlacesSquares(x0, y0, x, y, working.mmx, working.mmy)) return std::nullopt;
  PatchSquares out;
  out.scale = ComputeMarkingScale(x0, y0, x, y, working.mmx, working.mmy);
  out.patches.reserve(working.patches.size());
  for (const TPatternInfoT& p : working.patches) {
    TLevelSquareS sq = SquareAt(image, x0, y0, out.scale, p.X, p.Y, working.Width, working.Height);
    // Patch squares carry the row and column of their pattern entry instead of a level value.
    sq.row = p.Row;
    sq.column = p.Column;
    out.patches.push_back(sq);
  }
  return out;
}

}  // namespace orv
