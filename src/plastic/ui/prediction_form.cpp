#include "plastic/ui/prediction_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>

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
QPointer<TPredictionForm> g_form;

QPushButton* Button(QWidget* parent, const char* text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

QComboBox* List(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  return c;
}
}  // namespace

TPredictionForm* TPredictionForm::Instance() { return g_form.data(); }

TPredictionForm::TPredictionForm(MainForm& main, const std::filesystem::path& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), main_(main),
      engine_(std::make_unique<PredictionEngine>(programFolder)) {
  setObjectName("predictionForm");
  setWindowTitle(kTitle);
  classifier_ = std::make_unique<EngineClassifier>(*engine_);
  g_form = this;

  auto* tabs = new QTabWidget(this);
  auto* enginePage = new QWidget(tabs);
  auto* modeBox = new QGroupBox("Mode", enginePage);
  mode_ = new QButtonGroup(this);
  auto* modeLayout = new QGridLayout(modeBox);
  const char* items[] = {"KQ Prediction Engine", "EV \"La Divadizo\" PLSDA v1", "EV \"La Divadizo\" PLSDA v2"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(items[i], modeBox);
    r->setObjectName(QString("modeItem%1").arg(i));
    mode_->addButton(r, i);
    modeLayout->addWidget(r, i, 0);
  }
  pages_ = new QStackedWidget(enginePage);

  // KQ page.
  auto* kq = new QWidget(pages_);
  kq->setObjectName("kqPage");
  kqInit_ = Button(kq, "Init && Load", "kqInitButton");
  auto* kqFree = Button(kq, "Free", "kqFreeButton");
  auto* parNum = Button(kq, "GetParNum", "getParNumButton");
  auto* parName = Button(kq, "GetParName", "getParNameButton");
  auto* elab = Button(kq, "SetElabDtFmt", "setElabDtFmtButton");
  auto* predict = Button(kq, "Predict", "predictButton");
  first_ = new QLineEdit("1000", kq);
  last_ = new QLineEdit("1600", kq);
  step_ = new QLineEdit("5", kq);
  autoSetting_ = new QCheckBox("Auto setting", kq);
  autoSetting_->setChecked(true);
  normalize_ = new QCheckBox("Normalize", kq);
  normalize_->setChecked(true);
  normalize_->setEnabled(false);  // classification always runs on normalised values
  grid_ = new QTableWidget(0, 3, kq);
  grid_->setObjectName("classGrid");
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  auto* k = new QGridLayout(kq);
  k->addWidget(kqInit_, 0, 0);
  k->addWidget(kqFree, 0, 1);
  k->addWidget(parNum, 1, 0);
  k->addWidget(parName, 1, 1);
  k->addWidget(elab, 2, 0);
  k->addWidget(predict, 2, 1);
  k->addWidget(first_, 3, 0);
  k->addWidget(last_, 3, 1);
  k->addWidget(step_, 3, 2);
  k->addWidget(autoSetting_, 4, 0);
  k->addWidget(normalize_, 4, 1);
  k->addWidget(grid_, 5, 0, 1, 3);
  pages_->addWidget(kq);

  // EV page.
  auto* ev = new QWidget(pages_);
  ev->setObjectName("evPage");
  evInit_ = Button(ev, "Init && Load", "evInitButton");
  auto* evFree = Button(ev, "Free", "evFreeButton");
  auto* getAll = Button(ev, "Get All", "getAllButton");
  auto* getProbs = Button(ev, "Get Probs", "getProbsButton");
  auto* clear = Button(ev, "c", "clearMemoButton");
  evMemo_ = new QPlainTextEdit(ev);
  evMemo_->setObjectName("evMemo");
  auto* e = new QGridLayout(ev);
  e->addWidget(evInit_, 0, 0);
  e->addWidget(evFree, 0, 1);
  e->addWidget(getAll, 1, 0);
  e->addWidget(getProbs, 1, 1);
  e->addWidget(clear, 1, 2);
  e->addWidget(evMemo_, 2, 0, 1, 3);
  pages_->addWidget(ev);
  pages_->setCurrentIndex(1);
  loadedButtons_ = {kqFree, evFree, parNum, parName, elab, getAll, getProbs, predict};

  auto* el = new QGridLayout(enginePage);
  el->addWidget(modeBox, 0, 0);
  el->addWidget(pages_, 1, 0);
  tabs->addTab(enginePage, "Engine");

  // Mask defaults page.
  auto* maskPage = new QWidget(tabs);
  maskA_ = List(maskPage, "globalWavelengthAList");
  maskB_ = List(maskPage, "globalWavelengthBList");
  maskT_ = List(maskPage, "globalWavelengthTList");
  const PlasticMaskSettings& s = GlobalPlasticMaskSettings();
  maskRatio_ = new QLineEdit(QString::fromStdString(MaskLimitText(s.ratio)), maskPage);
  maskRatio_->setObjectName("globalRatioField");
  maskThreshold_ = new QLineEdit(QString::fromStdString(MaskLimitText(s.threshold)), maskPage);
  maskThreshold_->setObjectName("globalThresholdField");
  auto* setRatio = Button(maskPage, "Set Global Mask", "setGlobalRatioMaskButton");
  auto* setThreshold = Button(maskPage, "Set Global Mask", "setGlobalThresholdMaskButton");
  auto* m = new QGridLayout(maskPage);
  m->addWidget(new QLabel("Wavelenght  a", maskPage), 0, 0);
  m->addWidget(maskA_, 0, 1);
  m->addWidget(new QLabel("Wavelength  b", maskPage), 1, 0);
  m->addWidget(maskB_, 1, 1);
  m->addWidget(new QLabel("Pixel is masked if a/b >", maskPage), 2, 0);
  m->addWidget(maskRatio_, 2, 1);
  m->addWidget(setRatio, 3, 1);
  m->addWidget(new QLabel("Wavelenght ", maskPage), 4, 0);
  m->addWidget(maskT_, 4, 1);
  m->addWidget(new QLabel("Pixel is masked if wl <", maskPage), 5, 0);
  m->addWidget(maskThreshold_, 5, 1);
  m->addWidget(setThreshold, 6, 1);
  tabs->addTab(maskPage, "Mask");

  status_ = new QLabel("Status:", this);
  status_->setObjectName("predictionStatus");
  auto* layout = new QGridLayout(this);
  layout->addWidget(tabs, 0, 0);
  layout->addWidget(status_, 1, 0);

  connect(mode_, &QButtonGroup::idClicked, this, &TPredictionForm::SelectEngine);
  connect(kqInit_, &QPushButton::clicked, this, [this] { InitAndLoadClick(true); });
  connect(evInit_, &QPushButton::clicked, this, [this] { InitAndLoadClick(true); });
  connect(kqFree, &QPushButton::clicked, this, &TPredictionForm::FreeClick);
  connect(evFree, &QPushButton::clicked, this, &TPredictionForm::FreeClick);
  connect(parNum, &QPushButton::clicked, this, &TPredictionForm::GetParNumClick);
  connect(parName, &QPushButton::clicked, this, &TPredictionForm::GetParNameClick);
  connect(elab, &QPushButton::clicked, this, &TPredictionForm::SetElabDtFmtClick);
  connect(predict, &QPushButton::clicked, this, &TPredictionForm::PredictClick);
  connect(getProbs, &QPushButton::clicked, this, &TPredictionForm::GetProbsClick);
  connect(getAll, &QPushButton::clicked, this, &TPredictionForm::GetAllClick);
  connect(clear, &QPushButton::clicked, evMemo_, &QPlainTextEdit::clear);
  connect(setRatio, &QPushButton::clicked, this, &TPredictionForm::SetGlobalRatioMask);
  connect(setThreshold, &QPushButton::clicked, this, &TPredictionForm::SetGlobalThresholdMask);
  connect(autoSetting_, &QCheckBox::toggled, this, [this](bool on) { engine_->SetAutoSetting(on); });

  mode_->button(kDefaultEngineItem)->setChecked(true);
  SelectEngine(kDefaultEngineItem);
}

