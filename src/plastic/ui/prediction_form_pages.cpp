// The pages of the plastic analysis window and their controls; what the controls do is in prediction_form.cpp.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "plastic/plastic_mask.h"
#include "plastic/ui/prediction_form.h"

namespace orv::ui {

namespace {

// Creates a push button owned by parent and gives it an object name, so it can be looked up by
// name with findChild; the caller still has to place it in a layout.
QPushButton* Button(QWidget* parent, const char* text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

// A line edit preset to text whose minimum width fits widthChars zeros in the widget's font plus
// 16 pixels for frame and margins. Example: with the default of 6 and a '0' 7 px wide, the minimum
// is 6 * 7 + 16 = 58 px.
QLineEdit* Field(QWidget* parent, const char* text, const char* name, int widthChars = 6) {
  auto* f = new QLineEdit(text, parent);
  f->setObjectName(name);
  f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QString(widthChars, '0')) + 16);
  return f;
}

// An editable combo box sized for at least six characters, so a value that is not in its list can
// also be typed.
QComboBox* List(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  c->setMinimumContentsLength(6);
  return c;
}

// The row of the best class: red, its text 2 pixels further in than in the other rows.
class ClassGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Only a cell whose background brush is exactly red is drawn differently. Any other cell, or a
  // cell with no brush, goes to the base delegate unchanged.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariant background = index.data(Qt::BackgroundRole);
    // canConvert guards against cells that carry no background data, whose QVariant would give no
    // usable brush.
    if (!background.canConvert<QBrush>() || background.value<QBrush>().color() != QColor(Qt::red)) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The red fill has to come first, because the base paint draws the text on top of whatever is
    // already there.
    painter->fillRect(option.rect, Qt::red);
    QStyleOptionViewItem shifted = option;
    // The rectangle is moved by 2 px and shrunk by 2 px, so its right and bottom edges stay put.
    // Example: a cell at (0,0) of 100×20 becomes (2,2) of 98×18 and still ends at pixel 99, so the
    // text cannot spill past the cell.
    shifted.rect.translate(2, 2);
    shifted.rect.setSize(shifted.rect.size() - QSize(2, 2));
    QStyledItemDelegate::paint(painter, shifted, index);
  }
};

}  // namespace

// The page is parented to tabs_, so tabs_ must exist before this is called. The three radio
// buttons get ids 0 to 2, their positions in items, so a button's id is the engine item number.
QWidget* TPredictionForm::MakeEnginePage() {
  auto* page = new QWidget(tabs_);
  page->setObjectName("enginePage");
  auto* modeBox = new QGroupBox("Mode", page);
  modeBox->setObjectName("engineModeGroup");
  // The group is owned by the form rather than by the group box, because a QButtonGroup is not a
  // widget. It only makes the radio buttons exclusive and maps them to ids.
  mode_ = new QButtonGroup(this);
  auto* modeLayout = new QVBoxLayout(modeBox);
  const char* items[] = {"KQ Prediction Engine", "EV \"La Divadizo\" PLSDA v1", "EV \"La Divadizo\" PLSDA v2"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(items[i], modeBox);
    r->setObjectName(QString("modeItem%1").arg(i));
    mode_->addButton(r, i);
    modeLayout->addWidget(r);
  }
  // The engine pages have no tabs: the window shows the page of the selected family.
  pages_ = new QStackedWidget(page);
  pages_->setObjectName("enginePages");
  // pages_ must be assigned before these two calls, because both pages are parented to it. The
  // order of addWidget fixes the indexes: KQ is 0 and EV is 1.
  pages_->addWidget(MakeKqPage());
  pages_->addWidget(MakeEvPage());
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(modeBox);
  // Stretch 1 gives the extra height to the engine pages rather than to the mode box.
  layout->addWidget(pages_, 1);
  return page;
}

