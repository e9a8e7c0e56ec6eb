#include "image/roi_statistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

#include "colour/resample.h"
#include "common/number_format.h"
#include "platform/platform.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {
const DisplayModel kNoDisplay{};
}  // namespace

namespace {

// What one block of columns adds up, in evaluation order within the block.
struct BlockSums {
  std::vector<double> sum;
  std::array<double, 3> lab{}, sq{}, lo{}, hi{};
  std::size_t n = 0;
  std::vector<RoiPoint> points;
  std::string error;
};

// Pixels whose L*a*b* are computed together.
constexpr int kLabBlock = 16;

// The 31 point reflectances of up to kLabBlock pixels, point after point, and their L*a*b*.
struct LabBlock {
  alignas(64) float r[kColourPoints][kLabBlock] = {};
  alignas(64) float X[kLabBlock] = {}, Y[kLabBlock] = {}, Z[kLabBlock] = {};
  float L[kLabBlock] = {}, a[kLabBlock] = {}, b[kLabBlock] = {};
  int count = 0;
};

inline float CubeRootOf(float v) { return static_cast<float>(std::cbrt(static_cast<double>(v))); }

// L*, a*, b* of the block's pixels as SampleFromXyz(WeightedSums(...)) gives them: the weighted sums of all
// pixels side by side (each pixel's still from 400 nm up, in single precision, nothing fused), then the
// ratios to the white and their cube roots.
void LabOfBlock(LabBlock& k, const ColourTable& weights, const WhitePoint& white) {
  for (int p = 0; p < kLabBlock; ++p) k.X[p] = k.Y[p] = k.Z[p] = 0.0f;
  for (int i = 0; i < kColourPoints; ++i) {
    const float wx = weights[i][0], wy = weights[i][1], wz = weights[i][2];
    const float* ri = k.r[i];
    for (int p = 0; p < kLabBlock; ++p) {
      k.X[p] += wx * ri[p];
      k.Y[p] += wy * ri[p];
      k.Z[p] += wz * ri[p];
    }
  }
  for (int p = 0; p < k.count; ++p) {
    if (IsAllZeroSample(k.X[p], k.Y[p], k.Z[p])) {
      k.L[p] = k.a[p] = k.b[p] = 0.0f;
      continue;
    }
    const float fx = CubeRootOf(k.X[p] / white.Xn);
    const float fy = CubeRootOf(k.Y[p] / white.Yn);
    const float fz = CubeRootOf(k.Z[p] / white.Zn);
    k.L[p] = 116.0f * fy - 16.0f;
    k.a[p] = 500.0f * (fx - fy);
    k.b[p] = 200.0f * (fy - fz);
  }
}

// Adds one pixel's L*, a*, b* to the block's sums; `counted` pixels were added before.
inline void AddLab(BlockSums& out, std::size_t counted, float L, float a, float b) {
  const std::array<double, 3> v{L, a, b};
  for (int k = 0; k < 3; ++k) {
    out.lab[k] += v[k];
    out.sq[k] += v[k] * v[k];
    if (counted == 0 || v[k] < out.lo[k]) out.lo[k] = v[k];
    if (counted == 0 || v[k] > out.hi[k]) out.hi[k] = v[k];
  }
}

// Columns [xBegin, xEnd) of the region, x outer and y inner.
void SumColumns(const SpectralImage& image, const Roi& roi, const RoiEvaluationOptions& options,
                const ColorimetryTables& tables, int xBegin, int xEnd, std::size_t bands, BlockSums& out) {
  const bool lab = image.isLab();
  out.sum.assign(bands, 0.0);
  std::vector<float> spectrum(bands);
  // An image in memory on a fixed grid of colour points, colour on and no points wanted: L*a*b* a block of
  // pixels at a time, added to the sums in the pixels' order.
  int pointStride = 0;
  if (!lab && image.CountsInMemory() && options.colour && !options.points) {
    const auto& bandTable = image.bandTable();
    const int stride = ColourPointStride(
        ClassifyColourBands(bandTable.front().wavelength, bandTable.back().wavelength, bandTable.size()));
    std::array<float, kColourPoints> probe{};
    if (stride != 0 && ResampleTo31(std::vector<float>(bands, 0.0f), bandTable, probe)) pointStride = stride;
  }
  LabBlock labBlock;
  std::size_t labCounted = 0;
  auto flushLab = [&] {
    if (labBlock.count == 0) return;
    LabOfBlock(labBlock, tables.weights(), tables.whitePoint());
    for (int p = 0; p < labBlock.count; ++p, ++labCounted)
      AddLab(out, labCounted, labBlock.L[p], labBlock.a[p], labBlock.b[p]);
    labBlock.count = 0;
  };
  for (int x = xBegin; x < xEnd; ++x) {
    if (x == 0) continue;  // column 0 never counts
    for (int y = roi.y0; y <= roi.y1; ++y) {
      if (roi.mask[static_cast<std::size_t>(y - roi.y0) * roi.width + (x - roi.x0)] != 1) continue;
      bool overRange = false;
      ColourSample c;
      if (lab) {
        LabTriple t;
        if (!image.ReadLab(x, y, t)) {
          out.error = "Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") could not be read";
          return;
        }
        spectrum[0] = t.L;
        spectrum[1] = t.a;
        spectrum[2] = t.b;
        if (options.colour) c = GetLabValueLab(t, true, tables);
      } else {
        if (!image.ReadSpectrum(x, y, spectrum, overRange)) {
          out.error = "Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") could not be read";
          return;
        }
        if (overRange && !options.edgeIncluded) continue;
        if (pointStride != 0) {
          for (std::size_t b = 0; b < bands; ++b) out.sum[b] += spectrum[b];
          for (int i = 0; i < kColourPoints; ++i)
            labBlock.r[i][labBlock.count] = spectrum[static_cast<std::size_t>(pointStride * i)];
          if (++labBlock.count == kLabBlock) flushLab();
          ++out.n;
          continue;
        }
        if (options.colour) {
          if (options.points) {
            c = GetLabValueS(spectrum, image.bandTable(), true, tables);
          } else {
            // L*, a*, b* as GetLabValueS gives them, without the display colour no statistic needs (its three
            // powers would cost more than the rest of the pixel).
            std::array<float, kColourPoints> r31{};
            c = ResampleTo31(spectrum, image.bandTable(), r31)
                    ? SampleFromXyz(WeightedSums(r31.data(), tables.weights()), tables.whitePoint(), kNoDisplay)
                    : ColourSample{};
          }
        }
      }
      for (std::size_t b = 0; b < bands; ++b) out.sum[b] += spectrum[b];
      if (options.colour) {
        const std::array<double, 3> v{c.L, c.a, c.b};
        for (int k = 0; k < 3; ++k) {
          out.lab[k] += v[k];
          out.sq[k] += v[k] * v[k];
          if (out.n == 0 || v[k] < out.lo[k]) out.lo[k] = v[k];
          if (out.n == 0 || v[k] > out.hi[k]) out.hi[k] = v[k];
        }
        if (options.points) out.points.push_back({c.a, c.b, c.L - 50.0f, c.colour});
      }
      ++out.n;
    }
  }
  flushLab();
}

}  // namespace

