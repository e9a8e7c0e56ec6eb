/*
 * Turns a spectral image into the RGB buffer with a pool of workers that share one Job. Start
 * checks that the buffer fits the image, builds the LinePlan, gives every worker its Scratch and
 * starts the pool. Each worker takes the next line number under the job's lock and, when the image
 * is not in memory, reads that line in the same locked section. It then converts the line with
 * LabRow, BandRow or SpectralRow, blackens the padding and, for a disk buffer, writes the row.
 * Finish joins the workers, turns the first failure or a shortfall of lines into the status, and
 * releases the buffer unless the job completed.
 */
#include "colour/reconstruction.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "colour/reconstruction_kernels.h"
#include "colour/worker_pool.h"
#include "common/number_format.h"
#include "common/rounding.h"
#include "platform/platform.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

// More workers than this are never useful and would only cost memory.
constexpr unsigned kMaxWorkers = 256;

}  // namespace

ColourMode ColourModeFromStored(std::int16_t colourMode) {
  // Only the low byte is compared: 257 (0x0101) is band mode, and a low byte of 0, 2 or anything
  // else means L*a*b*.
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
    // With n = 10: 8.75 gives 9, 5 gives 5, and 1.25 gives 1. With n = 4: 3.5 rounds to 4 and is
    // held to 3. With n = 0 every band is 0.
    const auto index = static_cast<int>(RoundHalfEven(static_cast<double>(n) * f));
    return std::clamp(index, 0, std::max(0, n - 1));
  };
  choice.red = fraction(7.0 / 8.0);
  choice.green = fraction(1.0 / 2.0);
  choice.blue = fraction(1.0 / 8.0);
  return choice;
}

// ---------------------------------------------------------------------------------------------------------
// The job the workers share

namespace {

// What a worker keeps for itself.
struct Scratch {
  std::vector<std::uint16_t> counts;  // one line of a file-backed counts image
  std::vector<LabTriple> labs;        // one line of a file-backed L*a*b* image
  std::vector<std::uint8_t> row;      // one RGB row of a disk-mode buffer
  std::unique_ptr<LineScratch> kernels;
};

}  // namespace

struct Reconstruction::Job {
  // `image` is bound through `plan` after `plan` has been moved in; this works only because `plan`
  // is declared before `image`.
  Job(std::unique_ptr<LinePlan> p, RgbBuffer& out) : plan(std::move(p)), image(plan->image), buffer(out) {}

  std::unique_ptr<LinePlan> plan;
  const SpectralImage& image;
  RgbBuffer& buffer;
  ReconstructionSettings settings;
  ProgressSink* sink = nullptr;
  int lines = 0;
  const std::uint16_t* countsInMemory = nullptr;
  const LabTriple* labInMemory = nullptr;
  std::vector<std::unique_ptr<Scratch>> scratch;  // one per worker

  // Under `lock`: the next line, a file-backed image's reads, and the first failure.
  std::mutex lock;
  int nextLine = 0;
  std::string failure;

  // Read by the workers without the lock; Finish looks at the results only after the join.
  std::atomic<bool> stop{false};
  std::atomic<int> linesDone{0};
  WorkerPool workers;  // last: its threads end before the rest of the job goes
};

