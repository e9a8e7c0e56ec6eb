// The image window's "V400i2 Correction": the settings window with Shift held, else the short-wave correction of
// the window's image into a new file.
#include <QApplication>
#include <QGuiApplication>

#include "colour/shortwave_correction.h"
#include "colour/ui/shortwave_settings_form.h"
#include "image/ui/image_form.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {
namespace {

constexpr const char* kSaveCorrectedTitle = "Save Corrected Image";
constexpr const char* kSpectralImageFilter = "Spectral Image (*sif)";

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(name.toLocal8Bit().toStdString()); }
QString FromPath(const std::filesystem::path& path) { return QString::fromLocal8Bit(path.string().c_str()); }

}  // namespace

void TImageForm::V400i2CorrectionClick() {
  // Reads the Shift state at the moment of the click, not from a stored event.
  V400i2Correction(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
}

void TImageForm::V400i2Correction(bool shiftHeld) {
  // The settings window opens even when the window has no image.
  if (shiftHeld) {
    TShortWaveSettingsForm::ShowSettings();
    return;
  }
  if (!image_ || reconstructing()) return;
  // The dialog opens in the preset's folder with the preset's name, which is derived from the
  // window's data file.
  const std::filesystem::path preset = CorrectedImagePreset(LocalPath(dataFileName_));
  FileDialogRequest request;
  request.caption = kSaveCorrectedTitle;
  request.filters << kSpectralImageFilter;
  request.folder = FromPath(preset.parent_path());
  request.fileName = FromPath(preset);
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The corrected image is written to the chosen path; the wait cursor is shown only for the
  // length of this call and is restored before any error box.
  const ShortWaveResult result =
      CorrectShortWave(*image_, CurrentShortWaveSettings(), LocalPath(chosen.files.front()));
  QApplication::restoreOverrideCursor();
  if (!result.ok) Messages::Error(ToQt(result.message));
}

}  // namespace orv::ui
