/*
 * Generates a reproducible synthetic scan. The constructor fixes everything that does not depend
 * on the pixel: the header, band table, white coefficients, per-sample dark and white references,
 * per-band polymer absorbance and belt reflectance, and one flake per cell. The later const calls
 * compute pixel values on demand from that state. SceneReflectance blends a flake's
 * Beer-Lambert-style reflectance with the belt by the flake's coverage of the pixel. Line turns
 * reflectances into clamped counts through the references, and Write streams those lines to a SIF
 * writer. Every random value is a hash of the seed and the cell, pixel or band coordinates, so the
 * same options give the same image whatever the call order.
 */
#include "plastic/plastic_sample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {
namespace {

constexpr char kSampleName[] = "Plastics";
constexpr char kSampleComments[] = "Synthetic NIR scan: PP, PE, PET and PS flakes on a belt";
constexpr double kAcquiredAt = 46095.4375;
constexpr float kMmPerPixel = 0.5f;
// Largest count stored; references and line counts are clamped to 0..kMaxCount.
constexpr int kMaxCount = 4095;
constexpr int kJitter = 3;  // flake centres lie within +-3 pixels of their cell's centre

// A 64-bit scrambler: an additive constant, then two xor-shift-and-multiply rounds by odd
// constants, each step invertible, so distinct inputs give distinct, unrelated-looking outputs.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
// The last coordinate is added after the final Mix, so callers pass the key through Mix again
// (Uniform, Noise) rather than using it directly.
std::uint64_t Key(std::uint32_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return Mix(Mix(Mix(seed ^ 0x5EED5EEDull) + a) + b) + c;
}
// Uniform in [0, 1).
double Uniform(std::uint64_t key) { return static_cast<double>(Mix(key) >> 11) * (1.0 / 9007199254740992.0); }
// Triangular in (-1, 1).
float Noise(std::uint64_t key) {
  // Two 24-bit fractions from disjoint bits of one hash; their sum minus 1 is triangular, e.g.
  // 0.25 + 0.5 - 1 = -0.25.
  const std::uint64_t h = Mix(key);
  const float u1 = static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
  const float u2 = static_cast<float>((h >> 24) & 0xFFFFFF) / 16777216.0f;
  return u1 + u2 - 1.0f;
}

struct Band {
  double centre, sigma, absorbance;
};

// Absorbance bands of the polymers (nm, nm, absorbance of a flake of unit thickness).
constexpr Band kPP[] = {{915, 10, 0.07},  {1195, 10, 0.30}, {1215, 10, 0.22}, {1395, 10, 0.30},
                        {1438, 12, 0.18}, {1703, 10, 0.90}, {1730, 12, 0.60}};
constexpr Band kPE[] = {{930, 12, 0.08},  {1150, 15, 0.05}, {1212, 12, 0.35}, {1392, 10, 0.25},
                        {1416, 10, 0.40}, {1728, 12, 1.20}, {1764, 12, 1.00}};
constexpr Band kPET[] = {{1130, 12, 0.12}, {1415, 14, 0.12}, {1550, 25, 0.05}, {1660, 10, 0.70}, {1725, 14, 0.35}};
constexpr Band kPS[] = {{1143, 10, 0.18}, {1214, 12, 0.12}, {1405, 12, 0.20}, {1680, 9, 0.85}, {1720, 12, 0.35}};

// Sums Gaussian bands, each adding absorbance * exp(-d²/2) with d measured in sigmas; at 1703 nm
// the PP band there alone adds its full 0.90, and at 1713 nm (one sigma away) about 0.55.
template <std::size_t N>
double Absorbance(const Band (&bands)[N], double nm) {
  double a = 0.0;
  for (const Band& b : bands) {
    const double d = (nm - b.centre) / b.sigma;
    a += b.absorbance * std::exp(-0.5 * d * d);
  }
  return a;
}

// Indices 0..2 pick PP, PE and PET as in kPlasticPolymerNames; any other value takes the PS table.
double PolymerAbsorbance(int polymer, double nm) {
  switch (polymer) {
    case 0:
      return Absorbance(kPP, nm);
    case 1:
      return Absorbance(kPE, nm);
    case 2:
      return Absorbance(kPET, nm);
    default:
      return Absorbance(kPS, nm);
  }
}

}  // namespace

