// The image window's "&Save": the save dialog with the file types of the system, and the formats written by the
// core writers (image/export_*), with the questions, the status texts and the window's saved state.
#include <QApplication>
#include <QPainter>
#include <QThread>

#include "colour/colorimetry.h"
#include "image/export_bitmap.h"
#include "image/export_envi.h"
#include "image/export_file.h"
#include "image/export_sif.h"
#include "image/export_tiff.h"
#include "image/readout_text.h"
#include "image/save_types.h"
#include "image/ui/image_form.h"
#include "image/ui/image_view.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {
namespace {

constexpr const char* kSavingText = "Saving file.....";
constexpr const char* kReadyText = "Ready!";

// Uses the view's explicit size, so the text need not end with a null character.
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// Goes through the local 8-bit encoding; FromPath does the reverse, so chosen names and written
// names match.
std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(name.toLocal8Bit().toStdString()); }
QString FromPath(const std::filesystem::path& path) { return QString::fromLocal8Bit(path.string().c_str()); }

}  // namespace

void TImageForm::SaveClick() {
  // Nothing happens without an image or while it is being reconstructed.
  if (!image_ || reconstructing()) return;
  const SystemConfig& config = main_.systemConfig();
  const std::vector<SaveFileType> types = SaveFileTypes(config.systemType(), config.hack400);
  FileDialogRequest request;
  // One filter per save type, as "name (pattern)", in the order SaveFileTypes returns them; filter
  // indices are 1-based.
  for (const SaveFileType& t : types) request.filters << ToQt(t.name) + " (" + ToQt(t.pattern) + ")";
  request.filterIndex = 1;
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  // A filter index outside 1..types.size() falls back to the first type. For example, with 3 types
  // an index of 0 or 4 gives types[0], and an index of 2 gives types[1].
  const int index = chosen.filterIndex >= 1 && chosen.filterIndex <= static_cast<int>(types.size()) ? chosen.filterIndex
                                                                                                    : 1;
  SaveAs(chosen.files.front(), types[static_cast<std::size_t>(index - 1)].format);
}

void TImageForm::SaveAs(const QString& chosen, SaveFormat format) {
  main_.SetStatusText(kSavingText);
  // The repaint is immediate rather than queued, so the status text and picture are drawn before
  // the blocking export starts.
  control_->repaint();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QThread::msleep(100);

  const std::filesystem::path path = LocalPath(chosen);
  // All three TIFF kinds go to the chosen path with a ".tif" extension and use the current
  // colorimetry.
  const auto tiff = [&](TiffExportKind kind) {
    return ExportTiff(*image_, ProcessColorimetry(), WithExtension(path, ".tif"), kind);
  };
  // Given to the ENVI writers, so any overwrite question they raise becomes a warning yes/no box.
  const AskYesNo askOverwrite = [](const std::string& question) {
    return Messages::AskYesNo(ToQt(question), MessageKind::Warning);
  };
  ExportResult result;
  switch (format) {
    case SaveFormat::kSif:
      result = SaveSifFile(path);
      break;
    case SaveFormat::kBitmap:
      result = SaveBitmapFile(WithExtension(path, ".bmp"));
      break;
    case SaveFormat::kTifRgb:
      result = tiff(TiffExportKind::kRgb);
      break;
    case SaveFormat::kTifLab:
      result = tiff(TiffExportKind::kLab);
      break;
    case SaveFormat::kTifLabBCorrect:
      result = tiff(TiffExportKind::kLabBCorrect);
      break;
    case SaveFormat::kEnvi:
      result = ExportEnvi(*image_, path, EnviKind::kCounts, askOverwrite);
      break;
    case SaveFormat::kEnviReflectance:
      result = ExportEnvi(*image_, path, EnviKind::kReflectance, askOverwrite);
      break;
  }
  // The cursor is restored before any error box. A declined export (the user answered no) shows no
  // error, and the status returns to "Ready!" in every case.
  QApplication::restoreOverrideCursor();
  if (!result.ok && !result.declined) Messages::Error(ToQt(result.message));
  main_.SetStatusText(kReadyText);
}

ExportResult TImageForm::SaveSifFile(const std::filesystem::path& chosen) {
  bool changeExtension = true;
  // The extension question is asked only when SifExtensionQuestion returns one; otherwise the
  // extension is changed without asking.
  if (const auto question = SifExtensionQuestion(chosen)) changeExtension = Messages::AskYesNo(ToQt(*question));
  const std::filesystem::path target = SifSaveName(chosen, changeExtension);
  // A file-backed image that was never saved reads from a temporary data file: the saved file takes its place.
  const bool temporaryData = image_->onDisk() && !saved_;
  // Taken before SaveSif and SwitchSourceFile, so the old data file can still be removed
  // afterwards.
  const std::filesystem::path oldData = image_->sourcePath();
  ExportResult result = SaveSif(*image_, target);
  if (!result.ok) return result;
  // For an in-memory image, the saved file becomes the data file. A file-backed temporary image
  // moves to the saved file and its old file is deleted, but only if the two paths differ and the
  // switch succeeded; removal errors are ignored.
  if (!image_->onDisk()) {
    dataFileName_ = FromPath(target);
  } else if (temporaryData && !IsSameFile(oldData, target) && image_->SwitchSourceFile(target)) {
    dataFileName_ = FromPath(target);
    std::error_code ec;
    std::filesystem::remove(oldData, ec);
  }
  // Reached only after a successful save; the display name and title follow the target name.
  saved_ = true;
  displayFileName_ = ToQt(FileNameOnly(target.string()));
  setWindowTitle(ToQt(ImageWindowTitle(target.string())));
  return result;
}

ExportResult TImageForm::SaveBitmapFile(const std::filesystem::path& target) const {
  // The picture as shown, stretched over a bitmap of the image control's current size.
  const QSize size(controlSize_.width, controlSize_.height);
  // Filled black first, so a window with no bitmap still writes a black bitmap of the control's
  // size.
  QImage out(size, QImage::Format_BGR888);
  out.fill(Qt::black);
  if (!bitmap_.isNull()) {
    QPainter painter(&out);
    // Only the samples_ × lines_ part of bitmap_ is stretched over the output.
    painter.drawImage(QRect(QPoint(0, 0), size), bitmap_, QRect(0, 0, samples_, lines_));
  }
  // The row stride is passed on because QImage rows can be longer than width × 3 bytes.
  const auto bytes = EncodeBmp24({out.constBits(), static_cast<std::size_t>(out.sizeInBytes())}, size.width(),
                                 size.height(), static_cast<std::size_t>(out.bytesPerLine()));
  if (!bytes) {
    ExportResult failed;
    failed.message = kDataNotSavedText;
    return failed;
  }
  return WriteWholeFileStaged(target, *bytes);
}

}  // namespace orv::ui
