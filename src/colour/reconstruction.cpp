#include "colour/reconstruction.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "colour/resample.h"
#include "common/rounding.h"
#include "platform/platform.h"
#include "sif/reflectance.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

// Pixels converted together: long enough for the weighted sums to run across pixels in vector registers
// (each pixel's sums still add up from 400 nm in order), short enough to stay in the first-level cache.
constexpr int kBlock = 16;
constexpr std::size_t kPrefetchPixels = 48;
// More workers than this are never useful and would only cost memory.
constexpr unsigned kMaxWorkers = 256;

std::string FormatWithInt(std::string_view format, std::initializer_list<int> values) {
  std::string out;
  auto it = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && it != values.end()) {
      out += std::to_string(*it++);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Below normal, so that the interface stays responsive: one step of niceness for this thread alone (on Linux
// each thread has its own).
void LowerThreadPriority() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0 && current < 19) ::setpriority(PRIO_PROCESS, tid, current + 1);
}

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

}  // namespace

ColourMode ColourModeFromStored(std::int16_t colourMode) {
  return (static_cast<std::uint16_t>(colourMode) & 0xFFu) == 1 ? ColourMode::kWavelengthRgb : ColourMode::kLab;
}

BandChoice InitialBandChoice(std::int16_t colourMode, const BandChoice& stored, bool plasticAnalysis,
                             const TPixelForReflect& bandTable) {
  if (ColourModeFromStored(colourMode) == ColourMode::kWavelengthRgb || stored.blue != 0 || stored.green != 0 ||
      stored.red != 0)
    return stored;
  const int n = static_cast<int>(bandTable.size());
  BandChoice choice;
  if (plasticAnalysis) {
    auto nearest = [&](float nm) {
      float best = 1000.0f;
      int index = 0;
      for (int b = 0; b < n; ++b) {
        const float d = std::fabs(bandTable[b].wavelength - nm);
        if (d < best) {
          best = d;
          index = b;
        }
      }
      return index;
    };
    choice.red = nearest(1629.0f);
    choice.green = nearest(1405.0f);
    choice.blue = nearest(1209.0f);
    return choice;
  }
  auto fraction = [&](double f) {
    const auto index = static_cast<int>(RoundHalfEven(static_cast<double>(n) * f));
    return std::clamp(index, 0, std::max(0, n - 1));
  };
  choice.red = fraction(7.0 / 8.0);
  choice.green = fraction(1.0 / 2.0);
  choice.blue = fraction(1.0 / 8.0);
  return choice;
}

// ---------------------------------------------------------------------------------------------------------
// Display encoder

DisplayEncoder::DisplayEncoder(const DisplayModel& model) : model_(model), usable_(model.Usable()) {
  if (!usable_) return;
  for (int c = 0; c < 3; ++c) {
    Channel& ch = channels_[c];
    const double exponent = model.invGamma[c];
    // Only a positive gain makes the byte grow with the value.
    ch.fast = model.gain[c] > 0.0f && exponent >= kMinFastExponent && exponent <= kMaxFastExponent;
    if (!ch.fast) continue;
    ch.base = Direct(c, 0.0);
    const int top = Direct(c, 1.0);
    const std::uint64_t zero = std::bit_cast<std::uint64_t>(0.0), one = std::bit_cast<std::uint64_t>(1.0);
    for (int k = ch.base + 1; k <= top; ++k) {
      // The step lies near the inverse of the curve at level k. Bracket it from there, widening the bracket in
      // units of the last place, then bisect over the bit patterns of the doubles in [0, 1] (ordered like the
      // values): a few dozen evaluations instead of sixty-odd for a blind search.
      const double level = static_cast<double>(k) * model.gain[c] / 255.0 + model.offset[c];
      const double guess = level <= 0.0 ? 0.0 : std::min(1.0, std::pow(level, 1.0 / exponent));
      std::uint64_t lo = std::bit_cast<std::uint64_t>(guess), hi = lo;
      // The byte at 0 is below k and the byte at 1 is k or more, so both searches end.
      for (std::uint64_t width = 1; lo > zero && Direct(c, std::bit_cast<double>(lo)) >= k; width *= 2)
        lo = lo - zero > width ? lo - width : zero;
      for (std::uint64_t width = 1; hi < one && Direct(c, std::bit_cast<double>(hi)) < k; width *= 2)
        hi = one - hi > width ? hi + width : one;
      while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (Direct(c, std::bit_cast<double>(mid)) >= k)
          hi = mid;
        else
          lo = mid;
      }
      ch.steps.push_back(std::bit_cast<double>(hi));
    }
    // One sweep over the cells and the steps together (both ascend).
    const std::size_t m = ch.steps.size();
    std::size_t below = 0, near = 0;
    for (int cell = 0; cell <= kCells; ++cell) {
      const double lo = static_cast<double>(cell) / kCells;
      const double hi = cell == kCells ? 1.0 : static_cast<double>(cell + 1) / kCells;
      while (below < m && ch.steps[below] <= lo) ++below;
      while (near < m && ch.steps[near] < lo * (1.0 - 2.0 * kStepMargin)) ++near;
      // No step in the cell, nor within twice the margin of its edges: every value of it has the same byte.
      const bool whole = near == m || ch.steps[near] > hi * (1.0 + 2.0 * kStepMargin);
      ch.cells[cell] =
          whole ? static_cast<std::uint16_t>(kWholeCell | (ch.base + below)) : static_cast<std::uint16_t>(below);
    }
  }
}

