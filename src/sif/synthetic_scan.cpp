/*
 * Builds the synthetic scan. The constructor repairs the options, fills the header, band table,
 * white coefficients and both references, and precomputes each material's band reflectances and
 * one L*a*b* value per material. Line then renders any single line on its own from those tables,
 * MaterialAt's layout and a stateless hash noise, so lines can be made in any order and repeated
 * with the same result. Data, FileBytes and Write all go through Line. Data joins every line,
 * FileBytes puts the magic, header, band table, coefficients and references before the data, and
 * Write streams the same pieces through SifWriter.
 */
#include "sif/synthetic_scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orv {

namespace {

// Both texts fit the header's limits of 10 and 100 kept characters, so nothing is cut.
constexpr char kSampleName[] = "Chart";
constexpr char kSampleComments[] = "Synthetic scan: colour chart, grey ramp and background";
constexpr double kAcquiredAt = 46095.4375;  // 14 March 2026, 10:30
// Sets the header's physical size. For example, 400 samples make 100 mm.
constexpr float kMmPerPixel = 0.25f;
// Every reference and count is clamped to this ceiling.
constexpr int kMaxCount = 4095;  // 12-bit detector

// ---- deterministic noise: a hash of (seed, line, sample, band), no generator state ----

std::uint64_t Mix(std::uint64_t x) {
  // Stateless 64-bit mixer: an added constant, two xor-shift-multiply rounds and a final xor-shift
  // spread every input bit over the output, so neighbouring keys give unrelated values.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Triangular noise in (-1, 1): the sum of two uniform variates, cheap and bounded.
float Noise(std::uint64_t key) {
  // Two disjoint 24-bit fields of the same hash, each scaled into [0, 1), are summed; values near
  // 0 are the most likely.
  const std::uint64_t h = Mix(key);
  const float u1 = static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
  const float u2 = static_cast<float>((h >> 24) & 0xFFFFFF) / 16777216.0f;
  return u1 + u2 - 1.0f;
}

// Feeds the seed and three coordinates through Mix one after another, so the order of a, b and c
// matters and changing any one of them gives fresh noise.
std::uint64_t Key(std::uint32_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return Mix(Mix(Mix(seed ^ 0xA5A5A5A5ull) + a) + b) + c;
}

// ---- the scene's materials: smooth reflectance curves of sigmoid and gaussian shape ----

double Sigmoid(double nm, double centre, double width) { return 1.0 / (1.0 + std::exp(-(nm - centre) / width)); }
// Unnormalised, with a peak of 1 at the centre, so a lobe's amplitude is the curve's height there.
double Gauss(double nm, double centre, double sigma) {
  const double d = (nm - centre) / sigma;
  return std::exp(-0.5 * d * d);
}

// One term of a material curve. kNone contributes 0, which is why unused lobes in kMaterials are
// written as {}.
struct Lobe {
  enum Kind { kNone, kSigmoid, kGauss } kind = kNone;
  double centre = 0, width = 1, amplitude = 0;
};

// A reflectance curve: a base plus up to three visible lobes, blended into nir by
// MaterialReflectance.
struct Material {
  double base;
  Lobe l1, l2, l3;
  double nir;  // the near-infrared plateau the curve turns to above ~700 nm
};

// Short builders that keep the kMaterials table readable; for a Gauss lobe the width is the sigma.
constexpr Lobe S(double c, double w, double a) { return {Lobe::kSigmoid, c, w, a}; }
constexpr Lobe G(double c, double w, double a) { return {Lobe::kGauss, c, w, a}; }

// A colour checker's worth of patches (4 rows of 6), then the background, the chart's black card and a
// specular glint that reads above 1.
const Material kMaterials[] = {
    {0.05, S(590, 25, 0.16), {}, {}, 0.35},                               // dark skin
    {0.18, S(580, 25, 0.42), {}, {}, 0.60},                               // light skin
    {0.09, G(460, 60, 0.19), {}, {}, 0.25},                               // blue sky
    {0.05, G(550, 30, 0.08), {}, {}, 0.45},                               // foliage (red edge)
    {0.20, G(440, 40, 0.18), S(660, 25, 0.30), {}, 0.60},                 // blue flower
    {0.12, G(500, 50, 0.36), {}, {}, 0.30},                               // bluish green
    {0.05, S(585, 15, 0.60), {}, {}, 0.80},                               // orange
    {0.07, G(450, 35, 0.26), S(680, 20, 0.10), {}, 0.50},                 // purplish blue
    {0.08, S(600, 15, 0.45), G(430, 30, 0.06), {}, 0.70},                 // moderate red
    {0.06, G(430, 40, 0.12), S(650, 20, 0.25), {}, 0.60},                 // purple
    {0.06, S(510, 20, 0.50), S(620, 20, -0.15), {}, 0.50},                // yellow green
    {0.05, S(560, 15, 0.65), {}, {}, 0.80},                               // orange yellow
    {0.05, G(445, 30, 0.30), {}, {}, 0.40},                               // blue
    {0.05, G(530, 35, 0.30), {}, {}, 0.45},                               // green
    {0.04, S(610, 12, 0.55), {}, {}, 0.80},                               // red
    {0.06, S(540, 15, 0.80), {}, {}, 0.85},                               // yellow
    {0.08, G(430, 40, 0.35), S(610, 20, 0.55), G(540, 30, -0.03), 0.80},  // magenta
    {0.08, G(490, 60, 0.45), {}, {}, 0.30},                               // cyan
    {0.86, S(430, 20, 0.04), {}, {}, 0.87},                               // white
    {0.59, {}, {}, {}, 0.60},                                             // neutral 8
    {0.36, {}, {}, {}, 0.37},                                             // neutral 6.5
    {0.19, {}, {}, {}, 0.20},                                             // neutral 5
    {0.09, {}, {}, {}, 0.10},                                             // neutral 3.5
    {0.03, {}, {}, {}, 0.04},                                             // black
    {0.22, S(560, 40, 0.05), {}, {}, 0.30},                               // background: warm grey belt
    {0.04, {}, {}, {}, 0.05},                                             // chart card
    {1.10, {}, {}, {}, 1.10},                                             // glint
};
// The first 24 entries are the patches, indexed row * 6 + col by MaterialAt.
constexpr int kPatchCount = 24;
constexpr int kBackground = 24;
constexpr int kCard = 25;
constexpr int kGlint = 26;
static_assert(kBackground == kPatchCount, "the chart is 4 rows of 6 patches, then the other materials");
constexpr int kMaterialCount = static_cast<int>(std::size(kMaterials));
// Not an index into kMaterials. MaterialAt returns it for the grey ramp, whose flat reflectance
// comes back through rampValue, so callers test for it before indexing.
constexpr int kRamp = -1;

// A lobe's contribution at nm; the default branch also covers kNone.
double LobeValue(const Lobe& l, double nm) {
  switch (l.kind) {
    case Lobe::kSigmoid:
      return l.amplitude * Sigmoid(nm, l.centre, l.width);
    case Lobe::kGauss:
      return l.amplitude * Gauss(nm, l.centre, l.width);
    default:
      return 0.0;
  }
}

// A sigmoid at 710 nm with width 12 blends the visible curve into the nir plateau: t is 0.5 there,
// about 0.001 at 630 nm and 0.999 at 790 nm. The result is then clamped to [0.005, 1.2]. For
// example, white at 400 nm is 0.86 + 0.04 * 0.18 = 0.867.
double MaterialReflectance(const Material& m, double nm) {
  const double visible = m.base + LobeValue(m.l1, nm) + LobeValue(m.l2, nm) + LobeValue(m.l3, nm);
  const double t = Sigmoid(nm, 710, 12);
  const double r = visible * (1.0 - t) + m.nir * t;
  return std::clamp(r, 0.005, 1.2);
}

// ---- colour of a spectrum: CIE 1931 2-degree matching functions (multi-lobe gaussian fit) under a
// 6504 K daylight-like source, white point from the same weights ----

double Lobe2(double nm, double mu, double s1, double s2) {
  // Asymmetric gaussian: s1 is the width below the peak mu and s2 the width above it.
  const double d = (nm - mu) / (nm < mu ? s1 : s2);
  return std::exp(-0.5 * d * d);
}
double Xbar(double nm) {
  return 1.056 * Lobe2(nm, 599.8, 37.9, 31.0) + 0.362 * Lobe2(nm, 442.0, 16.0, 26.7) -
         0.065 * Lobe2(nm, 501.1, 20.4, 26.2);
}
double Ybar(double nm) { return 0.821 * Lobe2(nm, 568.8, 46.9, 40.5) + 0.286 * Lobe2(nm, 530.9, 16.3, 31.1); }
double Zbar(double nm) { return 1.217 * Lobe2(nm, 437.0, 11.8, 36.0) + 0.681 * Lobe2(nm, 459.0, 26.0, 13.8); }
// Planck's blackbody shape at 6504 K with the constant factor dropped. The factor cancels because
// LabOf divides every tristimulus sum by its white sum.
double Daylight(double nm) {
  const double m = nm * 1e-9;
  return 1.0 / (std::pow(m, 5.0) * (std::exp(1.4388e-2 / (m * 6504.0)) - 1.0));
}

// CIE f(t): the cube root above (6/29)^3, about 0.008856, and below it a linear segment that meets
// the cube root there, so very dark values do not turn steep.
double LabF(double t) {
  constexpr double d = 6.0 / 29.0;
  return t > d * d * d ? std::cbrt(t) : t / (3.0 * d * d) + 4.0 / 29.0;
}

// Sums reflectance times source times matching function every 5 nm from 380 to 780 nm, 81 samples.
// xn, yn and zn are the same sums with r = 1, so a perfect reflector gives L* 100 with a* = b* =
// 0.
template <typename Reflectance>
LabTriple LabOf(Reflectance reflectance) {
  double x = 0, y = 0, z = 0, xn = 0, yn = 0, zn = 0;
  for (int nm = 380; nm <= 780; nm += 5) {
    const double e = Daylight(nm), r = reflectance(static_cast<double>(nm));
    xn += e * Xbar(nm);
    yn += e * Ybar(nm);
    zn += e * Zbar(nm);
    x += e * Xbar(nm) * r;
    y += e * Ybar(nm) * r;
    z += e * Zbar(nm) * r;
  }
  const double fx = LabF(x / xn), fy = LabF(y / yn), fz = LabF(z / zn);
  return {static_cast<float>(116.0 * fy - 16.0), static_cast<float>(500.0 * (fx - fy)),
          static_cast<float>(200.0 * (fy - fz))};
}

// Shortcut for a spectrally flat reflectance r. x/xn, y/yn and z/zn all equal r, so a* and b* are
// 0 and only L* is computed, matching LabOf. For example, r = 0.18 gives L* ≈ 49.5.
LabTriple FlatLab(double r) { return {static_cast<float>(116.0 * LabF(r) - 16.0), 0.0f, 0.0f}; }

// Layout of the scene in fractions of the image: the chart card with 6 x 4 patches, a grey ramp under
// it, a small glint in the bottom-right corner, the belt around everything.
constexpr double kChartLeft = 0.04, kChartRight = 0.96, kChartTop = 0.04, kChartBottom = 0.74;
constexpr double kRampTop = 0.80, kRampBottom = 0.94;
// The ramp's reflectance runs linearly from 0.03 at the chart's left edge to 0.90 at its right
// edge.
constexpr double kRampLow = 0.03, kRampHigh = 0.90;
constexpr double kPatchFill = 0.78;  // part of a chart cell covered by its patch

}  // namespace

// Checks in order and returns only the first problem. The last test also rejects a finite first
// wavelength and step whose firstNm + stepNm * bands overflows to infinity.
std::string SyntheticScan::Validate(const SyntheticScanOptions& o) {
  if (o.version != kSifVersion14 && o.version != kSifVersion15 && o.version != kSifVersion16)
    return "the version must be 1.4, 1.5 or 1.6";
  if ((o.lab || o.onDisk) && o.version != kSifVersion16)
    return "L*a*b* and file-backed images exist only in version 1.6 files";
  if (o.version == kSifVersion14 && o.bands != kVersion14Bands) return "version 1.4 files always have 121 bands";
  if (o.lines < 1 || o.lines > 65535) return "lines must be between 1 and 65535";
  if (o.samples < 1 || o.samples > 65535) return "samples must be between 1 and 65535";
  if (o.bands < kMinBands || o.bands > kMaxBands) return "bands must be between 1 and 256";
  if (!std::isfinite(o.firstNm) || !std::isfinite(o.stepNm) || o.stepNm <= 0.0f || o.firstNm <= 0.0f ||
      !std::isfinite(o.firstNm + o.stepNm * static_cast<float>(o.bands)))
    return "the first wavelength and the step must be positive numbers";
  return {};
}

// Never rejects options: it repairs them below, and options() returns the repaired copy rather
// than what was passed.
SyntheticScan::SyntheticScan(const SyntheticScanOptions& options) : options_(options) {
  SyntheticScanOptions& o = options_;
  // Any unknown version becomes 1.6, and only 1.6 keeps lab and onDisk.
  if (o.version != kSifVersion14 && o.version != kSifVersion15) o.version = kSifVersion16;
  if (o.version != kSifVersion16) o.lab = o.onDisk = false;
  o.lines = std::clamp(o.lines, 1, 65535);
  o.samples = std::clamp(o.samples, 1, 65535);
  // Version 1.4 gets its fixed band count whatever bands holds.
  o.bands = o.version == kSifVersion14 ? kVersion14Bands : std::clamp(o.bands, kMinBands, kMaxBands);
  // Non-finite or non-positive wavelengths fall back to the defaults.
  if (!std::isfinite(o.firstNm) || o.firstNm <= 0.0f) o.firstNm = 400.0f;
  if (!std::isfinite(o.stepNm) || o.stepNm <= 0.0f) o.stepNm = 5.0f;

  const std::size_t n = static_cast<std::size_t>(o.bands);
  const std::size_t s = static_cast<std::size_t>(o.samples);

  header_.SetName(kSampleName);
  header_.SetComments(kSampleComments);
  header_.acquiredAt = kAcquiredAt;
  // The 16-bit fields hold every value the clamps above allow.
  header_.lines = static_cast<std::uint16_t>(o.lines);
  header_.samples = static_cast<std::uint16_t>(o.samples);
  header_.widthMm = static_cast<float>(o.samples) * kMmPerPixel;
  header_.lengthMm = static_cast<float>(o.lines) * kMmPerPixel;
  header_.bands = o.bands;
  header_.dataType = o.lab ? SifHeader::kDataLab : SifHeader::kDataCounts;
  header_.onDisk = o.onDisk ? 1 : 0;

  bandTable_.resize(n);
  whiteCoeff_.resize(n);
  std::vector<double> nm(n), sensitivity(n);
  for (std::size_t b = 0; b < n; ++b) {
    const float w = o.firstNm + o.stepNm * static_cast<float>(b);
    nm[b] = w;
    bandTable_[b].wavelength = w;
    // Pixel positions step by 6 from 16, capped at the 16-bit maximum.
    bandTable_[b].pixel = static_cast<std::uint16_t>(std::min<std::size_t>(16 + 6 * b, 65535));
    // The white tile reflects a little less in the blue; the detector is most sensitive in the red.
    whiteCoeff_[b] = static_cast<float>(0.975 - 0.035 * Gauss(w, 400.0, 60.0));
    // Gain is 1.0 at 640 nm and falls towards 0.92 far from it. The white coefficient above is
    // 0.975 - 0.035 = 0.94 at 400 nm and nears 0.975 away from it.
    sensitivity[b] = 0.92 + 0.08 * Gauss(w, 640.0, 200.0);
  }

  // Dark and white references: a few counts of drift along the line, a falling-off lamp towards the edges.
  darkRef_.resize(s * n);
  whiteRef_.resize(s * n);
  // References are laid out sample-major, at index i * n + b, the same order as one line of counts
  // in Line.
  for (std::size_t i = 0; i < s; ++i) {
    // u is the sample centre in (0, 1). The lamp factor is 1.0 in the middle and falls to about
    // 0.96 at both edges.
    const double u = (static_cast<double>(i) + 0.5) / static_cast<double>(s);
    const double lamp = 1.0 - 0.04 * (2.0 * u - 1.0) * (2.0 * u - 1.0);
    for (std::size_t b = 0; b < n; ++b) {
      // Dark sits near 200 counts: a slow swing of ±5 along the line, a ±3 ripple across bands and
      // ±1.5 of noise.
      const double dark = 200.0 + 5.0 * std::sin(6.2831853 * u * 1.3 + 0.5) +
                          3.0 * std::cos(0.11 * static_cast<double>(b)) + 1.5 * Noise(Key(o.seed, 0xDA, i, b));
      // White adds up to about 3700 counts of lamp signal, reaching roughly 3900 mid-line in the
      // red; the clamps keep both references within 0..4095.
      const double white = dark + 3700.0 * sensitivity[b] * lamp + 4.0 * Noise(Key(o.seed, 0x77, i, b));
      darkRef_[i * n + b] = static_cast<std::uint16_t>(std::lround(std::clamp(dark, 0.0, double{kMaxCount})));
      whiteRef_[i * n + b] = static_cast<std::uint16_t>(std::lround(std::clamp(white, 0.0, double{kMaxCount})));
    }
  }

  // Computed once, so Line reads a material's values from a flat table in which row m holds the N
  // band reflectances.
  materialReflectance_.resize(static_cast<std::size_t>(kMaterialCount) * n);
  materialLab_.resize(kMaterialCount);
  for (int m = 0; m < kMaterialCount; ++m) {
    for (std::size_t b = 0; b < n; ++b)
      materialReflectance_[static_cast<std::size_t>(m) * n + b] =
          static_cast<float>(MaterialReflectance(kMaterials[m], nm[b]));
    // The L*a*b* value integrates the continuous curve, not the band samples, so it does not
    // depend on the band table.
    materialLab_[static_cast<std::size_t>(m)] = LabOf([m](double w) { return MaterialReflectance(kMaterials[m], w); });
  }
}

int SyntheticScan::MaterialAt(int s, int l, float* rampValue) const {
  const double u = (s + 0.5) / options_.samples;
  const double v = (l + 0.5) / options_.lines;
  if (u >= kChartLeft && u < kChartRight && v >= kChartTop && v < kChartBottom) {
    const double cu = (u - kChartLeft) / (kChartRight - kChartLeft) * 6.0;
    const double cv = (v - kChartTop) / (kChartBottom - kChartTop) * 4.0;
    // min keeps col and row on the last cell should rounding carry cu to 6 or cv to 4.
    const int col = std::min(5, static_cast<int>(cu));
    const int row = std::min(3, static_cast<int>(cv));
    const double fu = cu - col, fv = cv - row;
    // Leaves 0.11 of a cell on each side as card; a pixel there returns kCard.
    const double margin = (1.0 - kPatchFill) / 2.0;
    if (fu >= margin && fu < 1.0 - margin && fv >= margin && fv < 1.0 - margin) return row * 6 + col;
    return kCard;
  }
  // rampValue is written only here, so callers start it at 0.
  if (u >= kChartLeft && u < kChartRight && v >= kRampTop && v < kRampBottom) {
    *rampValue = static_cast<float>(kRampLow + (kRampHigh - kRampLow) * (u - kChartLeft) / (kChartRight - kChartLeft));
    return kRamp;
  }
  // A small patch near the bottom-right corner, right of the chart and ramp columns, so the
  // earlier tests never claim it.
  if (u >= 0.97 && u < 0.99 && v >= 0.955 && v < 0.99) return kGlint;
  return kBackground;
}

// Noise-free reference value: the ramp's flat value at every wavelength, or else the material
// curve evaluated at nm itself rather than at a band.
float SyntheticScan::SceneReflectance(int s, int l, float nm) const {
  float ramp = 0.0f;
  const int m = MaterialAt(s, l, &ramp);
  if (m == kRamp) return ramp;
  return static_cast<float>(MaterialReflectance(kMaterials[m], nm));
}

// Materials come from the table built in the constructor. The ramp is computed per pixel with
// FlatLab because its value varies along the row.
LabTriple SyntheticScan::SceneLab(int s, int l) const {
  float ramp = 0.0f;
  const int m = MaterialAt(s, l, &ramp);
  if (m == kRamp) return FlatLab(ramp);
  return materialLab_[static_cast<std::size_t>(m)];
}

// With the defaults this is 400 * 121 * 2 = 96,800 bytes for counts, or 400 * kLabPixelBytes for
// L*a*b*.
std::size_t SyntheticScan::LineBytes() const {
  const std::size_t s = static_cast<std::size_t>(options_.samples);
  return options_.lab ? s * kLabPixelBytes : s * static_cast<std::size_t>(options_.bands) * 2;
}

// The product is taken in 64 bits; the defaults give 96,800 * 300 = 29,040,000 bytes.
std::uint64_t SyntheticScan::DataBytes() const { return static_cast<std::uint64_t>(LineBytes()) * options_.lines; }

// Each line depends only on l and the constructor's tables, so any line can be made alone and
// gives the same bytes every time.
void SyntheticScan::Line(int l, std::span<std::uint8_t> out) const {
  const std::size_t n = static_cast<std::size_t>(options_.bands);
  const int samples = options_.samples;
  // A short buffer or a line outside the image leaves out untouched, and no error is reported.
  if (out.size() < LineBytes() || l < 0 || l >= options_.lines) return;
  // The lamp breathes a little from line to line.
  const float flicker = 1.0f + 0.004f * std::sin(0.05f * static_cast<float>(l));
  // L*a*b* records are the noise-free value plus ±0.15 noise per component. Key slots 100 to 102
  // keep the three components' noise apart.
  if (options_.lab) {
    for (int s = 0; s < samples; ++s) {
      LabTriple lab = SceneLab(s, l);
      lab.L += 0.15f * Noise(Key(options_.seed, l, s, 100));
      lab.a += 0.15f * Noise(Key(options_.seed, l, s, 101));
      lab.b += 0.15f * Noise(Key(options_.seed, l, s, 102));
      const float v[3] = {lab.L, lab.a, lab.b};
      // memcpy places the record at byte offset s * kLabPixelBytes without needing any alignment
      // in out.
      std::memcpy(out.data() + static_cast<std::size_t>(s) * kLabPixelBytes, v, kLabPixelBytes);
    }
    return;
  }
  std::uint16_t* counts = reinterpret_cast<std::uint16_t*>(out.data());
  for (int s = 0; s < samples; ++s) {
    float ramp = 0.0f;
    const int m = MaterialAt(s, l, &ramp);
    // refl points at the material's N precomputed band values. For the ramp it stays null, and the
    // flat ramp value is used for every band.
    const float* refl = m == kRamp ? nullptr : &materialReflectance_[static_cast<std::size_t>(m) * n];
    // Uses the same sample-major layout as the references, so one base indexes both.
    const std::size_t base = static_cast<std::size_t>(s) * n;
    for (std::size_t b = 0; b < n; ++b) {
      const float dark = darkRef_[base + b];
      const float span = static_cast<float>(whiteRef_[base + b]) - dark;
      const float r = refl ? refl[b] : ramp;
      // Counts of a reflectance r: the white tile (of reflectance whiteCoeff) gives the white reference.
      const float signal = r / whiteCoeff_[b] * span * flicker;
      // Shot-like noise: a couple of counts, growing with the signal.
      const float noise = (1.5f + 0.0015f * signal) *
                          Noise(Key(options_.seed, static_cast<std::uint64_t>(l), static_cast<std::uint64_t>(s), b));
      // For example, r = 0.5 with whiteCoeff 0.97 and span 3700 gives a signal of about 1907
      // counts and noise within about ±4.4. The glint, r = 1.1 with whiteCoeff 0.975, gives over
      // 4174 counts above dark and is clamped to 4095.
      const float value = std::clamp(dark + signal + noise, 0.0f, static_cast<float>(kMaxCount));
      counts[base + b] = static_cast<std::uint16_t>(std::lround(value));
    }
  }
}

// Holds the whole image at once, each line written at offset l * lineBytes.
std::vector<std::uint8_t> SyntheticScan::Data() const {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(DataBytes()));
  const std::size_t lineBytes = LineBytes();
  for (int l = 0; l < options_.lines; ++l)
    Line(l, std::span<std::uint8_t>(data.data() + static_cast<std::size_t>(l) * lineBytes, lineBytes));
  return data;
}

