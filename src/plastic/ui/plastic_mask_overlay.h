// The mask overlay of an image window: the mask's 24-bit picture (white for kept pixels, black for masked ones)
// laid over the image control and stretched like the image, so it follows zoom and scrolling with it.
//
// It is drawn transparent: black is the transparent colour, so masked pixels show the image unchanged, and white is
// laid over the kept pixels as a half-opaque veil, so they show lightened but with the image still visible through.
#pragma once

#include <QImage>
#include <QWidget>

namespace orv {
struct PlasticMask;
}

namespace orv::ui {

class MaskOverlay : public QWidget {
  Q_OBJECT

 public:
  // How opaque the white of kept pixels is drawn (0 to 255).
  static constexpr int kVeilAlpha = 128;

  explicit MaskOverlay(QWidget* control);

  // The mask's picture: samples × lines, 24 bits, white kept and black masked.
  void SetMask(const PlasticMask& mask);
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;  // the 24-bit mask picture
  QImage drawn_;    // the same with black made transparent and white as the veil
};

}  // namespace orv::ui
