// The main window's use of the colour tables, kept in a file of its own: the colour headers and the settings
// record header both define the default table file names, so they are never included together.
#include "colour/colorimetry.h"
#include "shell/ui/colour_panel.h"
#include "shell/ui/main_form.h"

namespace orv::ui {

const ColorimetryTables& MainForm::colourTables() { return ProcessColorimetry(); }

ColourTablesOutcome MainForm::LoadColourTableFiles(const std::string& observerFile, const std::string& illuminantFile) {
  const StartupTablesResult loaded =
      LoadProcessStartupTables(observerFile, illuminantFile, options_.programFolder);
  ColourTablesOutcome outcome;
  outcome.observerPath = loaded.observerPath.string();
  outcome.illuminantPath = loaded.illuminantPath.string();
  for (const TableMessage& m : loaded.messages) {
    outcome.messages.push_back({m.kind == TableMessage::Kind::kError, m.text});
  }
  return outcome;
}

void MainForm::RefreshChromaticityLocus() {
  // The chromaticities shown are those of the white-normalised values X/Xn, Y/Yn, Z/Zn, so the locus is drawn
  // the same way from the weights of each colour point: monochromatic light seen under the current tables.
  const ColorimetryTables& t = ProcessColorimetry();
  QList<QPointF> locus;
  const WhitePoint white = t.whitePoint();
  if (white.Xn > 0.0f && white.Yn > 0.0f && white.Zn > 0.0f) {
    for (const auto& w : t.weights()) {
      if (const std::optional<Chromaticity> c = ChromaticityOf({w[0], w[1], w[2]}, white))
        locus.append(QPointF(c->x, c->y));
    }
  }
  colour_->SetChromaticityLocus(locus);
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
