#include "colour/reconstruction_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "colour/rgb_buffer.h"
#include "common/number_format.h"
#include "sif/reflectance.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

constexpr std::size_t kPrefetchPixels = 48;

// Mode 1 channel: full scale above a reflectance of 1, else the reflectance times 255 truncated.
inline std::uint8_t BandByte(float r) {
  if (r > 1.0f) return 255;
  const float v = r * 255.0f;
  return v > 0.0f ? static_cast<std::uint8_t>(v) : 0;  // a negative coefficient or one that is not a number
}

inline void PutColour(std::uint8_t* p, const DisplayColour& c) {
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

// Vector kernels: one version for processors with AVX2 and one for any x86-64, chosen when the program loads.
// Both give the same bits: the operations are the same IEEE single- and double-precision ones, only more of
// them at a time (and nothing is fused).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORV_VECTOR_CLONES
#endif

// The 31 point counts of each pixel of a block, point after point.
template <int Stride>
__attribute__((always_inline)) inline void GatherPointCounts(const std::uint16_t* counts, std::size_t bands, int pixels,
                                                             std::uint16_t (*out)[kColourBlock]) {
  for (int p = 0; p < pixels; ++p) {
    const std::uint16_t* px = counts + static_cast<std::size_t>(p) * bands;
    // The point bands are the first part of each pixel only, which the processor's own prefetching does not
    // see coming far enough ahead: ask for them a few blocks early (a prefetch never faults, even past the
    // end of the line).
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(px) + kPrefetchPixels * bands * sizeof(*px);
    __builtin_prefetch(reinterpret_cast<const void*>(ahead));
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + Stride * sizeof(*px) * (kColourPoints - 1)));
    for (int i = 0; i < kColourPoints; ++i) out[i][p] = px[Stride * i];
  }
}

// The reflectances of the 31 point bands of a block: the counts gathered point after point, then the
// reflectance rule on whole rows of the block.
ORV_VECTOR_CLONES
void PointReflectances(const std::uint16_t* counts, std::size_t bands, int stride, int pixels,
                       const std::uint16_t* dark, const std::uint16_t* white, std::size_t row, const float* coeff,
                       std::uint16_t (*gathered)[kColourBlock], float (*r)[kColourBlock]) {
  if (stride == 2)
    GatherPointCounts<2>(counts, bands, pixels, gathered);
  else
    GatherPointCounts<1>(counts, bands, pixels, gathered);
  for (int i = 0; i < kColourPoints; ++i) {
    const std::uint16_t* d = dark + static_cast<std::size_t>(i) * row;
    const std::uint16_t* w = white + static_cast<std::size_t>(i) * row;
    const float c = coeff[i];
    for (int p = 0; p < kColourBlock; ++p) r[i][p] = Reflectance(gathered[i][p], d[p], w[p], c);
  }
}

// Weighted sums, each pixel's from 400 nm up, all pixels of the block side by side.
ORV_VECTOR_CLONES
void BlockSums(const float (*r)[kColourBlock], const ColourTable& weights, float* X, float* Y, float* Z) {
  for (int p = 0; p < kColourBlock; ++p) X[p] = Y[p] = Z[p] = 0.0f;
  for (int i = 0; i < kColourPoints; ++i) {
    const float wx = weights[i][0], wy = weights[i][1], wz = weights[i][2];
    const float* ri = r[i];
    for (int p = 0; p < kColourBlock; ++p) {
      X[p] += wx * ri[p];
      Y[p] += wy * ri[p];
      Z[p] += wz * ri[p];
    }
  }
}

ORV_VECTOR_CLONES
void BlockLinearValues(const DisplayModel& model, const float* X, const float* Y, const float* Z,
                       double (*linear)[kColourBlock]) {
  for (int c = 0; c < 3; ++c)
    for (int p = 0; p < kColourBlock; ++p) linear[c][p] = DisplayLinearValue(model, c, X[p], Y[p], Z[p]);
}