// Builds the KQ page and stores its controls in members for the click handlers. The axis fields
// start at 1000, 1600 and 5 nm, and both check boxes start checked.
QWidget* TPredictionForm::MakeKqPage() {
  auto* kq = new QWidget(pages_);
  kq->setObjectName("kqPage");
  kq->setWindowTitle("KQ Prediction Engine");
  kqInit_ = Button(kq, "Init && Load", "kqInitButton");
  kqFree_ = Button(kq, "Free", "kqFreeButton");
  parNum_ = Button(kq, "GetParNum", "getParNumButton");
  parName_ = Button(kq, "GetParName", "getParNameButton");
  elab_ = Button(kq, "SetElabDtFmt", "setElabDtFmtButton");
  loadLine_ = Button(kq, "LoadLine", "loadLineButton");
  // The hidden button is still placed in the layout and connected below, so showing it later needs
  // no other change.
  loadLine_->hide();
  auto* predict = Button(kq, "Predict", "predictButton");
  // These texts are only initial defaults. ReadAxisFields takes the values from the fields when
  // they are needed.
  first_ = Field(kq, "1000", "firstWavelengthField");
  last_ = Field(kq, "1600", "lastWavelengthField");
  step_ = Field(kq, "5", "stepField");
  autoSetting_ = new QCheckBox("Auto setting", kq);
  autoSetting_->setObjectName("autoSettingBox");
  autoSetting_->setChecked(true);
  normalize_ = new QCheckBox("Normalize", kq);
  normalize_->setObjectName("normalizeBox");
  normalize_->setChecked(true);

  // Three columns, ten rows, no fixed cells: index, name, prediction.
  grid_ = new QTableWidget(kGridRows, 3, kq);
  grid_->setObjectName("classGrid");
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  // The cells are never edited by the user. They are written only from code, by FillGrid and
  // ShowPrediction.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The delegate is parented to grid_ and is deleted with it. It is what turns the best-class row
  // red with inset text.
  grid_->setItemDelegate(new ClassGridDelegate(grid_));
  // Each row is the font height plus 6 px. Example: a 14 px font gives 20 px rows.
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->setColumnWidth(0, grid_->fontMetrics().horizontalAdvance("000") + 12);
  grid_->horizontalHeader()->setStretchLastSection(true);
  // Column 0 fits "000" plus 12 px. Column 1 gets half the width of sixteen 'M's plus 40 px.
  // Column 2 takes whatever is left, because of setStretchLastSection.
  grid_->setColumnWidth(1, grid_->fontMetrics().horizontalAdvance(QString(16, 'M')) / 2 + 40);
  // The minimum height shows exactly kGridRows rows plus the frame above and below. Example: 20 px
  // rows give 10 * 20 = 200 px plus twice the frame width.
  grid_->setMinimumHeight(kGridRows * grid_->verticalHeader()->defaultSectionSize() + 2 * grid_->frameWidth());

  auto* steps = new QGridLayout;
  steps->addWidget(kqInit_, 0, 0);
  steps->addWidget(kqFree_, 0, 1);
  steps->addWidget(loadLine_, 0, 2);
  steps->addWidget(parNum_, 1, 0);
  steps->addWidget(parName_, 1, 1);
  steps->addWidget(elab_, 1, 2);

  auto* axis = new QGridLayout;
  axis->addWidget(new QLabel("First (nm)", kq), 0, 0);
  axis->addWidget(new QLabel("Last (nm)", kq), 0, 1);
  axis->addWidget(new QLabel("Step (nm)", kq), 0, 2);
  axis->addWidget(first_, 1, 0);
  axis->addWidget(last_, 1, 1);
  axis->addWidget(step_, 1, 2);

  auto* options = new QHBoxLayout;
  options->addWidget(autoSetting_);
  options->addWidget(normalize_);
  options->addStretch(1);
  options->addWidget(predict);

  auto* layout = new QVBoxLayout(kq);
  // No margins here, because the page sits inside the engine page's layout, which already has
  // margins.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(steps);
  layout->addLayout(axis);
  layout->addLayout(options);
  layout->addWidget(grid_, 1);

  // Passing true lets InitAndLoadClick tell a button click apart from the automatic Init && Load
  // that follows an engine selection.
  connect(kqInit_, &QPushButton::clicked, this, [this] { InitAndLoadClick(true); });
  connect(kqFree_, &QPushButton::clicked, this, &TPredictionForm::FreeClick);
  connect(parNum_, &QPushButton::clicked, this, &TPredictionForm::GetParNumClick);
  connect(parName_, &QPushButton::clicked, this, &TPredictionForm::GetParNameClick);
  connect(elab_, &QPushButton::clicked, this, &TPredictionForm::SetElabDtFmtClick);
  connect(loadLine_, &QPushButton::clicked, this, &TPredictionForm::LoadLineClick);
  connect(predict, &QPushButton::clicked, this, &TPredictionForm::PredictClick);
  // Toggling Normalize redraws column 2 from the stored last prediction and makes no new engine
  // call.
  connect(normalize_, &QCheckBox::toggled, this, &TPredictionForm::ShowPrediction);
  return kq;
}

