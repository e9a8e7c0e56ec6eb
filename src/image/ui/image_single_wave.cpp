// The image window's Tools "&Single wavelength": the "Select Wavelength" dialog, then one single-wavelength window
// per chosen band, replacing the windows opened from this image before.
#include <QPointer>

#include "image/single_band.h"
#include "image/ui/image_form.h"
#include "image/ui/single_wave_form.h"
#include "image/ui/wave_image_form.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {

QList<TWaveImageForm*> TImageForm::waveWindows() const {
  QList<TWaveImageForm*> open;
  // Only windows that still exist are returned; a QPointer reads null once its window is deleted.
  for (const QPointer<TWaveImageForm>& w : waveWindows_)
    if (!w.isNull()) open.append(w.data());
  return open;
}

void TImageForm::CloseWaveWindows() {
  for (QPointer<TWaveImageForm>& w : waveWindows_) {
    if (!w.isNull()) w->close();
    // Every slot is cleared, including those of windows just asked to close.
    w = nullptr;
  }
}

void TImageForm::SingleWavelengthClick() {
  if (!image_) return;
  // Lab images are refused with a message.
  if (image_->isLab()) {
    Messages::Information(kSingleBandLabRefused);
    return;
  }
  QPointer<TImageForm> self(this);
  TSingleWaveForm dialog(this, *image_);
  const int result = dialog.exec();
  // exec() runs an event loop, so this window or its image can disappear while the dialog is open;
  // the guard avoids touching either afterwards.
  if (self.isNull() || !image_ || result == TSingleWaveForm::kClosed) return;
  const TPixelForReflect& chosen = dialog.bandTable();
  // The dialog's band choices are copied into the image before any band is extracted.
  for (std::size_t b = 0; b < chosen.size(); ++b) image_->SetBandSelected(static_cast<int>(b), chosen[b].selected);

  CloseWaveWindows();
  // Slots are indexed by band number, so waveWindows_[b] is the window of band b.
  waveWindows_.assign(static_cast<std::size_t>(bandCount_), nullptr);
  int k = 0;
  for (std::size_t b = 0; b < chosen.size(); ++b) {
    if (!chosen[b].selected) continue;
    std::string why;
    std::optional<SingleBand> band = ExtractBand(*image_, static_cast<int>(b), &why);
    if (!band) {
      Messages::Error(QString::fromStdString(why));
      // A band that cannot be extracted shows its reason and is skipped; the other bands still
      // open.
      continue;
    }
    auto* window = new TWaveImageForm(this, std::move(*band), image_->header(), windowTitle(),
                                      result == TSingleWaveForm::kColour);
    // k counts the windows actually opened, so they cascade without gaps. For example, the third
    // window opened (k = 2) sits at kFirstPlace + 2 × kPlaceStep on both axes.
    const int place = TWaveImageForm::kFirstPlace + TWaveImageForm::kPlaceStep * k++;
    window->move(place, place);
    window->show();
    waveWindows_[b] = window;
  }
}

}  // namespace orv::ui
