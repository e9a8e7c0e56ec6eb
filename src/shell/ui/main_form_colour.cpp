// The main window's use of the colour tables, kept in a file of its own: the colour headers and the settings
// record header both define the default table file names, so they are never included together.
#include "colour/colorimetry.h"
#include "shell/ui/colour_panel.h"
#include "shell/ui/main_form.h"

namespace orv::ui {

ColorimetryTables& MainForm::colourTables() { return ProcessColorimetry(); }

ColourTablesOutcome MainForm::LoadColourTableFiles(const std::string& observerFile, const std::string& illuminantFile) {
  const StartupTablesResult loaded =
      LoadStartupTables(ProcessColorimetry(), observerFile, illuminantFile, options_.programFolder);
  ColourTablesOutcome outcome;
  outcome.observerPath = loaded.observerPath.string();
  outcome.illuminantPath = loaded.illuminantPath.string();
  for (const TableMessage& m : loaded.messages) {
    outcome.messages.push_back({m.kind == TableMessage::Kind::kError, m.text});
  }
  return outcome;
}

double MainForm::ShowColourSample(const ColourSample& sample) {
  ColourReadout readout;
  readout.lab = {sample.L, sample.a, sample.b};
  readout.x = sample.x;
  readout.y = sample.y;
  readout.Y = sample.Y;
  readout.red = sample.colour.red;
  readout.green = sample.colour.green;
  readout.blue = sample.colour.blue;
  return ShowColourSample(readout);
}

}  // namespace orv::ui
