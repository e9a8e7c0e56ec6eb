/*
 * Keeps one ink-jet preview image per window and decides when it replaces the picture on screen.
 * Prepare sizes the image before a conversion, Fill copies the converted colours into it, Refresh
 * enables the "Preview" item, and Paint copies the image over the window bitmap. The filled_ flag
 * ties these steps together: a change of size clears it, and shown() requires it together with an
 * enabled, checked action, so an image that was never filled is never painted.
 */
#include "inkjet/ui/image_preview.h"

#include <QAction>
#include <QPainter>
#include <cstring>

#include "image/ui/image_form.h"

namespace orv::ui {

ImageInkjetPreview::ImageInkjetPreview(TImageForm& form, QAction* previewAction)
    : QObject(&form), form_(form), action_(previewAction) {
  // Of finds the preview through this name among the form's direct children.
  setObjectName("inkjetPreview");
  if (action_ != nullptr) {
    action_->setCheckable(true);
    action_->setEnabled(false);
    // Checked or not, the picture is made again and the squares drawn over it.
    connect(action_, &QAction::toggled, this, [this] { form_.RefreshOverlays(); });
  }
  // A new reconstruction puts the normal picture on screen: the preview goes back over it while it is shown.
  connect(&form, &TImageForm::pictureShown, this, [this] {
    if (shown()) form_.RefreshOverlays();
  });
}

ImageInkjetPreview* ImageInkjetPreview::Of(const TImageForm& form) {
  return form.findChild<ImageInkjetPreview*>("inkjetPreview", Qt::FindDirectChildrenOnly);
}

bool ImageInkjetPreview::Prepare(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // A conversion of the same size keeps the image and its filled state, so the last preview stays
  // valid until Fill overwrites it.
  if (image_.width() == width && image_.height() == height) return true;
  filled_ = false;
  image_ = QImage(width, height, QImage::Format_BGR888);
  if (image_.isNull()) return false;
  image_.fill(Qt::black);
  return true;
}

void ImageInkjetPreview::Fill(const std::vector<DisplayColour>& colours, int width, int height) {
  if (image_.width() != width || image_.height() != height ||
      colours.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return;
  static_assert(sizeof(DisplayColour) == 3, "display colours are packed blue, green, red bytes");
  // The copy goes row by row because QImage scan lines can be padded. With width 5, each row
  // copies 15 bytes from colour y*5, while the scan line holds 16 bytes.
  for (int y = 0; y < height; ++y) {
    std::memcpy(image_.scanLine(y), colours.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                static_cast<std::size_t>(width) * 3);
  }
  filled_ = true;
}

void ImageInkjetPreview::Refresh(bool previewOption) {
  // The item is enabled only while the option is on and a preview was filled. Both toggling the
  // item and this refresh go through RefreshOverlays.
  if (action_ != nullptr) action_->setEnabled(previewOption && filled_);
  form_.RefreshOverlays();
}

bool ImageInkjetPreview::shown() const {
  return action_ != nullptr && action_->isEnabled() && action_->isChecked() && filled_;
}

bool ImageInkjetPreview::Paint(QImage& bitmap) const {
  if (!shown() || bitmap.size() != image_.size()) return false;
  // With the same format the rows are copied raw. Otherwise QPainter converts the image, and
  // Source mode replaces the pixels instead of blending them.
  if (bitmap.format() == image_.format()) {
    const auto rowBytes = static_cast<std::size_t>(image_.width()) * 3;
    for (int y = 0; y < image_.height(); ++y) std::memcpy(bitmap.scanLine(y), image_.constScanLine(y), rowBytes);
  } else {
    QPainter painter(&bitmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image_);
  }
  return true;
}

}  // namespace orv::ui
