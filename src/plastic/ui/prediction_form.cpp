/*
 * Runs the plastic analysis tool window, with pages for the prediction engine, the global mask
 * settings and multi-zone elaboration, plus a status bar. It owns a PredictionEngine and an
 * EngineClassifier over it. classifier() hands out the classifier only while the engine is ready,
 * and RegisterPlasticAnalysisWindow routes PlasticImageTools' classifier source through the live
 * instance kept in g_form. Button handlers call the engine, show its status as text and refill the
 * class grid. They also switch which buttons are enabled after a free, a KQ load or an EV load.
 * The mask page writes GlobalPlasticMaskSettings, which mask windows read when they are built.
 */
#include "plastic/ui/prediction_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "colour/resample.h"
#include "common/number_format.h"
#include "image/ui/image_form.h"
#include "sif/spectral_image.h"
#include "plastic/plastic_mask.h"
#include "plastic/ui/plastic_image_tools.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::ui {

namespace {
// A QPointer, so Instance returns nullptr once the window has been destroyed; the most recently
// constructed window is the one returned.
QPointer<TPredictionForm> g_form;
}  // namespace

TPredictionForm* TPredictionForm::Instance() { return g_form.data(); }

TPredictionForm::TPredictionForm(MainForm& main, const std::filesystem::path& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), main_(main),
      engine_(std::make_unique<PredictionEngine>(programFolder)) {
  setObjectName("predictionForm");
  setWindowTitle(kTitle);
  classifier_ = std::make_unique<EngineClassifier>(*engine_);
  // The window runs GetParNum, GetParName and SetElabDtFmt itself after a KQ model has loaded (Auto setting), so
  // that each shows its status and SetElabDtFmt reads the three fields as its button does.
  engine_->SetAutoSetting(false);
  // Set before the pages are built and the default engine is selected.
  g_form = this;

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("predictionTabs");
  tabs_->addTab(MakeEnginePage(), "Prediction Engine");
  tabs_->addTab(MakeMaskPage(), "Mask Settings");
  tabs_->addTab(MakeMultiZonePage(), "Multi Zone Elaboration");

  auto* bar = new QStatusBar(this);
  bar->setSizeGripEnabled(false);
  status_ = new QLabel("Status:", bar);
  status_->setObjectName("predictionStatus");
  bar->addWidget(status_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addWidget(tabs_, 1);
  layout->addWidget(bar);

  connect(mode_, &QButtonGroup::idClicked, this, &TPredictionForm::SelectEngine);

  // The EV page first, then the first EV engine with its automatic calibration.
  pages_->setCurrentIndex(1);
  // Checking the default button does not emit idClicked, so SelectEngine is called directly. It
  // loads the engine and finishes with an automatic InitAndLoad.
  mode_->button(kDefaultEngineItem)->setChecked(true);
  SelectEngine(kDefaultEngineItem);

  // The mask page shows the page of the stored mode; its lists are the active image's wavelengths.
  const int maskMode = GlobalPlasticMaskSettings().mode() == PlasticMaskMode::kRatio ? 0 : 1;
  // Index 0 is the ratio mode and 1 the threshold mode, matching both the radio buttons' ids and
  // the page order.
  maskMode_->button(maskMode)->setChecked(true);
  maskPages_->setCurrentIndex(maskMode);
  // With no current image window the lists stay empty until showEvent finds one; until then the
  // SetGlobal calls store only the ratio or threshold.
  if (auto* image = dynamic_cast<TImageForm*>(main_.currentImageWindow()); image && image->image())
    FillMaskLists(BandWavelengths(image->image()->bandTable()));
}

TPredictionForm::~TPredictionForm() = default;

// While the engine is not ready this returns nullptr, which the classifier source passes on, so
// Apply Model fails for want of a classifier.
PixelClassifier* TPredictionForm::classifier() { return engine_->engineReady() ? classifier_.get() : nullptr; }

QString TPredictionForm::statusText() const { return status_->text(); }

void TPredictionForm::ShowStatus(std::int32_t status) {
  status_->setText(QString::fromStdString(EngineStatusText(status)));
}

void TPredictionForm::ReportRefusal() {
  // An empty engine message produces no dialog.
  if (!engine_->message().empty()) Messages::Error(QString::fromStdString(engine_->message()));
}

void TPredictionForm::EnableAfterFree() {
  // After a free only the two init buttons are enabled; every engine operation button is disabled.
  kqInit_->setEnabled(true);
  evInit_->setEnabled(true);
  for (QPushButton* b : {kqFree_, evFree_, parNum_, parName_, elab_, loadLine_, getAll_, getProbs_})
    b->setEnabled(false);
}

void TPredictionForm::EnableAfterKqLoad() {
  kqInit_->setEnabled(false);
  for (QPushButton* b : {kqFree_, evFree_, parNum_, parName_, elab_, loadLine_}) b->setEnabled(true);
}

void TPredictionForm::EnableAfterEvLoad() {
  kqInit_->setEnabled(false);
  evInit_->setEnabled(false);
  // An EV load disables both init buttons and enables EV Free, GetAll and GetProbs; the KQ setup
  // buttons keep their state.
  for (QPushButton* b : {evFree_, getAll_, getProbs_}) b->setEnabled(true);
}

void TPredictionForm::SelectEngine(int item) {
  std::optional<std::int32_t> freed;
  // freed receives the status of freeing the previous engine, if one was freed.
  const bool loaded = engine_->SelectEngine(item, &freed);
  // Free, as its button does.
  if (freed) ShowStatus(*freed);
  // Buttons are reset and the grid is cleared before the new engine's outcome is known, so a
  // refused selection leaves the freed state.
  EnableAfterFree();
  FillGrid();
  if (loaded)
    pages_->setCurrentIndex(kEngineChoices[static_cast<std::size_t>(item)].family == EngineFamily::kKq ? 0 : 1);
  else
    ReportRefusal();
  // An automatic load is always attempted; it returns at once when the engine cannot be
  // initialised.
  InitAndLoadClick(false);
}

void TPredictionForm::InitAndLoadClick(bool fromButton) {
  // fromButton picks the file dialog; otherwise the automatic calibration is used. An empty status
  // means the engine was not asked, and nothing is shown.
  if (!engine_->canInitAndLoad()) return;
  std::optional<std::int32_t> status;
  if (fromButton) {
    FileDialogRequest request;
    request.filters = {"*.xml (*.xml)"};
    const FileDialogResult chosen = FileDialogs::OpenFile(request);
    if (!chosen.accepted()) return;
    status = engine_->InitAndLoad(chosen.files.front().toStdString());
  } else {
    status = engine_->InitAndLoadAutomatic();
    // Only the missing-calibration message is shown in a dialog; other automatic failures return
    // without one.
    if (!status && engine_->message() == kCalibrationMissingText)
      Messages::Error(QString::fromStdString(std::string(kCalibrationMissingText)));
  }
  if (!status) return;
  ShowStatus(*status);
  FillGrid();  // the previous model's classes are gone
  // A nonzero status is shown, but the buttons stay in the freed state.
  if (*status != 0) return;
  if (engine_->family() == EngineFamily::kKq) {
    EnableAfterKqLoad();
    // With Auto setting checked, the three KQ setup steps run in this order, because
    // SetElabDtFmtClick returns early until the names have been read.
    if (autoSetting_->isChecked()) {
      GetParNumClick();
      GetParNameClick();
      SetElabDtFmtClick();
    }
  } else if (engine_->engineReady()) {
    EnableAfterEvLoad();
  } else {
    // An EV engine that loaded with status 0 but is not ready counts as a refusal.
    ReportRefusal();
  }
}

void TPredictionForm::FreeClick() {
  // The status is shown only when the engine returns one; the buttons and grid are reset either
  // way.
  if (const auto status = engine_->Free()) ShowStatus(*status);
  EnableAfterFree();
  FillGrid();
}

void TPredictionForm::GetParNumClick() {
  const auto status = engine_->GetParNum();
  if (!status) return;
  ShowStatus(*status);
  FillGrid();
  // A successful call that leaves no classes is reported as a refusal.
  if (engine_->classCount() <= 0) ReportRefusal();
}

void TPredictionForm::GetParNameClick() {
  const auto status = engine_->GetParName();
  if (!status) return;
  ShowStatus(*status);
  FillGrid();
  // Low byte 1 is the engine's own way of saying no; anything else that leaves the names unread is a refusal.
  if (!engine_->namesRead() && (*status & 0xFF) != 1) ReportRefusal();
}

std::optional<KqAxisFields> TPredictionForm::ReadAxisFields() {
  float values[3] = {};
  const QLineEdit* fields[3] = {first_, last_, step_};
  // The fields are checked in order first, last, step. The first one that fails shows its text in
  // an error, and nothing reaches the engine. Values are narrowed to float.
  for (int i = 0; i < 3; ++i) {
    const auto v = ParseFloat(fields[i]->text().toStdString());
    if (!v) {
      Messages::Error("'" + fields[i]->text() + "' is not a valid floating point value");
      return std::nullopt;
    }
    values[i] = static_cast<float>(*v);
  }
  return KqAxisFields{values[0], values[1], values[2]};
}

void TPredictionForm::SetElabDtFmtClick() {
  if (!engine_->namesRead()) return;
  const auto axis = ReadAxisFields();
  if (!axis) return;
  const auto status = engine_->SetElabDtFmt(axis->first, axis->last, axis->step);
  if (!status) return ReportRefusal();  // an axis the engine is never asked about
  ShowStatus(*status);
}

void TPredictionForm::PredictClick() {
  // EV engines show probabilities in the memo instead of the grid.
  if (engine_->family() == EngineFamily::kEv) return GetProbsClick();
  if (engine_->spectralLine().empty()) return;
  EnginePrediction p = engine_->Predict();
  if (p.outputs.empty()) return;  // no line handed over yet: the engine was not asked
  ShowStatus(p.status);
  // Kept in shown_ for ShowPrediction; FillGrid clears it whenever the classes change.
  shown_ = std::move(p);
  ShowPrediction();
}

void TPredictionForm::ShowPrediction() {
  if (!shown_) return;
  const EnginePrediction& p = *shown_;
  // The class is decided on the normalised predictions either way; the box chooses what column 2 shows.
  const bool normalized = normalize_->isChecked();
  // The grid grows to fit the outputs but never shrinks below its current row count.
  const int n = static_cast<int>(p.outputs.size());
  EnsureGridRows(std::max(grid_->rowCount(), n));
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    QString text;
    // Column 2 shows the raw outputs, or the normalised ones when the box is checked. If the two
    // lists differ in length, the cell is left blank.
    if (!normalized)
      text = QString::fromStdString(KqGridText(p.outputs[k]));
    else if (p.normalized.size() == p.outputs.size())
      text = QString::fromStdString(KqGridText(p.normalized[k]));
    grid_->setItem(i, 2, new QTableWidgetItem(text));
  }
  for (int r = 0; r < grid_->rowCount(); ++r) {
    // Example: five outputs, bestClass 2, normalised checked: every column of row 2 turns red, and
    // every other row's background is cleared.
    const bool best = normalized && r == p.bestClass;
    for (int c = 0; c < grid_->columnCount(); ++c) {
      QTableWidgetItem* item = grid_->item(r, c);
      // Empty cells get an item only in the best row, so that whole row is coloured; empty cells
      // elsewhere stay empty.
      if (!item && best) grid_->setItem(r, c, item = new QTableWidgetItem);
      if (item) item->setBackground(best ? QBrush(Qt::red) : QBrush());
    }
  }
}

