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

// Columns [xBegin, xEnd) of the region, x outer and y inner.
void SumColumns(const SpectralImage& image, const Roi& roi, const RoiEvaluationOptions& options,
                const ColorimetryTables& tables, int xBegin, int xEnd, std::size_t bands, BlockSums& out) {
  const bool lab = image.isLab();
  out.sum.assign(bands, 0.0);
  std::vector<float> spectrum(bands);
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
