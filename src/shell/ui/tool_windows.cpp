#include "shell/ui/tool_windows.h"

#include "image/ui/zoom_form.h"
#include "instruments/ui/instrument_windows.h"
#include "shell/ui/main_form.h"

namespace orv::ui {

void RegisterToolWindows(MainForm& form) {
  // Each module adds its window here, e.g.
  //   form.SetToolWindowFactory(ToolWindow::RoiManager, [](MainForm& f) { return new TRoiManagerForm(f); });
  RegisterImageToolWindows(form);
  RegisterInstrumentToolWindows(form);
}

}  // namespace orv::ui