namespace {

using Job = Reconstruction::Job;

// Line buffers are needed only when the lines come from the file: `samples` triples for L*a*b*, or
// samples × bands counts. A disk buffer also needs a private row. An allocation failure here
// throws bad_alloc, which Start reports.
std::unique_ptr<Scratch> MakeScratch(const Job& job) {
  auto s = std::make_unique<Scratch>();
  if (!job.countsInMemory && !job.labInMemory) {
    if (job.plan->lab)
      s->labs.resize(static_cast<std::size_t>(job.plan->samples));
    else
      s->counts.resize(static_cast<std::size_t>(job.plan->samples) * static_cast<std::size_t>(job.plan->bands));
  }
  if (job.buffer.onDisk()) s->row.resize(job.buffer.rowBytes());
  s->kernels = MakeLineScratch(*job.plan);
  return s;
}

// Only the first message is kept; later failures just make sure every worker stops.
void Fail(Job& job, std::string message) {
  std::lock_guard guard(job.lock);
  if (job.failure.empty()) job.failure = std::move(message);
  job.stop.store(true, std::memory_order_relaxed);
}

// One worker: takes lines one at a time until there are none left or the job stops.
void RunWorker(Job& job, Scratch& sc) {
  const LinePlan& plan = *job.plan;
  const bool fileBacked = !job.countsInMemory && !job.labInMemory;
  const std::size_t lineValues = static_cast<std::size_t>(plan.samples) * static_cast<std::size_t>(plan.bands);
  for (;;) {
    // Checked only between lines, so a worker always finishes the line it already holds.
    if (job.stop.load(std::memory_order_relaxed) || (job.sink && job.sink->IsCancelled())) break;
    int line = 0;
    {
      // Lines are taken, and a file-backed image's lines read, under one lock: the file is read from start to
      // end and each worker gets the line it took.
      std::lock_guard guard(job.lock);
      // The counter keeps growing past the last line, and every worker that draws such a number
      // ends.
      line = job.nextLine++;
      if (line >= job.lines) break;
      if (fileBacked) {
        const std::span<std::uint8_t> bytes =
            plan.lab ? std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(sc.labs.data()),
                                               sc.labs.size() * sizeof(LabTriple))
                     : std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(sc.counts.data()),
                                               sc.counts.size() * sizeof(std::uint16_t));
        if (!job.image.ReadLine(line, bytes)) {
          // Recorded while the lines are still handed out in order: the first line that failed is named.
          if (job.failure.empty()) job.failure = FormatWithInts(kLineReadFailedFormat, {line});
          job.stop.store(true, std::memory_order_relaxed);
          break;
        }
      }
    }
    // An in-memory buffer is filled in place. A disk buffer is filled in the worker's own row and
    // then written out.
    std::uint8_t* row = job.buffer.onDisk() ? sc.row.data() : job.buffer.row(line);
    if (plan.lab) {
      LabRow(plan, fileBacked ? sc.labs.data() : job.labInMemory + static_cast<std::size_t>(line) * plan.samples,
             row);
    } else {
      const std::uint16_t* counts =
          fileBacked ? sc.counts.data() : job.countsInMemory + static_cast<std::size_t>(line) * lineValues;
      if (plan.mode == ColourMode::kWavelengthRgb)
        BandRow(plan, counts, row);
      else
        SpectralRow(plan, counts, row, *sc.kernels);
    }
    // The padding columns are black.
    const std::size_t used = static_cast<std::size_t>(plan.samples) * 3;
    // The padding width is rowBytes − samples × 3; Start has checked that the buffer's padded
    // width matches the image.
    std::memset(row + used, 0, job.buffer.rowBytes() - used);
    if (job.buffer.onDisk() && !job.buffer.WriteRow(line, sc.row)) {
      Fail(job, std::string(kRgbFileWriteFailedText) + job.buffer.fileName().string());
      break;
    }
    // Counted only once a row is stored, so any early stop leaves linesDone below lines for Finish
    // to see.
    job.linesDone.fetch_add(1, std::memory_order_relaxed);
    if (line % 10 == 0 && job.sink) job.sink->OnLine(line);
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
  std::string why;
  std::unique_ptr<LinePlan> plan = MakeLinePlan(image, tables, settings, &why);
  if (!plan) return fail(why);

  auto job = std::make_unique<Job>(std::move(plan), buffer);
  job->settings = settings;
  job->sink = sink;
  job->lines = image.lines();
  // When the image gives no in-memory pointer, both pointers stay null and the workers read lines
  // from the file.
  if (image.isLab())
    job->labInMemory = image.LabInMemory();
  else
    job->countsInMemory = image.CountsInMemory();

  // For example, 0 workers on 8 processors gives 8, a request of 1000 is held to 256, and a
  // processor count of 0 is raised to 1.
  const unsigned count = std::clamp(settings.workers != 0 ? settings.workers : ProcessorCount(), 1u, kMaxWorkers);
  try {
    // Every scratch exists before any thread starts, so worker i can index scratch[i] without
    // locking.
    for (unsigned i = 0; i < count; ++i) job->scratch.push_back(MakeScratch(*job));
  } catch (const std::bad_alloc&) {
    return fail(std::string(kNotEnoughSystemMemoryMessage));
  }

  if (sink) sink->OnStart(job->lines);
  std::unique_ptr<Reconstruction> r(new Reconstruction(std::move(job)));
  // The Job is on the heap and owned by r, so the reference the lambda captures stays valid after
  // r is returned.
  Job& shared = *r->job_;
  const unsigned started = shared.workers.Start(
      count, settings.lowerPriority, [&shared](unsigned i) { RunWorker(shared, *shared.scratch[i]); },
      settings.onFinished);
  if (started < count) {
    // No thread for the rest: stop those that run and give up.
    r->Cancel();
    r->Finish();
    return fail(std::string(kNotEnoughSystemMemoryMessage));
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

bool Reconstruction::IsFinished() const { return job_->workers.IsFinished(); }

bool Reconstruction::WaitFor(std::chrono::milliseconds timeout) { return job_->workers.WaitFor(timeout); }

ReconstructionResult Reconstruction::Finish() {
  Job& job = *job_;
  // The join must come before failure and linesDone are read, because the workers write both.
  job.workers.Join();
  finished_ = true;
  ReconstructionResult result;
  result.seconds = job.workers.seconds();
  // A failure outranks a cancel, since a failing worker also sets stop.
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
  // Start failed before any worker ran, so there is no buffer release and no time to report.
  if (!r) {
    ReconstructionResult failed;
    failed.status = ReconstructionStatus::kFailed;
    failed.message = error;
    return failed;
  }
  return r->Finish();
}

}  // namespace orv
