/*
 * Holds the process-wide ink-jet session and connects the profiler, the profiling patterns and the
 * windows. Loading a table or a pattern goes through the profiler, shows any message, emits
 * tableChanged, and then measures the table from the last patch squares, which emits
 * tableMeasured. A table that does not fit the chart also discards the patterns and emits
 * patternDropped. RegisterInkjetWindows installs the two window factories, makes every profiling
 * marking trigger a new measurement, and keeps the converter command enabled only while a table
 * path is set.
 */
#include "inkjet/ui/inkjet_session.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>

#include "colour/colorimetry.h"
#include "inkjet/table_measure.h"
#include "inkjet/ui/image_marking.h"
#include "inkjet/ui/tif_profiler_form.h"
#include "inkjet/ui/tiff_param_form.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::ui {

bool InkjetWindowsShown() {
  // Only the exact value "1" shows the windows; any other value, or an unset variable, keeps them
  // hidden.
  const char* v = std::getenv(kShowInkjetVariable);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

InkjetSession& InkjetSession::Get() {
  static InkjetSession* session = new InkjetSession;  // lives as long as the process
  return *session;
}

TProfiler::LoadOutcome InkjetSession::LoadColorTable(const QString& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TProfiler::LoadOutcome o = profiler_.LoadColorTable(path.toStdString(), ProcessColorimetry());
  // The cursor comes back whatever happened, before any box is shown.
  QApplication::restoreOverrideCursor();
  // A negative result is a failure, and its message is shown only when it is not empty. A warning
  // is shown whatever the result.
  if (o.result < 0 && !o.message.empty()) Messages::Error(QString::fromStdString(o.message));
  if (!o.warning.empty()) Messages::Warning(QString::fromStdString(o.warning));
  if (o.result == 1) {
    // The table does not fit the chart: both patterns and their squares go.
    ProfilingPatterns::Get().Discard();
    emit patternDropped();
  }
  // tableChanged is emitted even after a failed load, so the windows show the current state.
  // Measuring happens only when the result is not negative.
  emit tableChanged();
  if (o.result >= 0) MeasureColorTable();
  return o;
}

int InkjetSession::LoadPattern(const QString& path) {
  ProfilingPatterns& patterns = ProfilingPatterns::Get();
  const PatternLoadResult r = patterns.Load(path.toStdString());
  if (!r.ok()) {
    // A failed pattern load also discards the profiler's patterns, matching ProfilingPatterns,
    // which keeps no pattern after a failed load.
    profiler_.DiscardPatterns();
    // A file with the wrong root element gets a message naming the file; every other failure shows
    // the reader's own text.
    Messages::Error(r.code == PatternLoad::kWrongRoot
                        ? QString("%1 is not a pattern file").arg(QFileInfo(path).fileName())
                        : QString::fromStdString(r.error));
    return -1;
  }
  const TPatternProfilesT& loaded = *patterns.loaded();
  // The profiler takes its grid from the loaded pattern, its table from the pattern's zeroed
  // entries, and a recomputed white. The table is marked not ready.
  profiler_.SetPatternGrid({loaded.NPatches, loaded.NRows, loaded.NColumns});
  profiler_.table() = TableForPattern(loaded);
  profiler_.RecomputeWhite(ProcessColorimetry());
  profiler_.setTableReady(false);
  // The windows follow: "Start Elaboration" waits for a table loaded again.
  emit tableChanged();
  MeasureColorTable();
  return 0;
}

void InkjetSession::MeasureColorTable() {
  const ProfilingPatterns& patterns = ProfilingPatterns::Get();
  // The table is measured only when a table, a working pattern and patch squares all exist.
  // tableMeasured is emitted in every case.
  if (!profiler_.table().empty() && patterns.working() && !patterns.patchSquares().empty())
    orv::MeasureColorTable(profiler_.table(), patterns.patchSquares(), ProcessColorimetry());
  emit tableMeasured();
}

QString InkjetSession::tableFileName() const {
  const auto& p = profiler_.tablePath();
  return p.empty() ? QString() : QString::fromStdString(p.filename().string());
}

void RegisterInkjetWindows(MainForm& form) {
  form.SetToolWindowFactory(ToolWindow::InkJetSetup, [](MainForm& main) -> QWidget* { return new TTiffParamForm(main); });
  form.SetToolWindowFactory(ToolWindow::TifLabToTifCmyk,
                            [](MainForm& main) -> QWidget* { return new TTifProfilerForm(&main); });
  // Every profiling marking measures the table at once.
  ProfilingPatterns::Get().onMarked = [](const std::vector<TLevelSquareS>&) { InkjetSession::Get().MeasureColorTable(); };
  QAction* setup = form.findChild<QAction*>("inkJetSetupAction");
  QAction* convert = form.findChild<QAction*>("tifLabToTifCmykAction");
  if (InkjetWindowsShown()) {
    if (setup) setup->setVisible(true);
    if (convert) convert->setVisible(true);
  }
  if (convert) {
    // The action is the context object, so the connection ends when the action is destroyed. The
    // enabled state changes only when tableChanged is emitted.
    QObject::connect(&InkjetSession::Get(), &InkjetSession::tableChanged, convert, [convert] {
      convert->setEnabled(!InkjetSession::Get().profiler().tablePath().empty());
    });
  }
}

}  // namespace orv::ui