// The EV page's Init && Load and Free go to the same slots as the KQ buttons. Which engine they
// act on is decided in those methods, not by the button.
QWidget* TPredictionForm::MakeEvPage() {
  auto* ev = new QWidget(pages_);
  ev->setObjectName("evPage");
  ev->setWindowTitle("EV PLSDA Engine");
  evInit_ = Button(ev, "Init && Load", "evInitButton");
  evFree_ = Button(ev, "Free", "evFreeButton");
  getAll_ = Button(ev, "Get All", "getAllButton");
  getProbs_ = Button(ev, "Get Probs", "getProbsButton");
  auto* clear = Button(ev, "c", "clearMemoButton");
  // The "c" button is made just wide enough for "cc" plus 20 px.
  clear->setFixedWidth(clear->fontMetrics().horizontalAdvance("cc") + 20);
  evMemo_ = new QPlainTextEdit(ev);
  evMemo_->setObjectName("evMemo");
  // Read-only, so only code appends to the memo. The clear button connected below empties it
  // directly, without involving the form.
  evMemo_->setReadOnly(true);

  // Methods of the engine family that this edition does not offer.
  auto* methods = new QVBoxLayout;
  const std::pair<const char*, const char*> unavailable[] = {{"Spectrum Correlation", "spectrumCorrelationRadio"},
                                                             {"SNV + PCA", "snvPcaRadio"},
                                                             {"WLS + PCA", "wlsPcaRadio"},
                                                             {"GLSW + PCA", "glswPcaRadio"}};
  for (const auto& [text, name] : unavailable) {
    auto* r = new QRadioButton(text, ev);
    r->setObjectName(name);
    // With auto-exclusivity off and the buttons disabled, these radio buttons can neither be
    // checked nor uncheck one another. They only list the methods.
    r->setAutoExclusive(false);
    r->setEnabled(false);
    methods->addWidget(r);
  }
  methods->addStretch(1);

  auto* steps = new QGridLayout;
  steps->addWidget(evInit_, 0, 0);
  steps->addWidget(evFree_, 0, 1);
  steps->addWidget(getAll_, 1, 0);
  steps->addWidget(getProbs_, 1, 1);
  steps->addWidget(clear, 1, 2);
  // The stretch in the empty column 3 keeps the buttons at their natural width, aligned to the
  // left.
  steps->setColumnStretch(3, 1);

  auto* body = new QHBoxLayout;
  body->addWidget(evMemo_, 1);
  body->addLayout(methods);

  auto* layout = new QVBoxLayout(ev);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(steps);
  layout->addLayout(body, 1);

  connect(evInit_, &QPushButton::clicked, this, [this] { InitAndLoadClick(true); });
  connect(evFree_, &QPushButton::clicked, this, &TPredictionForm::FreeClick);
  connect(getAll_, &QPushButton::clicked, this, &TPredictionForm::GetAllClick);
  connect(getProbs_, &QPushButton::clicked, this, &TPredictionForm::GetProbsClick);
  connect(clear, &QPushButton::clicked, evMemo_, &QPlainTextEdit::clear);
  return ev;
}

