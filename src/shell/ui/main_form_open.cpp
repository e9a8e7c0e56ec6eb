// Opening spectral images. "&Open" (with its dialog), the four "&Reopen" entries and the command line all fill
// the open dialog's list of selected names and end here.
//
// The image windows are not part of the program yet: until they are, no image can be shown, so every selected
// name is reported as not openable. This file is where opening SIF files (filter index 1) and container
// headers (filter index 2) is carried out.
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::ui {

void MainForm::OpenSelectedFiles() {
  if (openFilterIndex_ == kOpenFilterContainer) {
    // A container is loaded from the first selected name only.
    if (!openFiles_.isEmpty()) Messages::Error(openFiles_.front() + kNotSpectralImage);
    return;
  }
  for (const QString& name : openFiles_) Messages::Error(name + kNotSpectralImage);
}

}  // namespace orv::ui
