#include "plastic/ui/plastic_mask_overlay.h"

#include <QPainter>
#include <QPaintEvent>

#include "plastic/plastic_mask.h"

namespace orv::ui {

MaskOverlay::MaskOverlay(QWidget* control) : QWidget(control) {
  setObjectName("maskOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

void MaskOverlay::SetMask(const PlasticMask& mask) {
  picture_ = QImage(mask.samples, mask.lines, QImage::Format_RGB888);
  drawn_ = QImage(mask.samples, mask.lines, QImage::Format_ARGB32_Premultiplied);
  const QRgb veil = qPremultiply(qRgba(255, 255, 255, kVeilAlpha));
  for (int l = 0; l < mask.lines; ++l) {
    uchar* rgb = picture_.scanLine(l);
    auto* argb = reinterpret_cast<QRgb*>(drawn_.scanLine(l));
    for (int s = 0; s < mask.samples; ++s) {
      const bool kept = mask.Kept(s, l);
      const uchar v = kept ? 255 : 0;
      rgb[3 * s] = rgb[3 * s + 1] = rgb[3 * s + 2] = v;
      argb[s] = kept ? veil : 0u;
    }
  }
  update();
}

void MaskOverlay::paintEvent(QPaintEvent*) {
  if (drawn_.isNull()) return;
  // Over the whole widget, which covers the image control: the painter is clipped to the exposed part, and without
  // smoothing every mask pixel stays a sharp block at any zoom, as the image's own pixels do.
  QPainter p(this);
  p.drawImage(QRectF(rect()), drawn_, QRectF(drawn_.rect()));
}

}  // namespace orv::ui