TPredictionForm::~TPredictionForm() = default;

PixelClassifier* TPredictionForm::classifier() { return engine_->engineReady() ? classifier_.get() : nullptr; }

QString TPredictionForm::statusText() const { return status_->text(); }

void TPredictionForm::ShowStatus(std::int32_t status) {
  status_->setText(QString::fromStdString(EngineStatusText(status)));
}

void TPredictionForm::SelectEngine(int item) {
  grid_->setRowCount(0);
  if (engine_->SelectEngine(item)) pages_->setCurrentIndex(kEngineChoices[static_cast<std::size_t>(item)].family == EngineFamily::kKq ? 0 : 1);
  InitAndLoadClick(false);
}

void TPredictionForm::InitAndLoadClick(bool fromButton) {
  const auto f = ParseFloat(first_->text().toStdString()), l = ParseFloat(last_->text().toStdString()),
             s = ParseFloat(step_->text().toStdString());
  if (f && l && s) engine_->SetKqAxisFields({static_cast<float>(*f), static_cast<float>(*l), static_cast<float>(*s)});
  std::optional<std::int32_t> status;
  if (fromButton) {
    FileDialogRequest request;
    request.filters = {"*.xml (*.xml)"};
    const FileDialogResult chosen = FileDialogs::OpenFile(request);
    if (!chosen.accepted()) return;
    status = engine_->InitAndLoad(chosen.files.front().toStdString());
  } else {
    status = engine_->InitAndLoadAutomatic();
    if (!status && engine_->message() == kCalibrationMissingText)
      Messages::Error(QString::fromStdString(std::string(kCalibrationMissingText)));
  }
  if (status) ShowStatus(engine_->lastStatus());
  FillGrid();
  UpdateButtons();
}