// Reports the ranges the constructor would otherwise clamp into; 65535 is the limit because lines
// and samples are stored as 16-bit header fields.
std::string PlasticSample::Validate(const PlasticSampleOptions& o) {
  if (o.lines < 1 || o.lines > 65535 || o.samples < 1 || o.samples > 65535)
    return "lines and samples must be 1 to 65535";
  if (o.bands < 5 || o.bands > kMaxBands) return "the bands must be 5 to " + std::to_string(kMaxBands);
  if (!std::isfinite(o.firstNm) || !std::isfinite(o.stepNm) || o.firstNm <= 0.0f || o.stepNm <= 0.0f)
    return "the first wavelength and the step must be positive numbers";
  if (!std::isfinite(o.noise) || o.noise < 0.0f || o.noise > 1000.0f) return "the noise must be 0 to 1000";
  return {};
}

// Repairs the options in place rather than failing, so even invalid options yield a usable sample.
PlasticSample::PlasticSample(const PlasticSampleOptions& options) : options_(options) {
  PlasticSampleOptions& o = options_;
  o.lines = std::clamp(o.lines, 1, 65535);
  o.samples = std::clamp(o.samples, 1, 65535);
  o.bands = std::clamp(o.bands, 5, kMaxBands);
  if (!std::isfinite(o.firstNm) || o.firstNm <= 0.0f) o.firstNm = 900.0f;
  if (!std::isfinite(o.stepNm) || o.stepNm <= 0.0f) o.stepNm = 3.2f;
  if (!std::isfinite(o.noise) || o.noise < 0.0f) o.noise = 1.0f;
  const std::size_t n = static_cast<std::size_t>(o.bands);
  const std::size_t s = static_cast<std::size_t>(o.samples);

  header_.SetName(kSampleName);
  header_.SetComments(kSampleComments);
  header_.acquiredAt = kAcquiredAt;
  // The clamping above keeps these casts within 16 bits.
  header_.lines = static_cast<std::uint16_t>(o.lines);
  header_.samples = static_cast<std::uint16_t>(o.samples);
  header_.widthMm = static_cast<float>(o.samples) * kMmPerPixel;
  header_.lengthMm = static_cast<float>(o.lines) * kMmPerPixel;
  header_.bands = o.bands;
  header_.dataType = SifHeader::kDataCounts;
  header_.onDisk = 0;

  bandTable_.resize(n);
  whiteCoeff_.resize(n);
  absorbance_.resize(kPlasticPolymers * n);
  beltReflectance_.resize(n);
  std::vector<double> sensitivity(n);
  for (std::size_t b = 0; b < n; ++b) {
    // With the defaults the 250 bands run from 900 nm to 900 + 249 * 3.2 = 1696.8 nm.
    const float w = o.firstNm + o.stepNm * static_cast<float>(b);
    bandTable_[b].wavelength = w;
    // Band b is given sensor pixel 8 + 2b, capped at the 16-bit maximum.
    bandTable_[b].pixel = static_cast<std::uint16_t>(std::min<std::size_t>(8 + 2 * b, 65535));
    // Falls linearly by 0.01 over 800 nm: 0.985 at 900 nm, 0.975 at 1700 nm. Line divides by it.
    whiteCoeff_[b] = static_cast<float>(0.985 - 0.01 * (w - 900.0) / 800.0);
    // An InGaAs line sensor: most sensitive around 1400 nm, falling off towards both ends.
    const double u = (w - 1400.0) / 420.0;
    // 1.0 at 1400 nm and never below 0.45; at 1820 nm (u = 1) it is 0.45 + 0.55 * 0.607 ≈ 0.78.
    sensitivity[b] = 0.45 + 0.55 * std::exp(-0.5 * u * u);
    // Precomputed per polymer and band (index p * n + b), so SceneReflectance only looks the value
    // up.
    for (int p = 0; p < kPlasticPolymers; ++p)
      absorbance_[static_cast<std::size_t>(p) * n + b] = static_cast<float>(PolymerAbsorbance(p, w));
    // Carbon-black rubber: dark and nearly flat.
    beltReflectance_[b] = static_cast<float>(0.028 + 0.004 * (w - 900.0) / 800.0);
  }

  // One value per sample and band (index i * n + b), shared by every line.
  darkRef_.resize(s * n);
  whiteRef_.resize(s * n);
  for (std::size_t i = 0; i < s; ++i) {
    // u is the sample centre as a fraction of the width, so the lamp term is 1.0 at u = 0.5 and
    // about 0.95 at the edges.
    const double u = (static_cast<double>(i) + 0.5) / static_cast<double>(s);
    const double lamp = 1.0 - 0.05 * (2.0 * u - 1.0) * (2.0 * u - 1.0);
    for (std::size_t b = 0; b < n; ++b) {
      // Dark is about 180 ± 6 plus up to 1.5 counts of noise. White adds 3750 * sensitivity *
      // lamp, so a centre sample at 1400 nm reads near 178 + 3750 = 3928, under kMaxCount.
      const double dark = 180.0 + 6.0 * std::sin(6.2831853 * u + 0.3) + 1.5 * Noise(Key(o.seed, 0xDA, i, b));
      const double white = dark + 3750.0 * sensitivity[b] * lamp + 4.0 * Noise(Key(o.seed, 0x77, i, b));
      darkRef_[i * n + b] = static_cast<std::uint16_t>(std::lround(std::clamp(dark, 0.0, double{kMaxCount})));
      whiteRef_[i * n + b] = static_cast<std::uint16_t>(std::lround(std::clamp(white, 0.0, double{kMaxCount})));
    }
  }

  // Only whole cells are counted, with at least 1 each way; with 320 x 240 pixels there are 8
  // columns and 6 rows. Pixels past the last whole cell are clamped onto it later.
  columns_ = std::max(1, o.samples / kCell);
  rows_ = std::max(1, o.lines / kCell);
  flakes_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      Flake& f = flakes_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)];
      // Each draw hashes the cell (r * 65536 + c), a fixed tag and a draw number 0..9, so a
      // flake's properties depend on no other cell.
      const auto u = [&](int what) { return Uniform(Key(o.seed, static_cast<std::uint64_t>(r) * 65536 + c, 0xF1A, what)); };
      // Rows 0 and 1 cycle through the polymers, row 1 shifted by two, which gives
      // ReferenceRegions every class when there are at least 4 columns. Later rows leave a cell
      // empty with probability 0.1 and otherwise pick a polymer uniformly.
      if (r == 0)
        f.polymer = c % kPlasticPolymers;
      else if (r == 1)
        f.polymer = (c + 2) % kPlasticPolymers;
      else
        f.polymer = u(0) < 0.1 ? kPlasticBelt : static_cast<int>(u(1) * kPlasticPolymers) % kPlasticPolymers;
      // floor(u * 7) - 3 is an integer offset -3..3; u = 0.5 gives floor(3.5) - 3 = 0.
      f.cx = c * kCell + kCell / 2 + std::floor(u(2) * (2 * kJitter + 1)) - kJitter;
      f.cy = r * kCell + kCell / 2 + std::floor(u(3) * (2 * kJitter + 1)) - kJitter;
      // Radius 14..18, thickness 0.6..1.5, level 0.45..0.85 and slope -0.12..0.12.
      f.radius = 14.0 + 4.0 * u(4);
      f.phase2 = 2.0 * std::numbers::pi * u(5);
      f.phase3 = 2.0 * std::numbers::pi * u(6);
      f.thickness = 0.6 + 0.9 * u(7);
      f.level = 0.45 + 0.4 * u(8);
      f.slope = -0.12 + 0.24 * u(9);
    }
  }
}