std::uint8_t DisplayEncoder::Direct(int c, double v) const { return DisplayChannelByte(model_, c, v); }

DisplayColour DisplayEncoder::Encode(float X, float Y, float Z) const {
  if (!usable_) return {};
  std::uint8_t bytes[3];
  for (int c = 0; c < 3; ++c) bytes[c] = ChannelByte(c, DisplayLinearValue(model_, c, X, Y, Z));
  return {bytes[2], bytes[1], bytes[0]};
}

// ---------------------------------------------------------------------------------------------------------
// The job the workers share

struct Reconstruction::Job {
  Job(const SpectralImage& im, const DisplayModel& display, RgbBuffer& out)
      : image(im), encoder(display), buffer(out) {}

  const SpectralImage& image;
  DisplayEncoder encoder;
  RgbBuffer& buffer;
  ReconstructionSettings settings;
  ProgressSink* sink = nullptr;

  int samples = 0;
  int lines = 0;
  int bands = 0;
  bool lab = false;
  ColourMode mode = ColourMode::kLab;
  const std::uint16_t* countsInMemory = nullptr;
  const LabTriple* labInMemory = nullptr;

  // Mode kLab on counts: the way onto the colour grid, the bands whose reflectance is computed, and whether
  // every band must be looked at for values that are not finite (only possible with white coefficients that
  // are not finite or so large that a reflectance overflows).
  std::optional<ColourGrid> grid;
  std::vector<int> reflectanceBands;
  bool checkAllBands = false;
  ColourTable weights{};
  WhitePoint white;
  // Fixed grids (31, 61 or 121 bands, point i at band pointStride * i): the dark and white references of the
  // 31 point bands laid out point after point, each row padded to whole blocks, and the points' coefficients,
  // so that a block of pixels reads them in order.
  int pointStride = 0;
  std::size_t pointRow = 0;
  std::vector<std::uint16_t> pointDark, pointWhite;
  std::array<float, kColourPoints> pointCoeff{};

  // Shared, under `lock`: the next line, and for a file-backed image its reads.
  std::mutex lock;
  int nextLine = 0;
  std::string failure;
  int running = 0;        // workers still in their loop
  bool allEnded = false;  // the last has ended and the finish callback has returned
  std::condition_variable endedSignal;
  std::chrono::steady_clock::time_point started, ended;

  std::atomic<bool> stop{false};
  std::atomic<int> linesDone{0};
};

