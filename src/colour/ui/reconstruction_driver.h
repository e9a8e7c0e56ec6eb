// Runs a reconstruction for a window: shows the progress window ("Calculating RGB data..."), starts the workers and
// keeps the user interface alive until they end. Progress positions travel from the workers to the progress window
// through queued signals; "Cancel" cancels the workers.
//
// Run returns when the reconstruction has ended, like a modal dialog: events are processed in a local event loop
// meanwhile, so the progress window repaints and the window's own mouse and menu handling keep working. The caller
// guards against starting a second run from such an event.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <string>

#include "colour/reconstruction.h"

namespace orv {
class SpectralImage;
}

namespace orv::ui {

class TProgressForm;

// The sink the workers report to. OnLine comes from worker threads and only emits a signal.
class ReconstructionProgress : public QObject, public ProgressSink {
  Q_OBJECT

 public:
  void OnStart(int totalLines) override { emit started(totalLines); }
  void OnLine(int line) override { emit lineReached(line); }
  bool IsCancelled() const override { return cancelled_.load(std::memory_order_relaxed); }
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }

 signals:
  void started(int totalLines);
  void lineReached(int line);

 private:
  std::atomic<bool> cancelled_{false};
};

struct ReconstructionOutcome {
  // False when the request could not start (startError says why); the buffer is then as it was.
  bool started = false;
  std::string startError;
  ReconstructionResult result;
};

class ReconstructionDriver : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~ReconstructionDriver() override;

  // The whole reconstruction; the image, tables and buffer must stay while it runs.
  ReconstructionOutcome Run(const SpectralImage& image, const ColorimetryTables& tables, RgbBuffer& buffer,
                            ReconstructionSettings settings);
  bool running() const { return running_; }
  // Stops a run in progress after the lines the workers are on (a window that closes, the program that exits).
  void Cancel();
  // The progress window of the run in progress (nullptr otherwise).
  TProgressForm* progressForm() const;

 private:
  bool running_ = false;
  Reconstruction* job_ = nullptr;
  ReconstructionProgress* sink_ = nullptr;
  TProgressForm* progress_ = nullptr;
};

}  // namespace orv::ui