void TPredictionForm::FreeClick() {
  if (const auto status = engine_->Free()) ShowStatus(*status);
  grid_->clearContents();
  UpdateButtons();
}

void TPredictionForm::GetParNumClick() {
  if (const auto status = engine_->GetParNum()) ShowStatus(*status);
  FillGrid();
}

void TPredictionForm::GetParNameClick() {
  if (const auto status = engine_->GetParName()) ShowStatus(*status);
  FillGrid();
}

void TPredictionForm::SetElabDtFmtClick() {
  const auto f = ParseFloat(first_->text().toStdString()), l = ParseFloat(last_->text().toStdString()),
             s = ParseFloat(step_->text().toStdString());
  if (!f || !l || !s) {
    Messages::Error("The axis fields must be numbers.");
    return;
  }
  if (const auto status = engine_->SetElabDtFmt(static_cast<float>(*f), static_cast<float>(*l), static_cast<float>(*s)))
    ShowStatus(*status);
  UpdateButtons();
}

void TPredictionForm::PredictClick() {
  if (engine_->spectralLine().empty()) return;
  const EnginePrediction p = engine_->Predict();
  ShowStatus(p.status);
  const auto& shown = p.normalized.empty() ? p.outputs : p.normalized;
  for (std::size_t i = 0; i < shown.size() && static_cast<int>(i) < grid_->rowCount(); ++i)
    grid_->setItem(static_cast<int>(i), 2, new QTableWidgetItem(QString::fromStdString(KqGridText(shown[i]))));
  for (int r = 0; r < grid_->rowCount(); ++r)
    for (int c = 0; c < 3; ++c)
      if (auto* item = grid_->item(r, c)) item->setBackground(r == p.bestClass ? QColor(Qt::red) : QColor(Qt::white));
}

void TPredictionForm::GetProbsClick() {
  if (engine_->spectralLine().empty()) return;
  const EnginePrediction p = engine_->Predict();
  ShowStatus(p.status);
  for (const std::string& line : ProbabilityMemoLines(p.outputs)) evMemo_->appendPlainText(QString::fromStdString(line));
}

void TPredictionForm::GetAllClick() {
  std::int32_t status = 0;
  const auto pieces = engine_->GetAll(&status);
  if (!pieces) return;
  evMemo_->clear();
  ShowStatus(status);
  for (const auto& piece : *pieces) {
    evMemo_->appendPlainText(QString::fromStdString(piece));
    evMemo_->appendPlainText("");
  }
}