void TPredictionForm::GetProbsClick() {
  if (engine_->spectralLine().empty()) return;
  const EnginePrediction p = engine_->Predict();
  if (p.outputs.empty()) return;
  ShowStatus(p.status);
  // Probabilities are appended without clearing, so repeated predictions accumulate in the memo;
  // GetAll clears it first.
  for (const std::string& line : ProbabilityMemoLines(p.outputs))
    evMemo_->appendPlainText(QString::fromStdString(line));
}

void TPredictionForm::GetAllClick() {
  std::int32_t status = 0;
  const auto pieces = engine_->GetAll(&status);
  if (!pieces) return;
  evMemo_->clear();
  ShowStatus(status);
  for (const auto& piece : *pieces) {
    evMemo_->appendPlainText(QString::fromStdString(piece));
    // A blank line separates each piece from the next.
    evMemo_->appendPlainText("");
  }
}

void TPredictionForm::PredictPixel(const SpectralImage& image, std::span<const float> spectrum) {
  if (!engine_->engineReady()) return;
  // Both the image elaboration setup and the spectral line must be accepted before a prediction.
  // It then goes through PredictClick, so EV engines show probabilities and KQ engines fill the
  // grid.
  if (!engine_->SetupImageElaboration(image) || !engine_->SetSpectralLine(spectrum)) return;
  PredictClick();
}

