// The "Select Wavelength" dialog of an image window: a check list of the image's bands, "&Show Color" and
// "&Show Gray" (which open the single-wavelength windows), "Select all", "Select none", "&Close", and "Save Bitmaps",
// which writes the checked bands as grey bitmaps (built, kept disabled in this edition).
#pragma once

#include <QDialog>
#include <vector>

#include "sif/band_table.h"

class QListWidget;
class QProgressBar;
class QPushButton;

namespace orv {
class SpectralImage;
}

namespace orv::ui {

class TSingleWaveForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Select Wavelength";
  static constexpr const char* kBitmapFilter = "Bitmap Image (*.bmp)";
  // The dialog's result.
  enum Result { kClosed = 0, kColour = 1, kGrey = 2 };

  TSingleWaveForm(QWidget* owner, const SpectralImage& image);

  // The dialog's copy of the band table, with the checks stored by the last button.
  const TPixelForReflect& bandTable() const { return bands_; }
  // The bands checked in the list, in band order.
  std::vector<int> CheckedBands() const;
  void SetChecked(int band, bool checked);

  void ShowColourClick() { Choose(kColour); }
  void ShowGreyClick() { Choose(kGrey); }
  void SelectAll(bool checked);
  // "Save Bitmaps": the checked bands as grey bitmaps beside the chosen name; the dialog stays open.
  void SaveBitmapsClick();

  QProgressBar* progressBar() const { return progress_; }

 private:
  void Choose(Result result);
  void StoreChecks();

  const SpectralImage& image_;
  TPixelForReflect bands_;
  QListWidget* list_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace orv::ui
