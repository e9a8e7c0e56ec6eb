/*
 * Builds and runs the setup window whose controls read and write the conversion parameters held by
 * InkjetSession. The seven numeric edits are indexed by the Edit enum, and Stored maps each one to
 * its field. Typing stores an accepted value at once, and leaving an edit puts the stored text
 * back when the two differ. The checkboxes write their options straight into the same parameters
 * and then call UpdateEnabling, which keeps the dependent groups and the gamut preview consistent.
 * Loading a table or a pattern goes through the session and clears the other file's name, and
 * "View Map" shows the measured table in a child viewer.
 */
#include "inkjet/ui/tiff_param_form.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/number_format.h"
#include "inkjet/ui/inkjet_session.h"
#include "inkjet/ui/view_cmyk_form.h"
#include "shell/settings_record.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"

namespace orv::ui {

namespace {

// Puts a read-only file-name edit and a "..." button side by side and hands the button back
// through browse for the caller to connect. The layout is cast to QBoxLayout, so callers must pass
// a box layout, as both callers here do.
QLineEdit* FileRow(QWidget* parent, QLayout* layout, const QString& name, QPushButton*& browse) {
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name + "Edit");
  edit->setReadOnly(true);
  edit->setMinimumWidth(220);
  browse = new QPushButton("...", parent);
  browse->setObjectName(name + "BrowseButton");
  browse->setFixedWidth(32);
  row->addWidget(edit);
  row->addWidget(browse);
  static_cast<QBoxLayout*>(layout)->addLayout(row);
  return edit;
}

// Returns a reference to the parameter behind an edit, so reads and writes share one mapping. kDe,
// and any value not listed, falls to the default and reaches de.
double& Stored(ConversionParams& p, TTiffParamForm::Edit which) {
  switch (which) {
    case TTiffParamForm::kL: return p.kL;
    case TTiffParamForm::ka: return p.ka;
    case TTiffParamForm::kb: return p.kb;
    case TTiffParamForm::kThreshold: return p.threshold;
    case TTiffParamForm::kRadius: return p.radius;
    case TTiffParamForm::kBeta: return p.beta;
    default: return p.de;
  }
}

// A value the parameter can take: a weight other than 0 (it is stored as its reciprocal), a radius above 0.
bool Acceptable(TTiffParamForm::Edit which, double v) {
  if (which == TTiffParamForm::kL || which == TTiffParamForm::ka || which == TTiffParamForm::kb) return v != 0.0;
  if (which == TTiffParamForm::kRadius) return v > 0.0;
  return true;
}

}  // namespace