void TPredictionForm::LoadLineClick() {
  FileDialogRequest request;
  request.filters = {"*.dat (*.dat)"};
  FileDialogs::OpenFile(request);  // the file is not read
}

void TPredictionForm::EnsureGridRows(int rows) {
  // The grid never has fewer than kGridRows rows.
  grid_->setRowCount(std::max(rows, kGridRows));
}

void TPredictionForm::FillGrid() {
  // A new model, new names or none: the predictions shown belong to the previous state.
  shown_.reset();
  // A negative class count is treated as zero. Classes without a name get a blank name cell.
  const int n = std::max(engine_->classCount(), 0);
  grid_->clearContents();
  EnsureGridRows(n);
  const auto& names = engine_->classNames();
  for (int i = 0; i < n; ++i) {
    grid_->setItem(i, 0, new QTableWidgetItem(QString::number(i)));
    const auto k = static_cast<std::size_t>(i);
    grid_->setItem(i, 1, new QTableWidgetItem(k < names.size() ? QString::fromStdString(names[k]) : QString()));
  }
}

void TPredictionForm::SelectMaskMode(int mode) {
  // Any mode other than 0 selects the threshold page and is stored as 1.
  maskPages_->setCurrentIndex(mode == 0 ? 0 : 1);
  GlobalPlasticMaskSettings().maskMode = mode == 0 ? 0 : 1;
}