// Lays out the magic, the version's header, the band table, the white coefficients as raw floats,
// the dark then the white reference as raw 16-bit values, and then the data.
std::vector<std::uint8_t> SyntheticScan::FileBytes() const {
  std::vector<std::uint8_t> file;
  const std::string magic = SifMagic(options_.version);
  file.insert(file.end(), magic.begin(), magic.end());
  const auto head = EncodeSifHeaderForVersion(options_.version, header_);
  file.insert(file.end(), head.begin(), head.end());
  std::vector<std::uint8_t> table(bandTable_.size() * kBandRecordSize);
  EncodeBandTable(bandTable_, table);
  file.insert(file.end(), table.begin(), table.end());
  const auto append = [&file](const void* p, std::size_t bytes) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    file.insert(file.end(), b, b + bytes);
  };
  append(whiteCoeff_.data(), whiteCoeff_.size() * sizeof(float));
  append(darkRef_.data(), darkRef_.size() * 2);
  append(whiteRef_.data(), whiteRef_.size() * 2);
  const auto data = Data();
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// Streams the same content without holding the image. Begin takes everything except the pixel
// data, then one reused line buffer is filled and handed over per line. Commit's result is
// returned whether or not every line was written.
SifWriteError SyntheticScan::Write(const std::filesystem::path& path) const {
  SifWriteError error = SifWriteError::kNone;
  auto writer = SifWriter::Begin(path, header_, bandTable_, whiteCoeff_, darkRef_, whiteRef_, &error, options_.version);
  // When Begin fails, the error it set is returned and no data is written.
  if (!writer) return error;
  std::vector<std::uint8_t> line(LineBytes());
  for (int l = 0; l < options_.lines; ++l) {
    Line(l, line);
    if (!writer->WriteData(line)) break;  // Commit reports what went wrong
  }
  return writer->Commit();
}

}  // namespace orv
