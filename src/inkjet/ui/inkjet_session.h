// The ink-jet state the windows share for the life of the process: the profiler with its colour table, the
// seven conversion parameters and the options, and the switch that shows the ink-jet entry points.
#pragma once

#include <QObject>
#include <QString>

#include "inkjet/lab_to_cmyk.h"
#include "inkjet/profiler.h"

namespace orv::ui {

class MainForm;

// The ink-jet windows' entry points are built but hidden; ORVALEN_SHOW_INKJET=1 in the environment shows them
// (for tests and screenshots).
inline constexpr const char* kShowInkjetVariable = "ORVALEN_SHOW_INKJET";
bool InkjetWindowsShown();

class InkjetSession : public QObject {
  Q_OBJECT

 public:
  static InkjetSession& Get();

  TProfiler& profiler() { return profiler_; }
  // The seven parameters (weights as typed) with the interpolation and reproducibility options.
  ConversionParams& params() { return params_; }
  bool gamutPreview() const { return gamutPreview_; }
  void setGamutPreview(bool on) { gamutPreview_ = on; }

  // LoadColorTable with the program's reactions: a parse error is shown; a table without an entry free of ink
  // gives its warning; every outcome is announced (tableChanged) so that the windows refresh.
  TProfiler::LoadOutcome LoadColorTable(const QString& path);
  // LoadPattern: the profiling pattern from a `.tpm` file, every patch square dropped, the table replaced by the
  // pattern's zeroed entries and the table no longer ready. A file that does not load shows its error, leaves
  // no pattern and keeps the table. Returns 0 or -1.
  int LoadPattern(const QString& path);
  // MeasureColorTable: the patch squares of the last profiling marking give the entries' colours (nothing
  // without a table, a working pattern or squares); announced with tableMeasured.
  void MeasureColorTable();
  // The file name (no folder) of the loaded table, empty when none.
  QString tableFileName() const;

 signals:
  void tableChanged();
  // A chart was dropped because the loaded table does not fit it.
  void patternDropped();
  // The table's entries were measured (or replaced by a pattern's): a visible viewer shows them again.
  void tableMeasured();

 private:
  TProfiler profiler_;
  ConversionParams params_;
  bool gamutPreview_ = false;
};

// Gives the main window the setup dialog ("Ink-Jet Color Matching") and the TIFF converter ("Tif Lab -> Tif
// CMYK"), enables the converter's command while a table is loaded, and shows both commands when asked to.
void RegisterInkjetWindows(MainForm& form);

}  // namespace orv::ui
