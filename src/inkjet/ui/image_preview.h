// The ink-jet preview of an image window: the look of the printed result of the window's last "Start Elaboration",
// and the Profiling menu's "Preview" check item that puts it on screen in place of the reconstructed picture. The
// preview belongs to the window; the next conversion overwrites it.
#pragma once

#include <QImage>
#include <QObject>
#include <vector>

#include "colour/colorimetry.h"

class QAction;

namespace orv::ui {

class TImageForm;

class ImageInkjetPreview : public QObject {
  Q_OBJECT

 public:
  // Takes over `previewAction` ("Preview": checkable, disabled until a preview exists) of `form`.
  ImageInkjetPreview(TImageForm& form, QAction* previewAction);
  // The preview of `form`, nullptr when the window has none (no Profiling menu).
  static ImageInkjetPreview* Of(const TImageForm& form);

  // Before a conversion with the ink-jet preview option on: the preview image of the displayed bitmap's size,
  // made once and reused. False when it cannot be allocated (the conversion then runs without preview).
  bool Prepare(int width, int height);
  // A conversion that completed with a preview: `colours` are width x height display colours, row by row from
  // the top. Ignored unless they fit the prepared image.
  void Fill(const std::vector<DisplayColour>& colours, int width, int height);
  // After a conversion ended: "Preview" is enabled when the ink-jet preview option is on and a preview exists;
  // the window shows the preview when "Preview" is enabled and checked, else its normal picture, and the pattern
  // squares are drawn again.
  void Refresh(bool previewOption);

  // The preview is to be on screen.
  bool shown() const;
  // Copies the preview into the window's bitmap when it is to be on screen; false (bitmap untouched) otherwise.
  bool Paint(QImage& bitmap) const;
  const QImage& image() const { return image_; }
  bool filled() const { return filled_; }
  QAction* action() const { return action_; }

 private:
  TImageForm& form_;
  QAction* action_ = nullptr;
  QImage image_;
  bool filled_ = false;
};

}  // namespace orv::ui
