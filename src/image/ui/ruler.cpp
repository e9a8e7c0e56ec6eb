/*
 * Draws a millimetre ruler strip. The constructor fixes its thickness across its orientation and
 * lets it stretch along it. SetScale and SetTrack store a value and repaint only when it changed.
 * paintEvent redraws everything from scale_ and track_: shaded background, base line, ticks and
 * labels from RulerTicks, then the red track line on top.
 */
#include "image/ui/ruler.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include "common/number_format.h"

namespace orv::ui {

TRuler::TRuler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
  setObjectName(orientation == Qt::Horizontal ? "topRuler" : "leftRuler");
  if (orientation == Qt::Horizontal) {
    setFixedHeight(kThickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(kThickness);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

// Both hints are kThickness square; the fixed height or width from the constructor sets the cross
// size, and the Expanding policy lets the other side grow.
QSize TRuler::sizeHint() const { return {kThickness, kThickness}; }
QSize TRuler::minimumSizeHint() const { return {kThickness, kThickness}; }

// Setting the same value again causes no repaint, so this can be called on every mouse move.
void TRuler::SetScale(const RulerScale& scale) {
  if (scale == scale_) return;
  scale_ = scale;
  update();
}

void TRuler::SetTrack(int position) {
  if (position == track_) return;
  track_ = position;
  update();
}

void TRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool horizontal = orientation_ == Qt::Horizontal;
  const int length = horizontal ? width() : height();
  // White at the outer edge shading to silver towards the picture.
  QLinearGradient shade(0, 0, horizontal ? 0 : kThickness, horizontal ? kThickness : 0);
  shade.setColorAt(0.0, Qt::white);
  shade.setColorAt(1.0, QColor(192, 192, 192));
  p.fillRect(rect(), shade);
  p.setPen(QColor(128, 128, 128));
  if (horizontal) {
    // The base line sits on the inner edge: the last row of a top ruler, the last column of a left
    // one.
    p.drawLine(0, kThickness - 1, length, kThickness - 1);
  } else {
    p.drawLine(kThickness - 1, 0, kThickness - 1, length);
  }

  QFont font = p.font();
  font.setPixelSize(9);
  p.setFont(font);
  p.setPen(Qt::black);
  for (const RulerTick& tick : RulerTicks(scale_, length)) {
    // Ticks stand on the base line at kThickness - 1 = 20; a major tick at x = 50 on the top ruler
    // runs from y 11 to 20.
    const int tickLength = tick.major ? 9 : 4;
    if (horizontal) {
      p.drawLine(tick.position, kThickness - 1 - tickLength, tick.position, kThickness - 1);
    } else {
      p.drawLine(kThickness - 1 - tickLength, tick.position, kThickness - 1, tick.position);
    }
    if (!tick.major) continue;
    const QString label = QString::fromStdString(FormatGeneral(tick.mm, 6));
    if (horizontal) {
      // The 9-pixel label ends on baseline y = 9, above the major ticks that start at y = 11, and
      // begins 2 pixels right of its tick.
      p.drawText(tick.position + 2, 9, label);
    } else {
      // Written upwards along the ruler.
      p.save();
      p.translate(9, tick.position - 2);
      // After rotate(-90), text runs upwards from 2 pixels above the tick, and its glyphs lie left
      // of x = 9, clear of the ticks.
      p.rotate(-90);
      p.drawText(0, 0, label);
      p.restore();
    }
  }

  // track_ starts at -1, so no mark appears until SetTrack gives a position of zero or more.
  if (track_ >= 0) {
    p.setPen(QPen(Qt::red, 1));
    if (horizontal) {
      p.drawLine(track_, 0, track_, kThickness - 1);
    } else {
      p.drawLine(0, track_, kThickness - 1, track_);
    }
  }
}

}  // namespace orv::ui