// flakes_ is row-major: row * columns_ + column.
const PlasticSample::Flake& PlasticSample::FlakeOfCell(int column, int row) const {
  return flakes_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
}

int PlasticSample::CellPolymer(int column, int row) const {
  // Cells outside the grid read as belt instead of indexing past flakes_.
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return kPlasticBelt;
  return FlakeOfCell(column, row).polymer;
}

// Share of the pixel centred at (x, y) that the flake covers: a soft edge one pixel wide.
double PlasticSample::Coverage(const Flake& f, double x, double y) const {
  // An empty cell covers nothing, so the pixel is pure belt.
  if (f.polymer == kPlasticBelt) return 0.0;
  const double dx = x - f.cx, dy = y - f.cy;
  const double d = std::sqrt(dx * dx + dy * dy);
  const double theta = std::atan2(dy, dx);
  // The outline swings by up to 13 % twice and 7 % three times around the flake. r - d + 0.5,
  // clamped, is 1 well inside, 0 well outside and 0.5 at d = r, a linear ramp across one pixel.
  const double r = f.radius * (1.0 + 0.13 * std::sin(2.0 * theta + f.phase2) + 0.07 * std::sin(3.0 * theta + f.phase3));
  return std::clamp(r - d + 0.5, 0.0, 1.0);
}

int PlasticSample::MaterialAt(int s, int l) const {
  // Only the flake of the pixel's own cell is tested. Coverage of at least 0.5 means d ≤ r, so the
  // polymer is returned exactly when the pixel centre lies on or inside the outline.
  const int c = std::min(s / kCell, columns_ - 1), r = std::min(l / kCell, rows_ - 1);
  const Flake& f = FlakeOfCell(c, r);
  return Coverage(f, s, l) >= 0.5 ? f.polymer : kPlasticBelt;
}

