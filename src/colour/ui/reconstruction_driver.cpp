#include "colour/ui/reconstruction_driver.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include "colour/ui/progress_form.h"

namespace orv::ui {

ReconstructionDriver::~ReconstructionDriver() { Cancel(); }

TProgressForm* ReconstructionDriver::progressForm() const { return progress_; }

void ReconstructionDriver::Cancel() {
  if (sink_ != nullptr) sink_->Cancel();
  if (job_ != nullptr) job_->Cancel();
}

ReconstructionOutcome ReconstructionDriver::Run(const SpectralImage& image, const ColorimetryTables& tables,
                                                RgbBuffer& buffer, ReconstructionSettings settings) {
  ReconstructionOutcome outcome;
  if (running_) {
    outcome.startError = "A reconstruction is already running.";
    return outcome;
  }
  running_ = true;

  // The progress window is there before any worker runs, so that "Cancel" is reachable at once.
  auto progress = std::make_unique<TProgressForm>();
  progress->SetCaption(
      QString::fromUtf8(kCalculatingRgbCaption.data(), static_cast<int>(kCalculatingRgbCaption.size())));
  ReconstructionProgress sink;
  connect(&sink, &ReconstructionProgress::started, progress.get(), &TProgressForm::SetMaximumIfUnset);
  connect(&sink, &ReconstructionProgress::lineReached, progress.get(), &TProgressForm::Position, Qt::QueuedConnection);
  connect(progress.get(), &TProgressForm::cancelled, this, &ReconstructionDriver::Cancel);
  progress_ = progress.get();
  sink_ = &sink;

  QEventLoop loop;
  settings.onFinished = [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); };

  progress->show();
  // "Cancel" pressed while the window appeared has marked the sink: the workers then stop before their first line, and
  // the result is discarded like any cancelled one.
  std::unique_ptr<Reconstruction> job =
      Reconstruction::Start(image, tables, buffer, settings, &sink, &outcome.startError);
  if (job) {
    job_ = job.get();
    outcome.started = true;
    if (!job->IsFinished()) loop.exec();
    // The loop also ends when the program quits: the workers are then stopped rather than waited for.
    if (!job->IsFinished()) job->Cancel();
    outcome.result = job->Finish();
    job_ = nullptr;
  }
  sink_ = nullptr;
  progress_ = nullptr;
  // Positions still queued for the progress window go with it.
  progress.reset();
  running_ = false;
  return outcome;
}

}  // namespace orv::ui