void TPredictionForm::FillMaskLists(const std::vector<float>& wavelengths) {
  // Kept for snapping in SetGlobalRatioMask and SetGlobalThresholdMask. The lists are rebuilt each
  // time, each set to the band nearest its stored wavelength.
  maskWavelengths_ = wavelengths;
  const PlasticMaskSettings& s = GlobalPlasticMaskSettings();
  for (QComboBox* list : {maskA_, maskB_, maskT_}) {
    list->clear();
    for (const auto& t : BandListTexts(wavelengths)) list->addItem(QString::fromStdString(t));
  }
  maskA_->setCurrentIndex(NearestBand(wavelengths, s.wavelengthA));
  maskB_->setCurrentIndex(NearestBand(wavelengths, s.wavelengthB));
  maskT_->setCurrentIndex(NearestBand(wavelengths, s.thresholdWavelength));
}

void TPredictionForm::SetGlobalRatioMask() {
  // The fields are checked in the order ratio, a, b; the first failure shows its message, and
  // nothing is stored.
  const auto ratio = ParseFloat(maskRatio_->text().toStdString());
  if (!ratio) return Messages::Error("Invalid ratio!");
  const auto a = ParseFloat(maskA_->currentText().toStdString());
  if (!a) return Messages::Error("Invalid wavelength a!");
  const auto b = ParseFloat(maskB_->currentText().toStdString());
  if (!b) return Messages::Error("Invalid wavelength b!");
  PlasticMaskSettings& s = GlobalPlasticMaskSettings();
  // The ratio is stored even when there are no wavelengths to snap the bands to.
  s.ratio = *ratio;
  if (maskWavelengths_.empty()) return;  // nothing to snap to: the typed wavelengths stay as they were
  s.bandA = NearestBand(maskWavelengths_, *a);
  s.bandB = NearestBand(maskWavelengths_, *b);
  maskA_->setCurrentIndex(s.bandA);
  maskB_->setCurrentIndex(s.bandB);
  // The stored wavelength is the number read from the snapped list entry, falling back to the
  // typed value. If the nearest band's text reads 1200, typing 1203 stores 1200.
  s.wavelengthA = static_cast<float>(ParseFloat(maskA_->currentText().toStdString()).value_or(*a));
  s.wavelengthB = static_cast<float>(ParseFloat(maskB_->currentText().toStdString()).value_or(*b));
}

void TPredictionForm::SetGlobalThresholdMask() {
  const auto t = ParseFloat(maskT_->currentText().toStdString());
  if (!t) return Messages::Error("Invalid wavelength");
  const auto threshold = ParseFloat(maskThreshold_->text().toStdString());
  if (!threshold) return Messages::Error("Invalid threshold!");
  PlasticMaskSettings& s = GlobalPlasticMaskSettings();
  s.threshold = *threshold;
  // Without wavelengths only the threshold is stored.
  if (maskWavelengths_.empty()) return;
  s.bandT = NearestBand(maskWavelengths_, *t);
  maskT_->setCurrentIndex(s.bandT);
  s.thresholdWavelength = static_cast<float>(ParseFloat(maskT_->currentText().toStdString()).value_or(*t));
}

void TPredictionForm::showEvent(QShowEvent* event) {
  // The lists are refilled each time the window is shown, so they follow whichever image window is
  // current.
  if (auto* image = dynamic_cast<TImageForm*>(main_.currentImageWindow()); image && image->image())
    FillMaskLists(BandWavelengths(image->image()->bandTable()));
  QWidget::showEvent(event);
}

void RegisterPlasticAnalysisWindow(MainForm& form) {
  // The stored mask settings are loaded from the system configuration before any mask or
  // prediction window reads them.
  GlobalPlasticMaskSettings() = PlasticMaskSettings::FromConfig(form.systemConfig());
  form.SetToolWindowFactory(ToolWindow::PlasticAnalysis,
                            [](MainForm& f) -> QWidget* { return new TPredictionForm(f, f.programFolder()); });
  // The source asks the live prediction window each time it is called, so Apply Model gets nullptr
  // until the analysis window exists and its engine is ready.
  PlasticImageTools::SetClassifierSource([] {
    TPredictionForm* p = TPredictionForm::Instance();
    return p ? p->classifier() : nullptr;
  });
}

}  // namespace orv::ui