namespace {

using Job = Reconstruction::Job;

struct Scratch {
  std::vector<std::uint16_t> counts;  // one line of a file-backed counts image
  std::vector<LabTriple> labs;        // one line of a file-backed L*a*b* image
  std::vector<std::uint8_t> row;      // one RGB row of a disk-mode buffer
  std::vector<float> spectrum;        // one pixel's reflectances (spline case), indexed by band
  ColourGrid::Scratch spline;
  alignas(64) std::uint16_t counts31[kColourPoints][kBlock] = {};
  alignas(64) float r[kColourPoints][kBlock] = {};
  alignas(64) float X[kBlock] = {}, Y[kBlock] = {}, Z[kBlock] = {};
  alignas(64) double linear[3][kBlock] = {};
  bool valid[kBlock] = {};
};

std::unique_ptr<Scratch> MakeScratch(const Job& job) {
  auto s = std::make_unique<Scratch>();
  if (!job.countsInMemory && !job.labInMemory) {
    if (job.lab)
      s->labs.resize(static_cast<std::size_t>(job.samples));
    else
      s->counts.resize(static_cast<std::size_t>(job.samples) * static_cast<std::size_t>(job.bands));
  }
  if (job.buffer.onDisk()) s->row.resize(job.buffer.rowBytes());
  if (job.grid && job.grid->gridCase() == ColourGridCase::kSpline) {
    s->spectrum.assign(static_cast<std::size_t>(job.bands), 0.0f);
    s->spline = job.grid->MakeScratch();
  }
  return s;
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
                                                             std::uint16_t (*out)[kBlock]) {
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
                       std::uint16_t (*gathered)[kBlock], float (*r)[kBlock]) {
  if (stride == 2)
    GatherPointCounts<2>(counts, bands, pixels, gathered);
  else
    GatherPointCounts<1>(counts, bands, pixels, gathered);
  for (int i = 0; i < kColourPoints; ++i) {
    const std::uint16_t* d = dark + static_cast<std::size_t>(i) * row;
    const std::uint16_t* w = white + static_cast<std::size_t>(i) * row;
    const float c = coeff[i];
    for (int p = 0; p < kBlock; ++p) r[i][p] = Reflectance(gathered[i][p], d[p], w[p], c);
  }
}

// Weighted sums, each pixel's from 400 nm up, all pixels of the block side by side.
ORV_VECTOR_CLONES
void BlockSums(const float (*r)[kBlock], const ColourTable& weights, float* X, float* Y, float* Z) {
  for (int p = 0; p < kBlock; ++p) X[p] = Y[p] = Z[p] = 0.0f;
  for (int i = 0; i < kColourPoints; ++i) {
    const float wx = weights[i][0], wy = weights[i][1], wz = weights[i][2];
    const float* ri = r[i];
    for (int p = 0; p < kBlock; ++p) {
      X[p] += wx * ri[p];
      Y[p] += wy * ri[p];
      Z[p] += wz * ri[p];
    }
  }
}

ORV_VECTOR_CLONES
void BlockLinearValues(const DisplayModel& model, const float* X, const float* Y, const float* Z,
                       double (*linear)[kBlock]) {
  for (int c = 0; c < 3; ++c)
    for (int p = 0; p < kBlock; ++p) linear[c][p] = DisplayLinearValue(model, c, X[p], Y[p], Z[p]);
}

// The display colours of a block from its sums; the all-zero sample (black) where a sum is exactly 0 or the
// spectrum was refused.
void EncodeBlock(const Job& job, Scratch& sc, int pixels, std::uint8_t* out) {
  const DisplayEncoder& encoder = job.encoder;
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

// The colour of every pixel of a counts line through L*a*b*: reflectance of the bands the colour needs, the
// 31 colour points, the weighted sums, the display colour. The same values as GetLabValueS on the pixel's
// spectrum, computed a block of pixels at a time.
void SpectralRow(const Job& job, const std::uint16_t* counts, std::uint8_t* row, Scratch& sc) {
  const int S = job.samples;
  const std::size_t N = static_cast<std::size_t>(job.bands);
  for (int s0 = 0; s0 < S; s0 += kBlock) {
    const int nb = std::min(kBlock, S - s0);
    const std::uint16_t* blockCounts = counts + static_cast<std::size_t>(s0) * N;
    if (job.pointStride != 0) {
      PointReflectances(blockCounts, N, job.pointStride, nb, job.pointDark.data() + s0, job.pointWhite.data() + s0,
                        job.pointRow, job.pointCoeff.data(), sc.counts31, sc.r);
      for (int p = 0; p < nb; ++p) sc.valid[p] = true;
    } else {
      const std::uint16_t* dark = job.image.darkRef().data() + static_cast<std::size_t>(s0) * N;
      const std::uint16_t* white = job.image.whiteRef().data() + static_cast<std::size_t>(s0) * N;
      const float* coeff = job.image.whiteCoeff().data();
      float r31[kColourPoints];
      for (int p = 0; p < nb; ++p) {
        const std::size_t k = static_cast<std::size_t>(p) * N;
        bool finite = true;
        for (int b : job.reflectanceBands) {
          const float v = Reflectance(blockCounts[k + b], dark[k + b], white[k + b], coeff[b]);
          sc.spectrum[b] = v;
          if (job.checkAllBands && !std::isfinite(v)) finite = false;
        }
        // A spectrum the spline refuses gives the all-zero sample, as for a single pixel.
        sc.valid[p] = finite && job.grid->Resample(sc.spectrum.data(), r31, sc.spline);
        for (int i = 0; i < kColourPoints; ++i) sc.r[i][p] = sc.valid[p] ? r31[i] : 0.0f;
      }
    }
    BlockSums(sc.r, job.weights, sc.X, sc.Y, sc.Z);
    EncodeBlock(job, sc, nb, row + static_cast<std::size_t>(s0) * 3);
  }
}

// Three bands straight into the channels.
void BandRow(const Job& job, const std::uint16_t* counts, std::uint8_t* row) {
  const std::size_t N = static_cast<std::size_t>(job.bands);
  const std::uint16_t* dark = job.image.darkRef().data();
  const std::uint16_t* white = job.image.whiteRef().data();
  const float* coeff = job.image.whiteCoeff().data();
  const std::size_t bands[3] = {static_cast<std::size_t>(job.settings.bands.blue),
                                static_cast<std::size_t>(job.settings.bands.green),
                                static_cast<std::size_t>(job.settings.bands.red)};
  for (int s = 0; s < job.samples; ++s) {
    const std::size_t k = static_cast<std::size_t>(s) * N;
    for (int c = 0; c < 3; ++c) {
      const std::size_t b = k + bands[c];
      row[static_cast<std::size_t>(s) * 3 + c] = BandByte(Reflectance(counts[b], dark[b], white[b], coeff[bands[c]]));
    }
  }
}

// An L*a*b* line: the stored values through the inverse transform to the display, as GetLabValueLab.
void LabRow(const Job& job, const LabTriple* pixels, std::uint8_t* row) {
  for (int s = 0; s < job.samples; ++s) {
    const LabTriple& px = pixels[s];
    const Xyz xyz = LabToXyz(px.L, px.a, px.b, job.white);
    std::uint8_t* out = row + static_cast<std::size_t>(s) * 3;
    if (IsAllZeroSample(xyz.X, xyz.Y, xyz.Z)) {
      out[0] = out[1] = out[2] = 0;
    } else {
      PutColour(out, job.encoder.Encode(xyz.X, xyz.Y, xyz.Z));
    }
  }
}

void Fail(Job& job, std::string message) {
  std::lock_guard guard(job.lock);
  if (job.failure.empty()) job.failure = std::move(message);
  job.stop.store(true, std::memory_order_relaxed);
}

void RunWorker(Job& job, Scratch& sc) {
  if (job.settings.lowerPriority) LowerThreadPriority();
  const bool fileBacked = !job.countsInMemory && !job.labInMemory;
  const std::size_t lineValues = static_cast<std::size_t>(job.samples) * static_cast<std::size_t>(job.bands);
  for (;;) {
    if (job.stop.load(std::memory_order_relaxed) || (job.sink && job.sink->IsCancelled())) break;
    int line = 0;
    {
      // Lines are taken, and a file-backed image's lines read, under one lock: the file is read from start to
      // end and each worker gets the line it took.
      std::lock_guard guard(job.lock);
      line = job.nextLine++;
      if (line >= job.lines) break;
      if (fileBacked) {
        const std::span<std::uint8_t> bytes =
            job.lab ? std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(sc.labs.data()),
                                              sc.labs.size() * sizeof(LabTriple))
                    : std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(sc.counts.data()),
                                              sc.counts.size() * sizeof(std::uint16_t));
        if (!job.image.ReadLine(line, bytes)) {
          // Recorded while the lines are still handed out in order: the first line that failed is named.
          if (job.failure.empty()) job.failure = FormatWithInt(kLineReadFailedFormat, {line});
          job.stop.store(true, std::memory_order_relaxed);
          break;
        }
      }
    }
    std::uint8_t* row = job.buffer.onDisk() ? sc.row.data() : job.buffer.row(line);
    if (job.lab) {
      LabRow(job, fileBacked ? sc.labs.data() : job.labInMemory + static_cast<std::size_t>(line) * job.samples, row);
    } else {
      const std::uint16_t* counts =
          fileBacked ? sc.counts.data() : job.countsInMemory + static_cast<std::size_t>(line) * lineValues;
      if (job.mode == ColourMode::kWavelengthRgb)
        BandRow(job, counts, row);
      else
        SpectralRow(job, counts, row, sc);
    }
    // The padding columns are black.
    const std::size_t used = static_cast<std::size_t>(job.samples) * 3;
    std::memset(row + used, 0, job.buffer.rowBytes() - used);
    if (job.buffer.onDisk() && !job.buffer.WriteRow(line, sc.row)) {
      Fail(job, std::string(kRgbFileWriteFailedText) + job.buffer.fileName().string());
      break;
    }
    job.linesDone.fetch_add(1, std::memory_order_relaxed);
    if (line % 10 == 0 && job.sink) job.sink->OnLine(line);
  }
  bool last = false;
  {
    std::lock_guard guard(job.lock);
    last = --job.running == 0;
    if (last) job.ended = std::chrono::steady_clock::now();
  }
  if (last) {
    // The callback comes before the end is announced, so that whoever sees the end has seen the callback.
    if (job.settings.onFinished) job.settings.onFinished();
    {
      std::lock_guard guard(job.lock);
      job.allEnded = true;
    }
    job.endedSignal.notify_all();
  }
}

}  // namespace

