// The image window's Tools "Acquisition Analysis": one analysis window per image window, created on first use
// and shown again afterwards; it goes when it is closed or when the image window closes.
#include "image/ui/image_analysis_form.h"
#include "image/ui/image_form.h"

namespace orv::ui {

void TImageForm::AcquisitionAnalysisClick() {
  if (!image_) return;
  if (!analysis_) {
    analysis_ = new TImageAnalysisForm(this, *image_);
    // Over its image window, where the user looks, rather than wherever the window manager finds room.
    analysis_->move(frameGeometry().topLeft() + QPoint(30, 30));
  }
  analysis_->show();
  analysis_->raise();
  analysis_->activateWindow();
}

TImageAnalysisForm* TImageForm::analysisForm() const { return analysis_.data(); }

}  // namespace orv::ui
