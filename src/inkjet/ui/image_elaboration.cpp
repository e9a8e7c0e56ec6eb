/*
 * Runs an image's L*a*b* to CMYK conversion on a worker thread and handles its end on the
 * user-interface thread. StartElaboration asks for the output file, prepares the preview buffer,
 * disables the window's menus and shows a progress window, then gives the worker its own copy of
 * the profiler's table. ElaborationRun carries line positions to the progress window and the
 * cancel flag back to the conversion. When the conversion returns, a queued call destroys the
 * progress window, clears the program-wide busy flag, re-enables the menus, reports the result and
 * redraws the preview. AttachInkjetProfiling connects the menu actions to this path.
 */
#include "inkjet/ui/image_elaboration.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <atomic>
#include <memory>
#include <thread>

#include "colour/colorimetry.h"
#include "colour/ui/progress_form.h"
#include "image/ui/image_form.h"
#include "inkjet/image_to_cmyk.h"
#include "inkjet/ui/image_preview.h"
#include "inkjet/ui/inkjet_session.h"
#include "platform/thread_priority.h"
#include "sif/spectral_image.h"
#include "shell/settings_record.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::ui {

namespace {

constexpr const char* kSelectOutputTitle = "Select Output File";
constexpr const char* kCmykFilter = "TIF CMYK File (*.tif)";

// The worker's side of one image conversion: line positions to the progress window, "Cancel" back.
class ElaborationRun : public QObject, public ImageCmykProgress {
  Q_OBJECT

 public:
  // Called on the worker thread; the signal is connected queued, so the progress window moves on
  // the user-interface thread.
  void OnLine(int line) override { emit lineDone(line); }
  // Polled by the conversion; set by the progress window's cancelled signal or by the window
  // closing.
  bool IsCancelled() const override { return cancel.load(std::memory_order_relaxed); }
  // The image belongs to the window: a window that closes while its image is being converted first stops the
  // worker and waits for it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Once the result handler has joined the worker, joinable is false, so a later close does not
    // wait. A close during the run blocks this thread until the conversion stops.
    if (event->type() == QEvent::Close && worker.joinable()) {
      cancel = true;
      worker.join();
    }
    return QObject::eventFilter(watched, event);
  }
  std::atomic<bool> cancel{false};
  std::jthread worker;

 signals:
  void lineDone(int line);
};

// One conversion at a time in the whole program.
bool& Busy() {
  // Read and written only on the user-interface thread: the worker's result reaches it through a
  // queued call.
  static bool busy = false;
  return busy;
}

void SetMenusEnabled(TImageForm& form, bool enabled) {
  if (auto* bar = form.findChild<QMenuBar*>())
    for (QAction* a : bar->actions()) a->setEnabled(enabled);
}