Reconstruction::Reconstruction(std::unique_ptr<Job> job) : job_(std::move(job)) {}

std::unique_ptr<Reconstruction> Reconstruction::Start(const SpectralImage& image, const ColorimetryTables& tables,
                                                      RgbBuffer& buffer, const ReconstructionSettings& settings,
                                                      ProgressSink* sink, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<Reconstruction> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (buffer.empty() || buffer.paddedSamples() != PaddedSamples(image.samples()) || buffer.lines() != image.lines())
    return fail(std::string(kRgbBufferNotReadyMessage));

  auto job = std::make_unique<Job>(image, tables.display(), buffer);
  job->settings = settings;
  job->sink = sink;
  job->samples = image.samples();
  job->lines = image.lines();
  job->bands = image.bands();
  job->lab = image.isLab();
  job->mode = settings.mode;
  job->weights = tables.weights();
  job->white = tables.whitePoint();
  if (job->lab) {
    job->labInMemory = image.LabInMemory();
  } else {
    job->countsInMemory = image.CountsInMemory();
    if (settings.mode == ColourMode::kWavelengthRgb) {
      for (int b : {settings.bands.blue, settings.bands.green, settings.bands.red})
        if (b < 0 || b >= job->bands) return fail(FormatWithInt(kBandOutOfRangeFormat, {b, job->bands}));
    } else {
      std::string why;
      job->grid = ColourGrid::Make(BandWavelengths(image.bandTable()), &why);
      if (!job->grid) return fail(why);
      job->reflectanceBands = job->grid->neededBands();
      if (job->grid->gridCase() != ColourGridCase::kSpline) {
        const std::array<int, kColourPoints>& bands = job->grid->pointBands();
        job->pointStride = bands[1] - bands[0];
        const std::size_t S = static_cast<std::size_t>(job->samples);
        job->pointRow = (S + kBlock - 1) / kBlock * kBlock;
        try {
          job->pointDark.assign(job->pointRow * kColourPoints, 0);
          job->pointWhite.assign(job->pointRow * kColourPoints, 0);
        } catch (const std::bad_alloc&) {
          return fail(std::string(kNotEnoughSystemMemoryMessage));
        }
        const std::span<const std::uint16_t> dark = image.darkRef(), white = image.whiteRef();
        for (int i = 0; i < kColourPoints; ++i) {
          const std::size_t b = static_cast<std::size_t>(bands[i]);
          job->pointCoeff[i] = image.whiteCoeff()[b];
          for (std::size_t s = 0; s < S; ++s) {
            job->pointDark[i * job->pointRow + s] = dark[s * job->bands + b];
            job->pointWhite[i * job->pointRow + s] = white[s * job->bands + b];
          }
        }
      }
      for (float c : image.whiteCoeff())
        if (!std::isfinite(c) || std::fabs(c) > 1e30f) job->checkAllBands = true;
      if (job->checkAllBands && job->grid->gridCase() == ColourGridCase::kSpline) {
        // The library refuses a spectrum with a value that is not finite anywhere: look at every band.
        job->reflectanceBands.resize(static_cast<std::size_t>(job->bands));
        for (int b = 0; b < job->bands; ++b) job->reflectanceBands[b] = b;
      }
    }
  }

  const unsigned count = std::clamp(settings.workers != 0 ? settings.workers : ProcessorCount(), 1u, kMaxWorkers);
  std::vector<std::unique_ptr<Scratch>> scratch;
  try {
    for (unsigned i = 0; i < count; ++i) scratch.push_back(MakeScratch(*job));
  } catch (const std::bad_alloc&) {
    return fail(std::string(kNotEnoughSystemMemoryMessage));
  }

  if (sink) sink->OnStart(job->lines);
  std::unique_ptr<Reconstruction> r(new Reconstruction(std::move(job)));
  Job& shared = *r->job_;
  shared.running = static_cast<int>(count);
  shared.started = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < count; ++i) {
    try {
      r->workers_.emplace_back([&shared, s = std::move(scratch[i])] { RunWorker(shared, *s); });
    } catch (const std::system_error&) {
      // No thread for the rest: stop those that run and give up.
      r->Cancel();
      {
        std::lock_guard guard(shared.lock);
        shared.running -= static_cast<int>(count - i);
        if (shared.running == 0) {
          shared.ended = std::chrono::steady_clock::now();
          shared.allEnded = true;
        }
      }
      r->Finish();
      return fail(std::string(kNotEnoughSystemMemoryMessage));
    }
  }
  return r;
}

