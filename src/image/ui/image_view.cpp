/*
 * The image control draws the chosen source rectangle of its pixmap, or of a borrowed bitmap when
 * no pixmap exists, stretched over its whole area, then draws the overlay on top. It turns mouse,
 * leave and wheel input into signals in control coordinates. The panel is a grey background that
 * holds the control as a child, reports its resizes and wheel turns, and asks its layout for a
 * preferred size set from outside.
 */
#include "image/ui/image_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace orv::ui {

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {
  setObjectName("imageControl");
  // Moves are reported even with no button down.
  setMouseTracking(true);
  // Every paint covers the whole exposed area (black or picture), so Qt skips erasing the
  // background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
}

void ImageControl::SetPicture(const QPixmap& pixmap, const QImage* bitmap, const QRect& source) {
  pixmap_ = pixmap;
  // The bitmap is used only when there is no pixmap and the bitmap is non-null and non-empty; a
  // pixmap always wins.
  bitmap_ = pixmap.isNull() && bitmap != nullptr && !bitmap->isNull() ? bitmap : nullptr;
  source_ = source;
  update();
}

void ImageControl::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (!hasPicture() || source_.isEmpty()) {
    p.fillRect(event->rect(), Qt::black);
    return;
  }
  // The whole picture over the whole control: the painter is clipped to the exposed part, and the scaling only visits
  // clipped pixels, so a control zoomed to thousands of pixels stays cheap to draw.
  if (bitmap_ != nullptr) {
    p.drawImage(QRectF(rect()), *bitmap_, QRectF(source_));
  } else {
    p.drawPixmap(QRectF(rect()), pixmap_, QRectF(source_));
  }
  // The overlay is drawn only over a picture, never over the black fill.
  if (overlay_) overlay_(p);
  ++picturesPainted_;
  emit painted();
}

void ImageControl::mousePressEvent(QMouseEvent* event) { emit pressed(event->position().toPoint(), event->button()); }

void ImageControl::mouseMoveEvent(QMouseEvent* event) { emit moved(event->position().toPoint()); }

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
  emit released(event->position().toPoint(), event->button());
}

void ImageControl::leaveEvent(QEvent*) { emit left(); }

void ImageControl::wheelEvent(QWheelEvent* event) {
  // Only the vertical delta is passed on. Accepting the event stops it from reaching the parent
  // panel, which would report it a second time.
  emit wheelTurned(event->angleDelta().y());
  event->accept();
}

ImagePanel::ImagePanel(QWidget* parent) : QWidget(parent) {
  setObjectName("imagePanel");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(96, 96, 96));
  setPalette(palette);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  control_ = new ImageControl(this);
}

void ImagePanel::SetPreferredSize(QSize size) {
  preferred_ = size;
  updateGeometry();
}

QSize ImagePanel::sizeHint() const { return preferred_; }
// The panel never shrinks below 32 × 32.
QSize ImagePanel::minimumSizeHint() const { return {32, 32}; }

void ImagePanel::resizeEvent(QResizeEvent*) { emit resized(); }

void ImagePanel::wheelEvent(QWheelEvent* event) {
  emit wheelTurned(event->angleDelta().y());
  event->accept();
}

}  // namespace orv::ui