float PlasticSample::SceneReflectance(int s, int l, int b) const {
  const std::size_t n = static_cast<std::size_t>(options_.bands);
  const int c = std::min(s / kCell, columns_ - 1), r = std::min(l / kCell, rows_ - 1);
  const Flake& f = FlakeOfCell(c, r);
  // The belt's weave: a faint texture.
  const double belt = beltReflectance_[static_cast<std::size_t>(b)] *
                      (1.0 + 0.12 * Noise(Key(options_.seed, static_cast<std::uint64_t>(l), static_cast<std::uint64_t>(s), 0xBE17)));
  const double cover = Coverage(f, s, l);
  if (cover <= 0.0) return static_cast<float>(belt);
  const double nm = bandTable_[static_cast<std::size_t>(b)].wavelength;
  // Thickness varies a little across a flake.
  const double local = f.thickness * (1.0 + 0.06 * std::sin(0.31 * s + 0.17 * l + f.phase2));
  // The baseline is level at 1300 nm and changes by slope per 400 nm; level 0.6 with slope 0.1
  // gives 0.66 at 1700 nm.
  const double baseline = f.level * (1.0 + f.slope * (nm - 1300.0) / 400.0);
  const double a = absorbance_[static_cast<std::size_t>(f.polymer) * n + static_cast<std::size_t>(b)];
  // With a = 0.9 and thickness 1 the flake keeps 10^-0.9 ≈ 12.6 % of its baseline.
  const double flake = baseline * std::pow(10.0, -local * a);
  // Edge pixels mix flake and belt linearly by coverage.
  return static_cast<float>(cover * flake + (1.0 - cover) * belt);
}

// rows_ and columns_ are at least 1 even for an image smaller than a cell, so the explicit size
// checks are what keep the squares inside the image. Each 7 x 7 square is centred on the nominal
// cell centre. Its corners lie at most 3√2 + 3√2 ≈ 8.5 pixels from the flake centre, and the
// smallest outline radius is 14 * 0.8 = 11.2, so the squares have full coverage.
std::vector<TrainingRegion> PlasticSample::ReferenceRegions() const {
  std::vector<TrainingRegion> regions;
  for (int r = 0; r < std::min(rows_, 2); ++r) {
    if ((r + 1) * kCell > options_.lines) break;
    for (int c = 0; c < columns_ && (c + 1) * kCell <= options_.samples; ++c) {
      const int cx = c * kCell + kCell / 2, cy = r * kCell + kCell / 2;
      regions.push_back({std::string(kPlasticPolymerNames[FlakeOfCell(c, r).polymer]), cx - kReferenceHalf,
                         cy - kReferenceHalf, cx + kReferenceHalf, cy + kReferenceHalf});
    }
  }
  return regions;
}

// Inverts a reflectance calibration: dark + r / whiteCoeff * (white - dark), plus noise. The noise
// grows with signal, up to about 7 counts at a 3700-count signal at noise 1. The output span must
// hold samples * bands values, laid out as s * bands + b.
void PlasticSample::Line(int l, std::span<std::uint16_t> counts) const {
  const std::size_t n = static_cast<std::size_t>(options_.bands);
  for (int s = 0; s < options_.samples; ++s) {
    const std::size_t base = static_cast<std::size_t>(s) * n;
    for (std::size_t b = 0; b < n; ++b) {
      const float dark = darkRef_[base + b];
      const float span = static_cast<float>(whiteRef_[base + b]) - dark;
      const float r = SceneReflectance(s, l, static_cast<int>(b));
      const float signal = r / whiteCoeff_[b] * span;
      const float noise = options_.noise * (1.5f + 0.0015f * signal) *
                          Noise(Key(options_.seed, static_cast<std::uint64_t>(l), static_cast<std::uint64_t>(s), b));
      counts[base + b] =
          static_cast<std::uint16_t>(std::lround(std::clamp(dark + signal + noise, 0.0f, static_cast<float>(kMaxCount))));
    }
  }
}

// One reused line buffer means only one line of counts is held at a time; a failed WriteCounts
// stops the loop early.
SifWriteError PlasticSample::Write(const std::filesystem::path& path) const {
  SifWriteError error = SifWriteError::kNone;
  auto writer = SifWriter::Begin(path, header_, bandTable_, whiteCoeff_, darkRef_, whiteRef_, &error);
  if (!writer) return error;
  std::vector<std::uint16_t> line(static_cast<std::size_t>(options_.samples) * static_cast<std::size_t>(options_.bands));
  for (int l = 0; l < options_.lines; ++l) {
    Line(l, line);
    if (!writer->WriteCounts(line)) break;  // Commit reports what went wrong
  }
  return writer->Commit();
}

}  // namespace orv
