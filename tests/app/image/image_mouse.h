// The mouse over an image window's picture, for window tests: where a pixel is on the control, and moves sent to
// the control directly (not every platform moves a real pointer).
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>

#include "image/ui/image_form.h"
#include "image/ui/image_view.h"
#include "image/view_geometry.h"

namespace orv::test {

// A position of the image control whose pixel is (s, l); -1 for a coordinate the view does not show.
inline QPoint PositionOf(const ui::TImageForm& w, int s, int l) {
  const ViewMapping m = w.viewMapping();
  QPoint p(-1, -1);
  for (int x = 0; x < m.control.width && p.x() < 0; ++x)
    if (PixelAt(m, x, 0)->s == s) p.setX(x);
  for (int y = 0; y < m.control.height && p.y() < 0; ++y)
    if (PixelAt(m, 0, y)->l == l) p.setY(y);
  return p;
}

// The mouse moving over the image control with `buttons` held.
inline void MoveMouse(ui::TImageForm& w, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
  QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(w.imageControl()->mapToGlobal(at)), Qt::NoButton, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(w.imageControl(), &event);
}

}  // namespace orv::test
