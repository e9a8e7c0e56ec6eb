// Apply Model without a user, for "orvalen --apply-model": the steps a user takes on a "d2u" system, in order.
#pragma once

#include <QString>

namespace orv::ui {

class MainForm;

// Opens the plastic analysis window (its engine loads with it), then in every open image window makes the
// default threshold mask through the mask window and applies the model, as the "Plastic Prediction" menu does.
// False with the reason in `error` when the system is not "d2u", no image is open, the engine is not ready or a
// window cannot be classified (the other windows are still tried).
bool ApplyModelToOpenImages(MainForm& form, QString* error);

}  // namespace orv::ui
