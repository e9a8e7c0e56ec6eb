/*
 * Performs the "Plastic Prediction" steps over every open image window without a user, collecting
 * the failures instead of stopping at the first. It keeps the image windows that have a tools
 * object and triggers the plastic analysis action so the prediction window and its engine exist.
 * Then, for each window, it opens the mask window, clicks its threshold Apply Mask button and runs
 * Apply Model.
 */
#include "plastic/ui/plastic_script.h"

#include <QAction>
#include <QPushButton>

#include "image/ui/image_form.h"
#include "plastic/ui/plastic_image_tools.h"
#include "plastic/ui/plastic_mask_form.h"
#include "plastic/ui/prediction_form.h"
#include "shell/system_config.h"
#include "shell/ui/main_form.h"

namespace orv::ui {

bool ApplyModelToOpenImages(MainForm& form, QString* error) {
  // Stores the text only when a place for it was given, and returns false in every case.
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (form.systemConfig().systemType() != SystemType::D2u) return fail("Apply Model needs a d2u system (Orvix.ini)");
  QList<TImageForm*> images;
  for (ImageWindowBase* w : form.imageWindows())
    if (auto* image = dynamic_cast<TImageForm*>(w); image && PlasticImageTools::Of(*image)) images.append(image);
  if (images.isEmpty()) return fail("Apply Model needs an open image");

  QAction* analysis = form.findChild<QAction*>("plasticAnalysisAction");
  if (!analysis) return fail("the plastic analysis window is not available");
  analysis->trigger();
  // Whether the trigger produced a prediction window with a ready engine is checked through
  // Instance and classifier().
  TPredictionForm* prediction = TPredictionForm::Instance();
  if (!prediction || !prediction->classifier()) return fail("the prediction engine is not ready");

  QStringList failures;
  for (TImageForm* image : images) {
    PlasticImageTools* tools = PlasticImageTools::Of(*image);
    tools->CreateMaskClick();
    if (TPlasticMaskForm* mask = tools->maskForm())
      if (auto* apply = mask->findChild<QPushButton*>("applyThresholdMaskButton")) apply->click();
    if (!tools->ApplyModelClick())
      failures << image->windowTitle() + ": " + (tools->lastError().isEmpty() ? "not classified" : tools->lastError());
  }
  if (!failures.isEmpty()) return fail(failures.join("; "));
  return true;
}

}  // namespace orv::ui