void StartElaboration(TImageForm& form) {
  InkjetSession& session = InkjetSession::Get();
  const SpectralImage* image = form.image();
  // A second start while a conversion runs, a window without image or an empty table does nothing,
  // not even the file dialog.
  if (Busy() || image == nullptr || session.profiler().table().empty()) return;
  FileDialogRequest request;
  request.caption = kSelectOutputTitle;
  request.filters = QStringList{kCmykFilter};
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;

  ImageCmykJob job;
  // Only the first chosen file is used.
  job.output = chosen.files.front().toStdString();
  job.params = session.params();
  job.preview = form.mainForm().runtime().inkjetPreview;
  job.gamutPreview = session.gamutPreview();
  ImageInkjetPreview* preview = ImageInkjetPreview::Of(form);
  // A preview that cannot be prepared does not stop the conversion: it warns and runs without
  // preview.
  if (job.preview && (preview == nullptr || !preview->Prepare(PaddedWidth(image->samples()), image->lines()))) {
    Messages::Warning(QString::fromUtf8(kNoPreviewMemoryText.data(), static_cast<qsizetype>(kNoPreviewMemoryText.size())));
    job.preview = false;
  }
  // Set only after the dialog was accepted, so cancelling the dialog leaves no busy state behind.
  Busy() = true;
  SetMenusEnabled(form, false);

  // Parented to the image window, and deleted explicitly by the result handler.
  auto* progressForm = new TProgressForm(&form);
  progressForm->SetCaption("L*a*b* -> CMYK conversion... [" + QFileInfo(form.fileName()).fileName() + "]");
  progressForm->SetMaximumIfUnset(image->lines());
  progressForm->StartTimeLeft();
  progressForm->show();

  // Shared by the worker and the result handler, so the run outlives this function.
  auto run = std::make_shared<ElaborationRun>();
  QObject::connect(run.get(), &ElaborationRun::lineDone, progressForm, &TProgressForm::Position,
                   Qt::QueuedConnection);
  // The run object is the connection's context, so the connection ends when the run is destroyed.
  QObject::connect(progressForm, &TProgressForm::cancelled, run.get(), [r = run.get()] { r->cancel = true; });
  form.installEventFilter(run.get());
  // Guarded pointers: the window or the progress window may be gone when the result arrives.
  QPointer<TImageForm> window(&form);
  QPointer<TProgressForm> shown(progressForm);
  // A copy, so changes to the profiler's table during the conversion do not reach the worker.
  TColorDataArray table = session.profiler().table();
  run->worker = std::jthread([run, window, shown, image, job, table = std::move(table)] {
    LowerThreadPriority();
    const ImageCmykResult result = ConvertImageToCmyk(*image, ProcessColorimetry(), table, job, run.get());
    // Posted to the application object, so the handler runs on the user-interface thread even when
    // the image window has closed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [run, window, shown, result] {
          // The progress window refuses to close (closing it means "Cancel"): it is destroyed.
          delete shown.data();
          // Cleared before any message box opens, so the busy flag is already free by then.
          Busy() = false;
          if (window) SetMenusEnabled(*window, true);
          if (!result.warning.empty()) Messages::Warning(QString::fromStdString(result.warning));
          // A cancelled run shows no error. A finished run shows its completion text only when it
          // has one.
          if (result.ok && result.completion)
            Messages::Information(QString::fromStdString(*result.completion));
          else if (!result.ok && !result.cancelled)
            Messages::Error(QString::fromStdString(result.message));
          // Only a completed conversion replaces the preview; the window is drawn again in every case.
          if (ImageInkjetPreview* shownPreview = window ? ImageInkjetPreview::Of(*window) : nullptr) {
            if (result.ok && !result.preview.empty())
              shownPreview->Fill(result.preview, result.width, result.height);
            shownPreview->Refresh(window->mainForm().runtime().inkjetPreview);
          }
          // Stops watching close events: the run no longer needs to stop the worker.
          if (window) window->removeEventFilter(run.get());
          // The thread has nothing left to do but end.
          if (run->worker.joinable()) run->worker.join();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

void AttachInkjetProfiling(TImageForm& form, QMenu& profiling) {
  // Shown or hidden once, when the menu is attached.
  profiling.menuAction()->setVisible(InkjetWindowsShown());
  QAction* start = profiling.findChild<QAction*>("startElaborationAction");
  if (start == nullptr) return;
  // Reads the table-ready flag now and again on each tableChanged signal.
  const auto follow = [start] { start->setEnabled(InkjetSession::Get().profiler().tableReady()); };
  follow();
  QObject::connect(&InkjetSession::Get(), &InkjetSession::tableChanged, start, follow);
  // The form is the connection's context, so the captured reference is never used after the form
  // is gone.
  QObject::connect(start, &QAction::triggered, &form, [&form] { StartElaboration(form); });
  // No pointer is kept here; ImageInkjetPreview::Of finds the preview from the form later.
  new ImageInkjetPreview(form, profiling.findChild<QAction*>("previewAction"));
}

bool PaintInkjetPreview(const TImageForm& form, QImage& bitmap) {
  const ImageInkjetPreview* preview = ImageInkjetPreview::Of(form);
  // A form without a preview gives false and leaves the bitmap untouched.
  return preview != nullptr && preview->Paint(bitmap);
}

}  // namespace orv::ui

#include "image_elaboration.moc"