void TPredictionForm::FillGrid() {
  // One row per class of the model, however many there are.
  const int n = engine_->classCount() > 0 ? engine_->classCount() : 0;
  grid_->setRowCount(n);
  const auto& names = engine_->classNames();
  for (int i = 0; i < n; ++i) {
    grid_->setItem(i, 0, new QTableWidgetItem(QString::number(i)));
    grid_->setItem(i, 1, new QTableWidgetItem(i < static_cast<int>(names.size()) ? QString::fromStdString(names[static_cast<std::size_t>(i)]) : QString()));
  }
}

void TPredictionForm::UpdateButtons() {
  const EngineState state = engine_->state();
  const bool loaded = state == EngineState::kModelLoaded || state == EngineState::kReady;
  kqInit_->setEnabled(!loaded);
  evInit_->setEnabled(!loaded);
  for (QPushButton* b : loadedButtons_) b->setEnabled(loaded);
}

void TPredictionForm::FillMaskLists(const std::vector<float>& wavelengths) {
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
  const auto ratio = ParseFloat(maskRatio_->text().toStdString());
  if (!ratio) return Messages::Error("Invalid ratio!");
  const auto a = ParseFloat(maskA_->currentText().toStdString());
  if (!a) return Messages::Error("Invalid wavelength a!");
  const auto b = ParseFloat(maskB_->currentText().toStdString());
  if (!b) return Messages::Error("Invalid wavelength b!");
  PlasticMaskSettings& s = GlobalPlasticMaskSettings();
  s.maskMode = static_cast<std::int32_t>(PlasticMaskMode::kRatio);
  s.ratio = *ratio;
  if (maskWavelengths_.empty()) return;  // nothing to snap to: the typed wavelengths stay as they were
  s.bandA = NearestBand(maskWavelengths_, *a);
  s.bandB = NearestBand(maskWavelengths_, *b);
  maskA_->setCurrentIndex(s.bandA);
  maskB_->setCurrentIndex(s.bandB);
  s.wavelengthA = static_cast<float>(ParseFloat(maskA_->currentText().toStdString()).value_or(*a));
  s.wavelengthB = static_cast<float>(ParseFloat(maskB_->currentText().toStdString()).value_or(*b));
}

void TPredictionForm::SetGlobalThresholdMask() {
  const auto t = ParseFloat(maskT_->currentText().toStdString());
  if (!t) return Messages::Error("Invalid wavelength");
  const auto threshold = ParseFloat(maskThreshold_->text().toStdString());
  if (!threshold) return Messages::Error("Invalid threshold!");
  PlasticMaskSettings& s = GlobalPlasticMaskSettings();
  s.maskMode = static_cast<std::int32_t>(PlasticMaskMode::kThreshold);
  s.threshold = *threshold;
  if (maskWavelengths_.empty()) return;
  s.bandT = NearestBand(maskWavelengths_, *t);
  maskT_->setCurrentIndex(s.bandT);
  s.thresholdWavelength = static_cast<float>(ParseFloat(maskT_->currentText().toStdString()).value_or(*t));
}

void TPredictionForm::showEvent(QShowEvent* event) {
  if (auto* image = dynamic_cast<TImageForm*>(main_.currentImageWindow()); image && image->image())
    FillMaskLists(BandWavelengths(image->image()->bandTable()));
  QWidget::showEvent(event);
}

void RegisterPlasticAnalysisWindow(MainForm& form) {
  GlobalPlasticMaskSettings() = PlasticMaskSettings::FromConfig(form.systemConfig());
  form.SetToolWindowFactory(ToolWindow::PlasticAnalysis,
                            [](MainForm& f) -> QWidget* { return new TPredictionForm(f, f.programFolder()); });
  PlasticImageTools::SetClassifierSource([] {
    TPredictionForm* p = TPredictionForm::Instance();
    return p ? p->classifier() : nullptr;
  });
}

}  // namespace orv::ui