// Builds the mask tab. Mode ids 0 (ratio) and 1 (threshold) match the indexes of maskPages_, which
// is what SelectMaskMode relies on. No mode button is checked here, and the wavelength lists start
// empty.
QWidget* TPredictionForm::MakeMaskPage() {
  auto* page = new QWidget(tabs_);
  page->setObjectName("maskSettingsPage");
  // The global settings are read only once, to preset the two limit fields. Later changes to them
  // do not reach the fields.
  const PlasticMaskSettings& s = GlobalPlasticMaskSettings();

  auto* modeBox = new QGroupBox("Mode", page);
  modeBox->setObjectName("maskModeGroup");
  maskMode_ = new QButtonGroup(this);
  auto* modeLayout = new QGridLayout(modeBox);  // two columns
  const char* items[] = {"Wavelength ratio", "Threshold"};
  for (int i = 0; i < 2; ++i) {
    auto* r = new QRadioButton(items[i], modeBox);
    r->setObjectName(i == 0 ? "maskModeRatio" : "maskModeThreshold");
    maskMode_->addButton(r, i);
    modeLayout->addWidget(r, 0, i);
  }

  maskPages_ = new QStackedWidget(page);
  maskPages_->setObjectName("maskModePages");

  auto* ratioPage = new QWidget(maskPages_);
  ratioPage->setObjectName("ratioModePage");
  ratioPage->setWindowTitle("Ratio mode");
  maskA_ = List(ratioPage, "globalWavelengthAList");
  maskB_ = List(ratioPage, "globalWavelengthBList");
  // The temporary string from MaskLimitText lives until the end of this statement, which is long
  // enough for the QLineEdit to copy its text.
  maskRatio_ = Field(ratioPage, MaskLimitText(s.ratio).c_str(), "globalRatioField");
  auto* setRatio = Button(ratioPage, "Set Global Mask", "setGlobalRatioMaskButton");
  auto* r = new QGridLayout(ratioPage);
  r->addWidget(new QLabel("Wavelenght  a", ratioPage), 0, 0);
  r->addWidget(maskA_, 0, 1);
  r->addWidget(new QLabel("Wavelength  b", ratioPage), 1, 0);
  r->addWidget(maskB_, 1, 1);
  r->addWidget(new QLabel("Pixel is masked if a/b >", ratioPage), 2, 0);
  r->addWidget(maskRatio_, 2, 1);
  r->addWidget(setRatio, 3, 1);
  // The stretch row below and the stretch column on the right keep the controls packed at the top
  // left.
  r->setRowStretch(4, 1);
  r->setColumnStretch(2, 1);
  maskPages_->addWidget(ratioPage);

  auto* thresholdPage = new QWidget(maskPages_);
  thresholdPage->setObjectName("thresholdModePage");
  thresholdPage->setWindowTitle("Threshold mode");
  maskT_ = List(thresholdPage, "globalWavelengthTList");
  maskThreshold_ = Field(thresholdPage, MaskLimitText(s.threshold).c_str(), "globalThresholdField");
  auto* setThreshold = Button(thresholdPage, "Set Global Mask", "setGlobalThresholdMaskButton");
  auto* t = new QGridLayout(thresholdPage);
  t->addWidget(new QLabel("Wavelenght ", thresholdPage), 0, 0);
  t->addWidget(maskT_, 0, 1);
  t->addWidget(new QLabel("Pixel is masked if wl <", thresholdPage), 1, 0);
  t->addWidget(maskThreshold_, 1, 1);
  t->addWidget(setThreshold, 2, 1);
  t->setRowStretch(3, 1);
  t->setColumnStretch(2, 1);
  maskPages_->addWidget(thresholdPage);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(modeBox);
  layout->addWidget(maskPages_, 1);

  // idClicked passes the clicked button's id, which is the mask mode number, straight to
  // SelectMaskMode. Checking a button from code does not emit it.
  connect(maskMode_, &QButtonGroup::idClicked, this, &TPredictionForm::SelectMaskMode);
  connect(setRatio, &QPushButton::clicked, this, &TPredictionForm::SetGlobalRatioMask);
  connect(setThreshold, &QPushButton::clicked, this, &TPredictionForm::SetGlobalThresholdMask);
  return page;
}

// The whole page is disabled, so every child is inert. No signal is connected and no widget is
// kept in a member, so nothing in this file reads these values.
QWidget* TPredictionForm::MakeMultiZonePage() {
  // Shown for what it offers; this edition has no continuous acquisition to split into zones.
  auto* page = new QWidget(tabs_);
  page->setObjectName("multiZonePage");
  page->setEnabled(false);
  auto* zones = new QComboBox(page);
  zones->setObjectName("numberOfZonesList");
  zones->setEditable(true);
  zones->addItems({"2", "3"});
  // setEditText changes only the editable text. The box shows 3 while its current index stays on
  // the first item.
  zones->setEditText("3");
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Number of zones", page));
  top->addWidget(zones);
  top->addStretch(1);

  struct Zone {
    const char* first;
    const char* last;
    int model;
  };
  // The default column ranges 0–100, 101–200 and 201–319 follow one another with no gap. Model
  // numbers are 1-based, hence the minus one when the combo index is set.
  const Zone defaults[] = {{"0", "100", 1}, {"101", "200", 2}, {"201", "319", 3}};
  auto* groups = new QVBoxLayout;
  for (int z = 0; z < 3; ++z) {
    auto* box = new QGroupBox(QString("Zone %1").arg(z + 1), page);
    box->setObjectName(QString("zone%1Group").arg(z + 1));
    auto* first = new QLineEdit(defaults[z].first, box);
    first->setObjectName(QString("zone%1FirstColumn").arg(z + 1));
    auto* last = new QLineEdit(defaults[z].last, box);
    last->setObjectName(QString("zone%1LastColumn").arg(z + 1));
    auto* model = new QComboBox(box);
    model->setObjectName(QString("zone%1Model").arg(z + 1));
    model->addItems({"Model 1", "Model 2", "Model 3"});
    model->setCurrentIndex(defaults[z].model - 1);
    auto* g = new QGridLayout(box);
    g->addWidget(new QLabel("First column", box), 0, 0);
    g->addWidget(first, 0, 1);
    g->addWidget(new QLabel("Last column", box), 1, 0);
    g->addWidget(last, 1, 1);
    g->addWidget(new QLabel("Model to apply", box), 2, 0);
    g->addWidget(model, 2, 1);
    groups->addWidget(box);
  }
  auto* activate = new QCheckBox("Activate multi-zone elaboration", page);
  activate->setObjectName("activateMultiZoneBox");
  activate->setEnabled(false);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addLayout(groups);
  layout->addWidget(activate);
  layout->addStretch(1);
  return page;
}

}  // namespace orv::ui