bool EvaluateRoi(const SpectralImage& image, const Roi& roi, const RoiEvaluationOptions& options,
                 const ColorimetryTables& tables, RoiStatistics& out, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  out = RoiStatistics{};
  if (!roi.finished() || roi.x0 < 0 || roi.y0 < 0 || roi.x1 >= image.samples() || roi.y1 >= image.lines() ||
      roi.width != roi.x1 - roi.x0 + 1 || roi.height != roi.y1 - roi.y0 + 1 ||
      roi.mask.size() != static_cast<std::size_t>(roi.width) * static_cast<std::size_t>(roi.height))
    return fail("The region does not lie on the image");
  const bool lab = image.isLab();
  if (options.colour && !lab) {
    if (std::string why = CheckColourBands(BandWavelengths(image.bandTable())); !why.empty()) return fail(why);
  }
  const std::size_t bands = lab ? 3 : static_cast<std::size_t>(image.bands());

  // Fixed blocks of columns, each summed on its own and the blocks added in order: the same result whatever
  // the number of threads.
  const int blockCount = (roi.width + kRoiColumnBlock - 1) / kRoiColumnBlock;
  std::vector<BlockSums> blocks(static_cast<std::size_t>(blockCount));
  auto runBlock = [&](int k) {
    const int xBegin = roi.x0 + k * kRoiColumnBlock;
    SumColumns(image, roi, options, tables, xBegin, std::min(roi.x1 + 1, xBegin + kRoiColumnBlock), bands,
               blocks[static_cast<std::size_t>(k)]);
  };
  unsigned threads = options.threads != 0 ? options.threads : std::max(1u, ProcessorCount());
  threads = std::min<unsigned>(threads, static_cast<unsigned>(blockCount));
  if (threads <= 1) {
    for (int k = 0; k < blockCount; ++k) runBlock(k);
  } else {
    std::atomic<int> next{0};
    std::vector<std::jthread> pool;
    try {
      for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
          for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < blockCount;) runBlock(k);
        });
    } catch (const std::system_error&) {
      // Fewer threads than asked: the ones started (or this one) take the rest.
    }
    for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < blockCount;) runBlock(k);
    pool.clear();
  }

  std::vector<double> sum(bands, 0.0);
  std::array<double, 3> sumLab{}, sumSq{}, lo{}, hi{};
  std::size_t n = 0;
  for (BlockSums& b : blocks) {
    if (!b.error.empty()) return fail(b.error);
    if (b.n == 0) continue;
    for (std::size_t i = 0; i < bands; ++i) sum[i] += b.sum[i];
    for (int k = 0; k < 3; ++k) {
      sumLab[k] += b.lab[k];
      sumSq[k] += b.sq[k];
      if (n == 0 || b.lo[k] < lo[k]) lo[k] = b.lo[k];
      if (n == 0 || b.hi[k] > hi[k]) hi[k] = b.hi[k];
    }
    n += b.n;
    out.points.insert(out.points.end(), b.points.begin(), b.points.end());
  }
  out.n = n;
  if (n == 0) return true;
  out.mean.resize(bands);
  for (std::size_t b = 0; b < bands; ++b) out.mean[b] = static_cast<float>(sum[b] / static_cast<double>(n));
  if (options.colour) {
    out.hasColour = true;
    out.colour = lab ? GetLabValueLab(LabTriple{out.mean[0], out.mean[1], out.mean[2]}, true, tables)
                     : GetLabValueS(out.mean, image.bandTable(), true, tables);
    const std::array<double, 3> m{out.colour.L, out.colour.a, out.colour.b};
    for (int k = 0; k < 3; ++k) {
      out.stdDev[k] = std::sqrt(std::fabs(sumSq[k] / static_cast<double>(n) - m[k] * m[k]));
      out.minimum[k] = lo[k];
      out.maximum[k] = hi[k];
    }
  }
  return true;
}

std::string RoiRowName(int counter, std::string_view fileName, const Roi& roi, float mmPerPixelX, float mmPerPixelY) {
  auto mm = [](int pixel, float perPixel) { return FormatFixed(static_cast<float>(pixel) * perPixel, 7, 2); };
  std::string name = "ROI " + std::to_string(counter) + " on ";
  name += fileName;
  name += " x0:" + mm(roi.x0, mmPerPixelX) + " y0:" + mm(roi.y0, mmPerPixelY) + " x1:" + mm(roi.x1, mmPerPixelX) +
          " y1:" + mm(roi.y1, mmPerPixelY);
  return name;
}

std::string RoiMeanText(float value) { return FormatFixed(value, 7, 3); }
std::string RoiLabText(float value) { return FormatFixed(value, 4, 2); }
std::string RoiStdDevText(double value) { return FormatFixed(value, 5, 3); }

}  // namespace orv