// The display colours of a block from its sums; the all-zero sample (black) where a sum is exactly 0 or the
// spectrum was refused.
void EncodeBlock(const LinePlan& plan, LineScratch& sc, int pixels, std::uint8_t* out) {
  const DisplayEncoder& encoder = plan.encoder;
  if (!encoder.usable()) {
    std::memset(out, 0, static_cast<std::size_t>(pixels) * 3);
    return;
  }
  BlockLinearValues(encoder.model(), sc.X, sc.Y, sc.Z, sc.linear);
  for (int p = 0; p < pixels; ++p, out += 3) {
    if (!sc.valid[p] || IsAllZeroSample(sc.X[p], sc.Y[p], sc.Z[p])) {
      out[0] = out[1] = out[2] = 0;
    } else {
      // All three first: a byte store could alias anything, and the lookups would be reloaded after each.
      const std::uint8_t blue = encoder.ChannelByte(2, sc.linear[2][p]);
      const std::uint8_t green = encoder.ChannelByte(1, sc.linear[1][p]);
      const std::uint8_t red = encoder.ChannelByte(0, sc.linear[0][p]);
      out[0] = blue;
      out[1] = green;
      out[2] = red;
    }
  }
}

}  // namespace

std::unique_ptr<LinePlan> MakeLinePlan(const SpectralImage& image, const ColorimetryTables& tables,
                                       const ReconstructionSettings& settings, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<LinePlan> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  auto plan = std::make_unique<LinePlan>(image, tables.display());
  plan->samples = image.samples();
  plan->bands = image.bands();
  plan->lab = image.isLab();
  plan->mode = settings.mode;
  plan->channelBands = settings.bands;
  plan->weights = tables.weights();
  plan->white = tables.whitePoint();
  if (!plan->lab) {
    if (settings.mode == ColourMode::kWavelengthRgb) {
      for (int b : {settings.bands.blue, settings.bands.green, settings.bands.red})
        if (b < 0 || b >= plan->bands) return fail(FormatWithInts(kBandOutOfRangeFormat, {b, plan->bands}));
    } else {
      std::string why;
      plan->grid = ColourGrid::Make(BandWavelengths(image.bandTable()), &why);
      if (!plan->grid) return fail(why);
      plan->reflectanceBands = plan->grid->neededBands();
      plan->pointStride = ColourPointStride(plan->grid->gridCase());
      if (plan->pointStride != 0) {
        const std::array<int, kColourPoints>& bands = plan->grid->pointBands();
        const std::size_t S = static_cast<std::size_t>(plan->samples);
        plan->pointRow = (S + kColourBlock - 1) / kColourBlock * kColourBlock;
        try {
          plan->pointDark.assign(plan->pointRow * kColourPoints, 0);
          plan->pointWhite.assign(plan->pointRow * kColourPoints, 0);
        } catch (const std::bad_alloc&) {
          return fail(std::string(kNotEnoughSystemMemoryMessage));
        }
        const std::span<const std::uint16_t> dark = image.darkRef(), white = image.whiteRef();
        for (int i = 0; i < kColourPoints; ++i) {
          const std::size_t b = static_cast<std::size_t>(bands[i]);
          plan->pointCoeff[i] = image.whiteCoeff()[b];
          for (std::size_t s = 0; s < S; ++s) {
            plan->pointDark[i * plan->pointRow + s] = dark[s * plan->bands + b];
            plan->pointWhite[i * plan->pointRow + s] = white[s * plan->bands + b];
          }
        }
      }
      for (float c : image.whiteCoeff())
        if (!std::isfinite(c) || std::fabs(c) > 1e30f) plan->checkAllBands = true;
      if (plan->checkAllBands && plan->pointStride == 0) {
        // The library refuses a spectrum with a value that is not finite anywhere: look at every band.
        plan->reflectanceBands.resize(static_cast<std::size_t>(plan->bands));
        for (int b = 0; b < plan->bands; ++b) plan->reflectanceBands[b] = b;
      }
    }
  }
  return plan;
}

std::unique_ptr<LineScratch> MakeLineScratch(const LinePlan& plan) {
  auto s = std::make_unique<LineScratch>();
  if (plan.grid && plan.grid->gridCase() == ColourGridCase::kSpline) {
    s->spectrum.assign(static_cast<std::size_t>(plan.bands), 0.0f);
    s->spline = plan.grid->MakeScratch();
  }
  return s;
}

