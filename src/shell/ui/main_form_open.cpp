// Opening spectral images. "&Open" (with its dialog), the four "&Reopen" entries and the command line all fill the open
// dialog's list of selected names and end here.
//
// Each SIF file is read whole (header, size rule, allocation, data) before its window is made, so a failed open never
// shows a window. The three kinds of failure decide what happens to the names after it: a file that is not a spectral
// image is reported and skipped; running out of memory, or data that cannot be read (this includes the old versions 1.0
// and 1.2, whose data cannot be read at all), is reported and ends the open.
#include <QCoreApplication>
#include <QFile>
#include <filesystem>

#include "image/ui/first_picture_report.h"
#include "image/ui/image_container.h"
#include "image/ui/image_form.h"
#include "shell/settings_record.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {

namespace {

// Whether the names after a failed one are still opened.
bool OpenGoesOn(OpenError error) { return error == OpenError::kNotSpectralImage; }

}  // namespace

void MainForm::OpenSelectedFiles() {
  NoteOpenStarted();
  if (openFilterIndex_ == kOpenFilterContainer) {
    // Only the first selected name is loaded as a container.
    if (!openFiles_.isEmpty()) OpenContainer(*this, openFiles_.front());
    if (exiting_ && exitDone_) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return;
  }
  // A copy: the list may be changed by another open while a picture is being made.
  const QStringList names = openFiles_;
  for (const QString& name : names) {
    if (exiting_) break;
    const std::filesystem::path path(QFile::encodeName(name).toStdString());
    SpectralImage::OpenResult opened = SpectralImage::Open(path);
    if (!opened.image) {
      Messages::Error(QString::fromLocal8Bit(OpenErrorMessage(opened.error, QFile::encodeName(name).toStdString())));
      if (OpenGoesOn(opened.error)) continue;
      break;
    }
    auto* window = new TImageForm(*this, settings_->rgbToDisk);
    // The window shows its first picture, or closes itself when there is none.
    window->Fill(std::move(opened.image), name);
  }
  // The program may have been told to end while a picture was being made, before its main event loop ran: the request
  // to quit then waits for that loop.
  if (exiting_ && exitDone_) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace orv::ui
