// A millimetre ruler along the top or the left of the image: 21 pixels thick, white shading to silver, ticks and labels
// from its scale and start, and a track mark that follows the mouse.
#pragma once

#include <QWidget>

#include "image/view_geometry.h"

namespace orv::ui {

class TRuler : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kThickness = 21;

  TRuler(Qt::Orientation orientation, QWidget* parent = nullptr);

  Qt::Orientation orientation() const { return orientation_; }
  void SetScale(const RulerScale& scale);
  const RulerScale& scale() const { return scale_; }
  // Track mark at `position` pixels from the ruler's start; a negative position hides it.
  void SetTrack(int position);
  int track() const { return track_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::Orientation orientation_;
  RulerScale scale_;
  int track_ = -1;
};

}  // namespace orv::ui