Reconstruction::~Reconstruction() {
  if (!finished_) {
    Cancel();
    Finish();
  }
}

void Reconstruction::Cancel() { job_->stop.store(true, std::memory_order_relaxed); }

bool Reconstruction::IsFinished() const {
  std::lock_guard guard(job_->lock);
  return job_->allEnded;
}

bool Reconstruction::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock guard(job_->lock);
  return job_->endedSignal.wait_for(guard, timeout, [&] { return job_->allEnded; });
}

ReconstructionResult Reconstruction::Finish() {
  for (std::jthread& w : workers_)
    if (w.joinable()) w.join();
  workers_.clear();
  finished_ = true;
  Job& job = *job_;
  ReconstructionResult result;
  result.seconds = std::chrono::duration<double>(job.ended - job.started).count();
  if (!job.failure.empty()) {
    result.status = ReconstructionStatus::kFailed;
    result.message = job.failure;
  } else if (job.linesDone.load() < job.lines) {
    // Stopped before the last line: a partial image is never shown.
    result.status = ReconstructionStatus::kCancelled;
  }
  if (result.status != ReconstructionStatus::kCompleted) job.buffer.Release();
  return result;
}

ReconstructionResult ReconstructRgb(const SpectralImage& image, const ColorimetryTables& tables, RgbBuffer& buffer,
                                    const ReconstructionSettings& settings, ProgressSink* sink) {
  std::string error;
  std::unique_ptr<Reconstruction> r = Reconstruction::Start(image, tables, buffer, settings, sink, &error);
  if (!r) {
    ReconstructionResult failed;
    failed.status = ReconstructionStatus::kFailed;
    failed.message = error;
    return failed;
  }
  return r->Finish();
}

}  // namespace orv