// Reflectance of the bands the colour needs, the 31 colour points, the weighted sums, the display colour.
void SpectralRow(const LinePlan& plan, const std::uint16_t* counts, std::uint8_t* row, LineScratch& sc) {
  const int S = plan.samples;
  const std::size_t N = static_cast<std::size_t>(plan.bands);
  for (int s0 = 0; s0 < S; s0 += kColourBlock) {
    const int nb = std::min(kColourBlock, S - s0);
    const std::uint16_t* blockCounts = counts + static_cast<std::size_t>(s0) * N;
    if (plan.pointStride != 0) {
      PointReflectances(blockCounts, N, plan.pointStride, nb, plan.pointDark.data() + s0, plan.pointWhite.data() + s0,
                        plan.pointRow, plan.pointCoeff.data(), sc.counts31, sc.r);
      for (int p = 0; p < nb; ++p) sc.valid[p] = true;
    } else {
      const std::uint16_t* dark = plan.image.darkRef().data() + static_cast<std::size_t>(s0) * N;
      const std::uint16_t* white = plan.image.whiteRef().data() + static_cast<std::size_t>(s0) * N;
      const float* coeff = plan.image.whiteCoeff().data();
      float r31[kColourPoints];
      for (int p = 0; p < nb; ++p) {
        const std::size_t k = static_cast<std::size_t>(p) * N;
        bool finite = true;
        for (int b : plan.reflectanceBands) {
          const float v = Reflectance(blockCounts[k + b], dark[k + b], white[k + b], coeff[b]);
          sc.spectrum[b] = v;
          if (plan.checkAllBands && !std::isfinite(v)) finite = false;
        }
        // A spectrum the spline refuses gives the all-zero sample, as for a single pixel.
        sc.valid[p] = finite && plan.grid->Resample(sc.spectrum.data(), r31, sc.spline);
        for (int i = 0; i < kColourPoints; ++i) sc.r[i][p] = sc.valid[p] ? r31[i] : 0.0f;
      }
    }
    BlockSums(sc.r, plan.weights, sc.X, sc.Y, sc.Z);
    EncodeBlock(plan, sc, nb, row + static_cast<std::size_t>(s0) * 3);
  }
}

// Three bands straight into the channels.
void BandRow(const LinePlan& plan, const std::uint16_t* counts, std::uint8_t* row) {
  const std::size_t N = static_cast<std::size_t>(plan.bands);
  const std::uint16_t* dark = plan.image.darkRef().data();
  const std::uint16_t* white = plan.image.whiteRef().data();
  const float* coeff = plan.image.whiteCoeff().data();
  const std::size_t bands[3] = {static_cast<std::size_t>(plan.channelBands.blue),
                                static_cast<std::size_t>(plan.channelBands.green),
                                static_cast<std::size_t>(plan.channelBands.red)};
  for (int s = 0; s < plan.samples; ++s) {
    const std::size_t k = static_cast<std::size_t>(s) * N;
    for (int c = 0; c < 3; ++c) {
      const std::size_t b = k + bands[c];
      row[static_cast<std::size_t>(s) * 3 + c] = BandByte(Reflectance(counts[b], dark[b], white[b], coeff[bands[c]]));
    }
  }
}

// An L*a*b* line: the stored values through the inverse transform to the display, as GetLabValueLab.
void LabRow(const LinePlan& plan, const LabTriple* pixels, std::uint8_t* row) {
  for (int s = 0; s < plan.samples; ++s) {
    const LabTriple& px = pixels[s];
    const Xyz xyz = LabToXyz(px.L, px.a, px.b, plan.white);
    std::uint8_t* out = row + static_cast<std::size_t>(s) * 3;
    if (IsAllZeroSample(xyz.X, xyz.Y, xyz.Z)) {
      out[0] = out[1] = out[2] = 0;
    } else {
      PutColour(out, plan.encoder.Encode(xyz.X, xyz.Y, xyz.Z));
    }
  }
}

}  // namespace orv
