/*
 * Hands the main window to the window registration of each module in one call, so that the menus
 * can open the setup, image, instrument, SIF, inkjet and plastic tool windows.
 */
#include "shell/ui/tool_windows.h"

#include "image/ui/roi_manager_form.h"
#include "image/ui/sif_converter_form.h"
#include "image/ui/zoom_form.h"
#include "inkjet/ui/inkjet_session.h"
#include "instruments/ui/instrument_windows.h"
#include "instruments/ui/time_delay_form.h"
#include "plastic/ui/prediction_form.h"
#include "shell/ui/main_form.h"
#include "shell/ui/main_setup_form.h"
#include "sif/ui/join_form.h"

namespace orv::ui {

void RegisterToolWindows(MainForm& form) {
  // Each module adds its window here, e.g.
  //   form.SetToolWindowFactory(ToolWindow::RoiManager, [](MainForm& f) { return new TRoiManagerForm(f); });
  RegisterMainSetupWindow(form);
  // Every call gets only the form, so what each module registers is decided inside that module.
  RegisterImageToolWindows(form);
  RegisterRoiManagerWindow(form);
  RegisterSifConverterWindow(form);
  RegisterInstrumentToolWindows(form);
  RegisterTimeDelayWindow(form);
  RegisterSifJoinWindow(form);
  RegisterInkjetWindows(form);
  RegisterPlasticAnalysisWindow(form);
}

}  // namespace orv::ui
