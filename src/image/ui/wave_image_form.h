// A single-wavelength window ("WaveImage"): one band of an image as reflectance, in grey or tinted with the hue of
// its wavelength, with the cursor readout, "Normalize", "&Info" and "&Save" (a Single Wave Image text file or a
// bitmap of the picture). It keeps its own copy of the band and does not follow later changes of the source.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "image/single_band.h"
#include "sif/sif_header.h"

class QCheckBox;
class QLabel;

namespace orv::ui {

class ImageControl;
class TImageInfoForm;

class TWaveImageForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kObjectName = "WaveImage";
  static constexpr const char* kSaveFilterText = "Single Wave Image (*.swf)";
  static constexpr const char* kSaveFilterBitmap = "Bitmap File (*.bmp)";
  // Windows open at 64 + 16 k pixels for the k-th window.
  static constexpr int kFirstPlace = 64;
  static constexpr int kPlaceStep = 16;

  // A window of `band`, titled after the source window's title; shown tinted when `colour`.
  TWaveImageForm(QWidget* owner, SingleBand band, const SifHeader& sourceHeader, const QString& sourceTitle,
                 bool colour);
  ~TWaveImageForm() override;

  const SingleBand& band() const { return band_; }
  const SifHeader& header() const { return header_; }
  bool colour() const { return colour_; }
  BandWeights weights() const { return weights_; }
  bool normalized() const;
  void SetNormalized(bool on);
  const QImage& bitmap() const { return bitmap_; }
  ImageControl* imageControl() const { return control_; }
  QString xText() const;
  QString yText() const;
  QString valueText() const;

  // The cursor readout at a position of the picture.
  void ReadAt(QPoint position);
  void InfoClick();
  void SaveClick();
  // The two kinds of file "&Save" writes; false after the error message.
  bool SaveText(const QString& chosen);
  bool SaveBitmap(const QString& chosen);

 private:
  void ShowPicture();
  void SizeFirstTime();

  SingleBand band_;
  SifHeader header_;
  bool colour_ = false;
  BandWeights weights_;
  float mmPerPixelX_ = 1.0f;
  float mmPerPixelY_ = 1.0f;
  QImage bitmap_;
  QPixmap pixmap_;
  ImageControl* control_ = nullptr;
  QLabel* x_ = nullptr;
  QLabel* y_ = nullptr;
  QLabel* value_ = nullptr;
  QCheckBox* normalize_ = nullptr;
  QPointer<TImageInfoForm> info_;
};

}  // namespace orv::ui
