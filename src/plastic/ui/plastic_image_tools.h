// The "Plastic Prediction" menu of an image window on "d2u" systems: the mask window and the mask with its overlay,
// "View Mask", "Add Blob Analysis to Model", "Add to Cumulative Results" and "Apply Model" with the image window's
// plastic classification window. One per image window, a child of it.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "plastic/apply_model.h"
#include "plastic/plastic_mask.h"
#include "plastic/ui/plastic_mask_overlay.h"

class QAction;
class QMenu;

namespace orv::ui {

class TImageForm;
class TPlasticMaskForm;
class TPlasticViewForm;

class PlasticImageTools : public QObject {
  Q_OBJECT

 public:
  // The engine Apply Model uses, or nullptr when there is none ready (the plastic analysis window's).
  using ClassifierSource = std::function<PixelClassifier*()>;
  static void SetClassifierSource(ClassifierSource source);

  // Wires the menu's actions (found by their object names) to a new tools object of the window.
  static PlasticImageTools* Attach(TImageForm& form, QMenu* menu);
  static PlasticImageTools* Of(const TImageForm& form);

  void CreateMaskClick();
  void ViewMaskClick();
  // Builds the mask over the image and shows the overlay; false (nothing changed) when the mask cannot be made.
  bool CreateRatioMask(int bandA, int bandB, double ratio);
  bool CreatePlasticMask2(int bandT, double threshold);
  // Classifies the image on a worker thread with a wait window; false when there was nothing to classify with or
  // it failed (the reason in lastError()).
  bool ApplyModelClick();

  const std::optional<PlasticMask>& mask() const { return mask_; }
  TPlasticMaskForm* maskForm() const;
  TPlasticViewForm* viewForm() const;
  // The mask overlay over the image control; nullptr until the first mask is made.
  MaskOverlay* overlay() const { return overlay_; }
  const QString& lastError() const { return lastError_; }

 private:
  PlasticImageTools(TImageForm& form, QMenu* menu);
  bool SetMask(PlasticMaskResult result);
  void EnsureOverlay();
  void PlaceOverlay();
  bool eventFilter(QObject* watched, QEvent* event) override;

  TImageForm& form_;
  QAction* viewMask_ = nullptr;
  QAction* addBlobs_ = nullptr;
  QAction* addCumulative_ = nullptr;
  std::optional<PlasticMask> mask_;
  MaskOverlay* overlay_ = nullptr;
  QPointer<TPlasticMaskForm> maskForm_;
  QPointer<TPlasticViewForm> viewForm_;
  QString lastError_;
};

}  // namespace orv::ui