TTiffParamForm::TTiffParamForm(MainForm& main)
    : QWidget(&main, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      main_(main) {
  setObjectName("tiffParamForm");
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);

  auto* tableGroup = new QGroupBox("Color Table File", this);
  tableGroup->setObjectName("colorTableFileGroup");
  auto* tableLayout = new QVBoxLayout(tableGroup);
  QPushButton* tableBrowse = nullptr;
  tableEdit_ = FileRow(tableGroup, tableLayout, "colorTable", tableBrowse);
  layout->addWidget(tableGroup);

  auto* editGroup = new QGroupBox("Color Table Edit", this);
  editGroup->setObjectName("colorTableEditGroup");
  auto* editLayout = new QVBoxLayout(editGroup);
  editLayout->addWidget(new QLabel("Pattern File", editGroup));
  QPushButton* patternBrowse = nullptr;
  patternEdit_ = FileRow(editGroup, editLayout, "patternFile", patternBrowse);
  auto* viewMap = new QPushButton("View Map", editGroup);
  viewMap->setObjectName("viewMapButton");
  editLayout->addWidget(viewMap);
  layout->addWidget(editGroup);

  auto* elaboration = new QGroupBox("Elaboration", this);
  elaboration->setObjectName("elaborationGroup");
  auto* elabLayout = new QVBoxLayout(elaboration);
  auto* tone = new QGroupBox("Tone Selection", elaboration);
  tone->setObjectName("toneSelectionGroup");
  auto* toneForm = new QFormLayout(tone);
  const char* names[kEditCount] = {"lCoeffEdit", "aCoeffEdit", "bCoeffEdit", "lThresholdEdit",
                                   "deltaRadiusEdit", "betaEdit", "deThresholdEdit"};
  for (int i = 0; i < kEditCount; ++i) {
    // The edits are created on the form, and the form layouts below move them into their groups
    // when they are added as rows.
    edits_[static_cast<std::size_t>(i)] = new QLineEdit(this);
    edits_[static_cast<std::size_t>(i)]->setObjectName(names[i]);
    edits_[static_cast<std::size_t>(i)]->setFixedWidth(70);
  }
  toneForm->addRow("L* coeff.", edits_[kL]);
  toneForm->addRow("a* coeff.", edits_[ka]);
  toneForm->addRow("b* coeff.", edits_[kb]);
  toneForm->addRow("L* threshold:", edits_[kThreshold]);
  edits_[kThreshold]->setToolTip(kThresholdHint);
  elabLayout->addWidget(tone);
  interpolation_ = new QCheckBox("Use Interpolation", elaboration);
  interpolation_->setObjectName("useInterpolationCheck");
  elabLayout->addWidget(interpolation_);
  parameters_ = new QGroupBox("Parameters", elaboration);
  parameters_->setObjectName("parametersGroup");
  auto* paramForm = new QFormLayout(parameters_);
  paramForm->addRow("Delta radius:", edits_[kRadius]);
  paramForm->addRow("Beta:", edits_[kBeta]);
  elabLayout->addWidget(parameters_);
  preview_ = new QCheckBox("Ink-Jet Preview", elaboration);
  preview_->setObjectName("inkJetPreviewCheck");
  reproducibility_ = new QCheckBox("Reproducibility Test", elaboration);
  reproducibility_->setObjectName("reproducibilityTestCheck");
  gamut_ = new QCheckBox("Out of Gamut Preview", elaboration);
  gamut_->setObjectName("outOfGamutPreviewCheck");
  elabLayout->addWidget(preview_);
  elabLayout->addWidget(reproducibility_);
  elabLayout->addWidget(gamut_);
  layout->addWidget(elaboration);

  reproducibilityGroup_ = new QGroupBox("Reproducibility", this);
  reproducibilityGroup_->setObjectName("reproducibilityGroup");
  auto* repForm = new QFormLayout(reproducibilityGroup_);
  repForm->addRow("DE threshold:", edits_[kDe]);
  edits_[kDe]->setToolTip(kDeHint);
  layout->addWidget(reproducibilityGroup_);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("okButton");
  layout->addWidget(ok, 0, Qt::AlignRight);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(tableBrowse, &QPushButton::clicked, this, &TTiffParamForm::TableBrowseClick);
  connect(patternBrowse, &QPushButton::clicked, this, &TTiffParamForm::PatternBrowseClick);
  connect(viewMap, &QPushButton::clicked, this, &TTiffParamForm::ViewMapClick);
  connect(ok, &QPushButton::clicked, this, &TTiffParamForm::OkClick);
  for (int i = 0; i < kEditCount; ++i) {
    const auto which = static_cast<Edit>(i);
    // textEdited fires only on user typing, not on setText, so the text that EditChanged puts back
    // does not call it again. editingFinished fires on Return or when focus leaves.
    connect(edits_[static_cast<std::size_t>(i)], &QLineEdit::textEdited, this,
            [this, which](const QString& text) { EditChanged(which, text); });
    connect(edits_[static_cast<std::size_t>(i)], &QLineEdit::editingFinished, this,
            [this, which] { EditFinished(which); });
  }
  // The toggled lambdas write through this reference to the session's parameters, taken once here.
  ConversionParams& p = InkjetSession::Get().params();
  connect(interpolation_, &QCheckBox::toggled, this, [this, &p](bool on) {
    p.interpolation = on;
    UpdateEnabling();
  });
  connect(reproducibility_, &QCheckBox::toggled, this, [this, &p](bool on) {
    p.reproducibility = on;
    UpdateEnabling();
  });
  connect(preview_, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  // The gamut option goes to the session rather than into the parameters, so unchecking it in
  // UpdateEnabling also turns the session preview off.
  connect(gamut_, &QCheckBox::toggled, this, [](bool on) { InkjetSession::Get().setGamutPreview(on); });
  connect(&InkjetSession::Get(), &InkjetSession::patternDropped, patternEdit_, &QLineEdit::clear);
  // A newly measured table refreshes the viewer only while it is visible. A hidden viewer is
  // filled on the next "View Map".
  connect(&InkjetSession::Get(), &InkjetSession::tableMeasured, this, [this] {
    if (viewer_ && viewer_->isVisible()) viewer_->ShowColorTable(InkjetSession::Get().profiler().table());
  });

  // setChecked emits toggled only when the state changes, so UpdateEnabling is called explicitly
  // below to cover values equal to the unchecked default.
  interpolation_->setChecked(p.interpolation);
  reproducibility_->setChecked(p.reproducibility);
  gamut_->setEnabled(false);
  FillEdits();
  UpdateEnabling();
  adjustSize();
  // Centred once, after adjustSize has given rect() its final size. The move is skipped when no
  // primary screen is reported.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TTiffParamForm::showEvent(QShowEvent* event) {
  // The form is reused, so each show reloads the edits from the parameters and the preview box
  // from the runtime value. Any preview change not confirmed with OK is dropped.
  FillEdits();
  preview_->setChecked(main_.runtime().inkjetPreview);
  QWidget::showEvent(event);
}

QString TTiffParamForm::StoredText(Edit which) const {
  // Formats the stored value the same way the table viewer formats L*, a* and b*, so the edit
  // shows the value in force.
  return QString::fromStdString(FormatFixed(Stored(InkjetSession::Get().params(), which), 15, 2));
}

void TTiffParamForm::FillEdits() {
  for (int i = 0; i < kEditCount; ++i) edits_[static_cast<std::size_t>(i)]->setText(StoredText(static_cast<Edit>(i)));
}

void TTiffParamForm::EditChanged(Edit which, const QString& text) {
  // Runs on every keystroke, so the parameter follows the text while it is typed, not only when
  // the edit is left.
  const auto v = ParseFloat(text.toStdString());
  if (!v || !std::isfinite(*v)) {
    // Not a number: the edit shows the value in force again at once.
    edits_[which]->setText(StoredText(which));
    return;
  }
  // A number the parameter cannot take (a weight of 0 while "0.5" is being typed) is kept as text but not
  // stored; leaving the edit puts the value in force back.
  if (Acceptable(which, *v)) Stored(InkjetSession::Get().params(), which) = *v;
}

void TTiffParamForm::EditFinished(Edit which) {
  const auto v = ParseFloat(edits_[which]->text().toStdString());
  // Text that does not parse, text holding a rejected number (a weight of 0), or text whose value
  // differs from the stored one is replaced by the stored text. Text equal in value to the stored
  // number, such as "1.5" against 1.50, is left as typed.
  if (!v || !Acceptable(which, *v) || *v != Stored(InkjetSession::Get().params(), which))
    edits_[which]->setText(StoredText(which));
}

// Keeps the dependent controls in step. The interpolation parameters are enabled only with
// interpolation, the DE threshold only with the reproducibility test, and the gamut preview only
// when both reproducibility and ink-jet preview are checked.
void TTiffParamForm::UpdateEnabling() {
  const bool interp = interpolation_->isChecked();
  parameters_->setEnabled(interp);
  const bool rep = reproducibility_->isChecked();
  reproducibilityGroup_->setEnabled(rep);
  if (rep && preview_->isChecked()) {
    gamut_->setEnabled(true);
  } else {
    // Unchecked before being disabled, so its toggled connection switches the session preview off
    // instead of leaving it on while greyed.
    gamut_->setChecked(false);
    gamut_->setEnabled(false);
  }
}

void TTiffParamForm::TableBrowseClick() {
  FileDialogRequest request;
  request.filters = QStringList{kTableFilter};
  request.defaultSuffix = "clm";
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  if (!chosen.accepted()) return;
  LoadTable(chosen.files.front());
}

void TTiffParamForm::LoadTable(const QString& path) {
  const TProfiler::LoadOutcome o = InkjetSession::Get().LoadColorTable(path);
  // A negative result leaves both file names as they were. Any other result shows the table name,
  // and a result of 1 also clears the pattern name.
  if (o.result < 0) return;
  tableEdit_->setText(QFileInfo(path).fileName());
  if (o.result == 1) patternEdit_->clear();
}

void TTiffParamForm::PatternBrowseClick() {
  FileDialogRequest request;
  request.filters = QStringList{kPatternFilter};
  request.defaultSuffix = "tpm";
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  if (!chosen.accepted()) return;
  LoadPattern(chosen.files.front());
}

void TTiffParamForm::LoadPattern(const QString& path) {
  // Only a result of 0 counts as loaded. The pattern name then replaces the table name.
  if (InkjetSession::Get().LoadPattern(path) != 0) return;
  patternEdit_->setText(QFileInfo(path).fileName());
  tableEdit_->clear();
}

void TTiffParamForm::ViewMapClick() {
  // Measures before reading the table, so the map shows the latest measurement. An empty table
  // opens no window.
  InkjetSession::Get().MeasureColorTable();
  const TColorDataArray& table = InkjetSession::Get().profiler().table();
  if (table.empty()) return;
  if (!viewer_) viewer_ = new TViewCMYKForm(this);
  viewer_->ShowColorTable(table);
  viewer_->show();
  viewer_->raise();
}

void TTiffParamForm::OkClick() {
  // The preview choice goes into both the runtime state and the settings record. The other
  // parameters were already written while they were edited.
  main_.runtime().inkjetPreview = preview_->isChecked();
  main_.settings().inkjetPreview = preview_->isChecked();
  // close() hides the window. The constructor sets no delete-on-close, so the form and its viewer
  // remain for the next show.
  close();
}

}  // namespace orv::ui
