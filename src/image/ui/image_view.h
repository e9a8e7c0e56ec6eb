// The picture of an image window: the image control, which shows the window's bitmap stretched over its own size, and
// the viewing panel that holds it. The control is as large as the zoom makes it; the panel shows the part the scroll
// bars select. Both only draw and pass mouse events on; TImageForm decides what they mean.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QPainter;

namespace orv::ui {

class ImageControl : public QWidget {
  Q_OBJECT

 public:
  explicit ImageControl(QWidget* parent = nullptr);

  // The picture to show: `source` of `pixmap` (the image's pixels, without the bitmap's padding columns). When
  // the pixmap could not be made (a picture too large for a second copy) the bitmap itself is drawn; it must
  // stay alive and unchanged until the next call.
  void SetPicture(const QPixmap& pixmap, const QImage* bitmap, const QRect& source);
  bool hasPicture() const { return !pixmap_.isNull() || bitmap_ != nullptr; }
  // How many times the control has drawn a picture.
  int picturesPainted() const { return picturesPainted_; }
  // Drawn over the picture on every paint (the outlines of the regions), in control coordinates.
  void SetOverlay(std::function<void(QPainter&)> overlay) { overlay_ = std::move(overlay); }

 signals:
  void pressed(QPoint position, Qt::MouseButton button);
  void released(QPoint position, Qt::MouseButton button);
  void moved(QPoint position);
  void left();
  void painted();
  void wheelTurned(int delta);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QPixmap pixmap_;
  const QImage* bitmap_ = nullptr;
  QRect source_;
  int picturesPainted_ = 0;
  std::function<void(QPainter&)> overlay_;
};

// The viewing panel: a dark area in which the control sits, centred when smaller, scrolled when larger.
class ImagePanel : public QWidget {
  Q_OBJECT

 public:
  explicit ImagePanel(QWidget* parent = nullptr);
  ImageControl* control() const { return control_; }
  // The size the panel asks for (the first sizing makes it the control's size).
  void SetPreferredSize(QSize size);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void resized();
  void wheelTurned(int delta);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  ImageControl* control_ = nullptr;
  QSize preferred_{400, 300};
};

}  // namespace orv::ui
