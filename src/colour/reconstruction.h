// Reconstruction of the displayed RGB image of a spectral image: every pixel's counts are turned into
// reflectance and the reflectance into a display colour, either through CIE L*a*b* or by putting three bands
// straight into the blue, green and red channels. One worker per processor takes lines one at a time from a
// shared counter; the result goes into the window's RgbBuffer.
//
// Driving it from a window (the user-interface thread must keep processing events):
//
//   RgbBufferPrepared p = PrepareRgbBuffer(window.rgb, request);        // "Not enough System Memory!" etc.
//   auto job = Reconstruction::Start(image, ProcessColorimetry(), window.rgb, settings, &progress, &error);
//   while (!job->WaitFor(std::chrono::milliseconds(20))) QCoreApplication::processEvents();
//   ReconstructionResult r = job->Finish();                            // kCancelled: buffer released
//   CopyRgbToBitmap(window.rgb, bitmapBits, IdentityLut());
//
// or with settings.onFinished posting a queued signal instead of polling. The command-line tool and the tests
// call ReconstructRgb, which blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "colour/colorimetry.h"
#include "colour/display_encoder.h"
#include "colour/rgb_buffer.h"
#include "sif/band_table.h"

namespace orv {

class SpectralImage;

// Where a reconstruction reports its progress. The window implements it with its progress window and queued
// signals; tests with a recorder.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Once, on the thread that starts the reconstruction, before any worker runs.
  virtual void OnStart(int totalLines) = 0;
  // From the worker threads (several at once), after every tenth line (0, 10, 20, ...) is stored. Workers
  // finish their lines in any order, so the numbers do not always grow. Must not block: a window posts the
  // number to its own thread (a queued signal) and moves its bar to the largest number + 1.
  virtual void OnLine(int line) = 0;
  // Asked by every worker, from its thread, before it takes a line; true stops the reconstruction and discards
  // its result. A window answers from an atomic flag its Cancel button sets.
  virtual bool IsCancelled() const = 0;
};

inline constexpr std::string_view kCalculatingRgbCaption = "Calculating RGB data...";

enum class ColourMode {
  kLab = 0,            // "L*a*b*": colour through the colorimetric tables
  kWavelengthRgb = 1,  // "Wavelength --> RGB": three bands as the channels (counts images only)
};
// The window stores the mode as a 16-bit number of which only the low byte counts.
ColourMode ColourModeFromStored(std::int16_t colourMode);

struct BandChoice {
  int blue = 0;
  int green = 0;
  int red = 0;
  friend bool operator==(const BandChoice&, const BandChoice&) = default;
};

// The band lists' selection when the Colour Reconstruction dialog opens: the stored bands when the window is
// in band mode or has any band stored; with plastic analysis the bands nearest 1209, 1405 and 1629 nm (blue,
// green, red; the first of equally near bands, band 0 when none is within 1000 nm); otherwise n/8, n/2 and
// 7n/8 rounded half to even. Those fractions reach past the last band of tables of 4 bands or fewer: they
// are held to the last band.
BandChoice InitialBandChoice(std::int16_t colourMode, const BandChoice& stored, bool plasticAnalysis,
                             const TPixelForReflect& bandTable);

inline constexpr std::string_view kBandOutOfRangeFormat = "Band %d is outside the image's %d bands.";
inline constexpr std::string_view kLineReadFailedFormat = "Line %d of the image cannot be read.";
inline constexpr std::string_view kRgbBufferNotReadyMessage = "The RGB buffer does not fit the image.";

struct ReconstructionSettings {
  ColourMode mode = ColourMode::kLab;
  BandChoice bands;  // mode kWavelengthRgb: must lie within the image's bands
  // 0: one worker per processor.
  unsigned workers = 0;
  // Workers run below normal priority so that the interface stays responsive.
  bool lowerPriority = true;
  // Called once from the last worker to end, before IsFinished and WaitFor report the end (for a queued
  // signal). Must not block and must not call Finish.
  std::function<void()> onFinished;
};

enum class ReconstructionStatus {
  kCompleted,
  kCancelled,  // the result is discarded and the buffer released
  kFailed,     // a line could not be read or stored; discarded and released as for a cancel
};

struct ReconstructionResult {
  ReconstructionStatus status = ReconstructionStatus::kCompleted;
  std::string message;   // kFailed: why
  double seconds = 0.0;  // from the start of the workers to the end of the last
};

class Reconstruction {
 public:
  // Checks the request and starts the workers. nullptr, with the reason in `error`, when the buffer does not
  // fit the image, a band of mode kWavelengthRgb lies outside the image, or the image's bands cannot give a
  // colour in mode kLab. The image, the tables, the buffer and the sink must outlive the reconstruction.
  static std::unique_ptr<Reconstruction> Start(const SpectralImage& image, const ColorimetryTables& tables,
                                               RgbBuffer& buffer, const ReconstructionSettings& settings,
                                               ProgressSink* sink, std::string* error);
  // Cancels and waits for the workers when Finish was not called.
  ~Reconstruction();
  Reconstruction(const Reconstruction&) = delete;
  Reconstruction& operator=(const Reconstruction&) = delete;

  // Asks the workers to stop after the line each is on. Any thread.
  void Cancel();
  // True when every worker has ended.
  bool IsFinished() const;
  // Waits at most `timeout` for every worker to end; true when they have.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Waits for the end, joins the workers and gives the outcome. A cancelled or failed reconstruction releases
  // the buffer (the memory, or the temporary file, which is deleted). Call once.
  ReconstructionResult Finish();

  struct Job;  // what the workers share

 private:
  explicit Reconstruction(std::unique_ptr<Job> job);
  std::unique_ptr<Job> job_;
  bool finished_ = false;
};

// Start and Finish in one blocking call; a request that cannot start fails with its reason.
ReconstructionResult ReconstructRgb(const SpectralImage& image, const ColorimetryTables& tables, RgbBuffer& buffer,
                                    const ReconstructionSettings& settings, ProgressSink* sink = nullptr);

}  // namespace orv
