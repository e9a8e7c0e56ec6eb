/*
 * Builds and runs the main window's non-modal setup dialog. The constructor lays out the widgets
 * and connects them, then fills a MainSetupControls record from the main window's settings and the
 * process-wide setup values, keeps it in filled_, and shows it with Show. controls() reads the
 * editable widgets back over a copy of filled_. UpdateEnabled asks SetupControlEnabled which
 * region widgets may be edited. The "..." buttons load colour tables or a region file through the
 * process-wide functions. OK hands the record to MainSetupOk; only when that reports the dialog
 * closed are the region options, colour display and runtime updated from the saved settings.
 */
#include "shell/ui/main_setup_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "colour/colorimetry.h"
#include "image/roi_options.h"
#include "image/ui/image_form.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::ui {

namespace {

// Converters between std::string and QString, used whenever a record field moves into or out of a
// widget.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Makes a line edit owned by the parent widget, as Qt parents own their children, and gives it an
// object name; Check and Combo below do the same for check boxes and combo boxes.
QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

QCheckBox* Check(QWidget* parent, const char* text, const char* name) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  return c;
}

QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  return c;
}

// An index outside the box's items selects nothing (-1) rather than leaving the previous item
// chosen. For example, a stored smoothing of 7 against the six items "0" to "5" leaves the box
// blank, and controls() then reads -1 back.
void SetIndex(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

}  // namespace

// The dialog stays above its parent and is deleted when closed, so Cancel or the close button
// drops every unsaved edit. It is non-modal, so the main window stays usable while it is open.
TMainSetupForm::TMainSetupForm(MainForm& main)
    : QDialog(&main, Qt::Dialog | Qt::WindowStaysOnTopHint), main_(main) {
  setObjectName("mainSetupForm");
  setWindowTitle(kTitle);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  auto* layout = new QVBoxLayout(this);

  // Top row.
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Spectral Res.", this));
  // Show selects an item by its text, so the stored resolution must match one of these two texts.
  spectralRes_ = Combo(this, "spectralResCombo", {Q(std::string(kFiveNm)), Q(std::string(kTenNm))});
  top->addWidget(spectralRes_);
  top->addWidget(new QLabel("Px Smoothing", this));
  // Each item's index equals its value, so the record's smoothing number is used directly as the
  // index.
  smoothing_ = Combo(this, "smoothingCombo", {"0", "1", "2", "3", "4", "5"});
  top->addWidget(smoothing_);
  rotation_ = Check(this, "Rotation in Full Auto Match", "rotationCheck");
  top->addWidget(rotation_);
  top->addStretch();
  layout->addLayout(top);

  auto* middle = new QHBoxLayout;
  // Left: the over-range rule of regions.
  auto* left = new QGroupBox(this);
  auto* leftLayout = new QFormLayout(left);
  edgeIncluded_ = Check(left, "Edge included", "edgeIncludedCheck");
  leftLayout->addRow(edgeIncluded_);
  limit_ = Edit(left, "limitEdit");
  secondLimit_ = Edit(left, "secondLimitEdit");
  leftLayout->addRow("Limit:", limit_);
  leftLayout->addRow("Limit 2:", secondLimit_);
  middle->addWidget(left);

  // Regions made on every image opened.
  auto* region = new QGroupBox(this);
  auto* regionLayout = new QGridLayout(region);
  autoRoi_ = Check(region, "Automatic Roi", "autoRoiCheck");
  regionLayout->addWidget(autoRoi_, 0, 0, 1, 4);
  // The three arrays line up by index in the order left, top, right, bottom, which Show and
  // controls() also use for roi_.
  const char* roiNames[4] = {"roiLeftEdit", "roiTopEdit", "roiRightEdit", "roiBottomEdit"};
  const char* roiTexts[4] = {"Left:", "Top:", "Right:", "Bottom:"};
  const char* roiLabelNames[4] = {"roiLeftLabel", "roiTopLabel", "roiRightLabel", "roiBottomLabel"};
  for (int i = 0; i < 4; ++i) {
    roiLabel_[i] = new QLabel(roiTexts[i], region);
    roiLabel_[i]->setObjectName(roiLabelNames[i]);
    roi_[i] = Edit(region, roiNames[i]);
    roi_[i]->setMaximumWidth(60);
    // Two boxes per row, each taking a label column and an edit column: left and top on grid row
    // 1, right and bottom on row 2.
    regionLayout->addWidget(roiLabel_[i], 1 + i / 2, (i % 2) * 2);
    regionLayout->addWidget(roi_[i], 1 + i / 2, (i % 2) * 2 + 1);
  }
  autoRoiFile_ = Check(region, "Automatic Roi from File", "autoRoiFileCheck");
  regionLayout->addWidget(autoRoiFile_, 3, 0, 1, 4);
  roiFile_ = Edit(region, "roiFileEdit");
  // Read-only: the file name changes only through RoiFileClick.
  roiFile_->setReadOnly(true);
  roiFileButton_ = new QPushButton("...", region);
  roiFileButton_->setObjectName("roiFileButton");
  roiFileButton_->setMaximumWidth(30);
  regionLayout->addWidget(roiFile_, 4, 0, 1, 3);
  regionLayout->addWidget(roiFileButton_, 4, 3);
  middle->addWidget(region);

  // Acquisition speed.
  auto* speed = new QGroupBox(this);
  auto* speedLayout = new QFormLayout(speed);
  calcSpeed_ = Check(speed, "Calculate Optimal Speed", "calcSpeedCheck");
  speedLayout->addRow(calcSpeed_);
  noOverlap_ = new QRadioButton("No Overlap", speed);
  noOverlap_->setObjectName("noOverlapRadio");
  squarePixel_ = new QRadioButton("Square Pixel", speed);
  squarePixel_->setObjectName("squarePixelRadio");
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(noOverlap_);
  kinds->addWidget(squarePixel_);
  speedLayout->addRow(kinds);
  sensorWidth_ = Edit(speed, "sensorWidthEdit");
  slitWidth_ = Edit(speed, "slitWidthEdit");
  frameRate_ = Edit(speed, "frameRateEdit");
  shutter_ = Edit(speed, "shutterEdit");
  resolution_ = Edit(speed, "resolutionEdit");
  speedLayout->addRow("Sensor Width:", sensorWidth_);
  speedLayout->addRow("Slit Width:", slitWidth_);
  speedLayout->addRow("Frame Rate:", frameRate_);
  speedLayout->addRow("Shutter:", shutter_);
  speedLayout->addRow("Resolution:", resolution_);
  middle->addWidget(speed);
  layout->addLayout(middle);

  auto* pages = new QTabWidget(this);
  pages->setObjectName("setupPages");
  // "Acquisition": not offered in this edition.
  auto* acquisition = new QWidget(pages);
  auto* acquisitionLayout = new QFormLayout(acquisition);
  sizeSpeed_ = Combo(acquisition, "sizeSpeedCombo", {"Manual", "Automatic"});
  // Index 0 is an empty entry, so Resolution items "High" to "Low" are at indices 1 to 3.
  acquisitionResolution_ = Combo(acquisition, "acquisitionResolutionCombo", {"", "High", "Medium", "Low"});
  mode_ = Combo(acquisition, "modeCombo", {"Spectral", "L*a*b*"});
  temporaryFolder_ = Edit(acquisition, "temporaryFolderEdit");
  acquisitionToDisk_ = Check(acquisition, "Acquisition to Disk", "acquisitionToDiskCheck");
  startOffset_ = Edit(acquisition, "startOffsetEdit");
  xAxis_ = Edit(acquisition, "xAxisEdit");
  auto* freerun = Edit(acquisition, "freerunFpsEdit");
  acquisitionLayout->addRow("Size/Speed Parameters", sizeSpeed_);
  acquisitionLayout->addRow("Resolution", acquisitionResolution_);
  acquisitionLayout->addRow("Mode", mode_);
  acquisitionLayout->addRow("Temporary Folder", temporaryFolder_);
  acquisitionLayout->addRow(acquisitionToDisk_);
  acquisitionLayout->addRow("Start Offset:", startOffset_);
  acquisitionLayout->addRow("X Axis:", xAxis_);
  acquisitionLayout->addRow("Freerun fps", freerun);
  acquisition->setEnabled(false);
  pages->addTab(acquisition, "Acquisition");
  // "Calibration": not offered in this edition.
  auto* calibration = new QWidget(pages);
  auto* calibrationLayout = new QFormLayout(calibration);
  framesBlack_ = Edit(calibration, "framesBlackEdit");
  framesWhite_ = Edit(calibration, "framesWhiteEdit");
  moveWhite_ = Check(calibration, "Move White", "moveWhiteCheck");
  virtualWhite_ = Edit(calibration, "virtualWhiteEdit");
  virtualBlack_ = Edit(calibration, "virtualBlackEdit");
  calibrationLayout->addRow("Frames for Black:", framesBlack_);
  calibrationLayout->addRow("Frames for White:", framesWhite_);
  calibrationLayout->addRow(moveWhite_);
  calibrationLayout->addRow("Virtual White Value:", virtualWhite_);
  calibrationLayout->addRow("Virtual Black Value:", virtualBlack_);
  calibrationLayout->addRow(Check(calibration, "SL Compensation", "slCompensationCheck"));
  calibrationLayout->addRow(Check(calibration, "Spectral Correction", "spectralCorrectionCheck"));
  calibration->setEnabled(false);
  pages->addTab(calibration, "Calibration");
  // "Image": the colour tables can be changed, the reconstruction options cannot.
  auto* imagePage = new QWidget(pages);
  auto* imageLayout = new QGridLayout(imagePage);
  observer_ = Edit(imagePage, "observerEdit");
  // Read-only, like the illuminant edit below: both names change only through ChooseTable.
  observer_->setReadOnly(true);
  illuminant_ = Edit(imagePage, "illuminantEdit");
  illuminant_->setReadOnly(true);
  auto* observerButton = new QPushButton("...", imagePage);
  observerButton->setObjectName("observerButton");
  auto* illuminantButton = new QPushButton("...", imagePage);
  illuminantButton->setObjectName("illuminantButton");
  imageLayout->addWidget(new QLabel("Standard Observer:", imagePage), 0, 0);
  imageLayout->addWidget(observer_, 0, 1);
  imageLayout->addWidget(observerButton, 0, 2);
  imageLayout->addWidget(new QLabel("Illuminant:", imagePage), 1, 0);
  imageLayout->addWidget(illuminant_, 1, 1);
  imageLayout->addWidget(illuminantButton, 1, 2);
  int row = 2;
  for (auto [text, name] : {std::pair{"Wavelength assignment", "wavelengthAssignmentCheck"},
                            {"Color reconstruction", "colourReconstructionCheck"}}) {
    auto* c = Check(imagePage, text, name);
    c->setEnabled(false);
    imageLayout->addWidget(c, row++, 0, 1, 3);
  }
  // Stretch and "RGB data to Disk" are disabled and not read by controls(), so their stored values
  // pass through from filled_.
  stretch_ = Check(imagePage, "Stretch", "stretchCheck");
  stretch_->setEnabled(false);
  imageLayout->addWidget(stretch_, row++, 0, 1, 3);
  rgbToDisk_ = Check(imagePage, "RGB data to Disk", "rgbToDiskCheck");
  rgbToDisk_->setEnabled(false);
  imageLayout->addWidget(rgbToDisk_, row++, 0, 1, 3);
  pages->addTab(imagePage, "Image");
  // "Misc"
  auto* misc = new QWidget(pages);
  auto* miscLayout = new QFormLayout(misc);
  QStringList ports;
  // Items COM1 to COM16; Show subtracts one from the stored port, so port 1 selects index 0, and 0
  // or 17 select nothing.
  for (int i = 1; i <= 16; ++i) ports << QString("COM%1").arg(i);
  serialPort_ = Combo(misc, "serialPortCombo", ports);
  serialPort_->setEnabled(false);
  miscLayout->addRow("Serial Port", serialPort_);
  auto* interface = new QGroupBox("Interface", misc);
  auto* interfaceLayout = new QFormLayout(interface);
  min_ = Edit(interface, "minEdit");
  max_ = Edit(interface, "maxEdit");
  showColour_ = Check(interface, "Show color values", "showColourCheck");
  show3d_ = Check(interface, "Show 3D L*a*b*", "show3dCheck");
  interfaceLayout->addRow("Min:", min_);
  interfaceLayout->addRow("Max:", max_);
  interfaceLayout->addRow(showColour_);
  interfaceLayout->addRow(show3d_);
  miscLayout->addRow(interface);
  pages->addTab(misc, "Misc");
  layout->addWidget(pages);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton("&OK", this);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("cancelButton");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &TMainSetupForm::OkClick);
  // Cancel only closes, and the dialog is then deleted; nothing from its widgets reaches the
  // settings.
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  connect(observerButton, &QPushButton::clicked, this, &TMainSetupForm::ObserverClick);
  connect(illuminantButton, &QPushButton::clicked, this, &TMainSetupForm::IlluminantClick);
  connect(roiFileButton_, &QPushButton::clicked, this, &TMainSetupForm::RoiFileClick);
  // The two automatic options exclude each other.
  connect(autoRoi_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) autoRoiFile_->setChecked(false);
    UpdateEnabled();
  });
  connect(autoRoiFile_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) autoRoi_->setChecked(false);
    UpdateEnabled();
  });
  // The limit edits depend on "Edge included", so toggling it refreshes the enabled states.
  connect(edgeIncluded_, &QCheckBox::toggled, this, &TMainSetupForm::UpdateEnabled);

  // filled_ must be set before Show: Show's toggles of "Edge included" run UpdateEnabled, which
  // reads controls(), which starts from filled_.
  filled_ = FillMainSetup(main_.settings(), ProcessSetupValues());
  Show(filled_);
}

void TMainSetupForm::Show(const MainSetupControls& c) {
  spectralRes_->setCurrentText(Q(c.spectralRes));
  SetIndex(smoothing_, c.smoothing);
  rotation_->setChecked(c.rotation);
  edgeIncluded_->setChecked(c.edgeIncluded);
  limit_->setText(Q(c.limit));
  secondLimit_->setText(Q(c.secondLimit));
  // Both automatic boxes are set without their exclusion: the stored state already has at most one on.
  autoRoi_->blockSignals(true);
  autoRoiFile_->blockSignals(true);
  autoRoi_->setChecked(c.autoRoi);
  autoRoiFile_->setChecked(c.autoRoiFromFile);
  // With signals blocked neither toggle ran UpdateEnabled; the call at the end of Show makes up
  // for that.
  autoRoi_->blockSignals(false);
  autoRoiFile_->blockSignals(false);
  const std::string* box[4] = {&c.roiLeft, &c.roiTop, &c.roiRight, &c.roiBottom};
  for (int i = 0; i < 4; ++i) roi_[i]->setText(Q(*box[i]));
  roiFile_->setText(Q(c.roiFileName));
  calcSpeed_->setChecked(c.calcSpeed);
  // Exactly one of the two radio buttons ends checked: Square Pixel when the record says so, No
  // Overlap otherwise.
  squarePixel_->setChecked(c.squarePixel);
  noOverlap_->setChecked(!c.squarePixel);
  sensorWidth_->setText(Q(c.sensorWidth));
  slitWidth_->setText(Q(c.slitWidth));
  frameRate_->setText(Q(c.frameRate));
  shutter_->setText(Q(c.shutter));
  resolution_->setText(Q(c.resolution));
  SetIndex(sizeSpeed_, c.sizeSpeed);
  SetIndex(acquisitionResolution_, c.acquisitionResolution);
  SetIndex(mode_, c.mode);
  temporaryFolder_->setText(Q(c.temporaryFolder));
  acquisitionToDisk_->setChecked(c.acquisitionToDisk);
  startOffset_->setText(Q(c.startOffset));
  xAxis_->setText(Q(c.xAxis));
  framesBlack_->setText(Q(c.framesBlack));
  framesWhite_->setText(Q(c.framesWhite));
  moveWhite_->setChecked(c.moveWhite);
  virtualWhite_->setText(Q(c.virtualWhite));
  virtualBlack_->setText(Q(c.virtualBlack));
  observer_->setText(Q(c.observerName));
  illuminant_->setText(Q(c.illuminantName));
  stretch_->setChecked(c.stretch);
  rgbToDisk_->setChecked(c.rgbToDisk);
  SetIndex(serialPort_, c.serialPort - 1);
  min_->setText(Q(c.min));
  max_->setText(Q(c.max));
  showColour_->setChecked(c.showColour);
  show3d_->setChecked(c.show3d);
  UpdateEnabled();
}

// Reading every editable widget from a copy of filled_ means fields with no editable widget, such
// as the acquisition and calibration values, come back as they were filled.
MainSetupControls TMainSetupForm::controls() const {
  // The disabled controls keep what they were filled with.
  MainSetupControls c = filled_;
  c.spectralRes = S(spectralRes_->currentText());
  // Gives -1 when SetIndex left the box empty.
  c.smoothing = smoothing_->currentIndex();
  c.rotation = rotation_->isChecked();
  c.edgeIncluded = edgeIncluded_->isChecked();
  c.limit = S(limit_->text());
  c.secondLimit = S(secondLimit_->text());
  c.autoRoi = autoRoi_->isChecked();
  c.roiLeft = S(roi_[0]->text());
  c.roiTop = S(roi_[1]->text());
  c.roiRight = S(roi_[2]->text());
  c.roiBottom = S(roi_[3]->text());
  c.autoRoiFromFile = autoRoiFile_->isChecked();
  c.roiFileName = S(roiFile_->text());
  c.calcSpeed = calcSpeed_->isChecked();
  c.squarePixel = squarePixel_->isChecked();
  c.sensorWidth = S(sensorWidth_->text());
  c.slitWidth = S(slitWidth_->text());
  c.frameRate = S(frameRate_->text());
  c.shutter = S(shutter_->text());
  c.resolution = S(resolution_->text());
  c.observerName = S(observer_->text());
  c.illuminantName = S(illuminant_->text());
  c.min = S(min_->text());
  c.max = S(max_->text());
  c.showColour = showColour_->isChecked();
  c.show3d = show3d_->isChecked();
  return c;
}

// Builds the current record and lets SetupControlEnabled decide, so the enabled states follow the
// same rules the settings code uses rather than the widgets alone.
void TMainSetupForm::UpdateEnabled() {
  const MainSetupControls c = controls();
  limit_->setEnabled(SetupControlEnabled(c, SetupControl::kLimit));
  secondLimit_->setEnabled(SetupControlEnabled(c, SetupControl::kSecondLimit));
  // The answer for the left edit is used for all four region edits and their labels.
  const bool box = SetupControlEnabled(c, SetupControl::kRoiLeft);
  for (int i = 0; i < 4; ++i) {
    roi_[i]->setEnabled(box);
    roiLabel_[i]->setEnabled(box);  // grey while "Automatic Roi" is off
  }
  const bool file = SetupControlEnabled(c, SetupControl::kRoiFile);
  roiFile_->setEnabled(file);
  roiFileButton_->setEnabled(file);
}

// Shows each message as its own box in the given order, choosing error, warning or information
// from its kind.
void TMainSetupForm::ShowMessages(const std::vector<SetupMessage>& messages) {
  for (const SetupMessage& m : messages) {
    switch (m.kind) {
      case SetupMessage::Kind::kError: Messages::Error(Q(m.text), Q(m.caption)); break;
      case SetupMessage::Kind::kWarning: Messages::Warning(Q(m.text), Q(m.caption)); break;
      case SetupMessage::Kind::kInformation: Messages::Information(Q(m.text), Q(m.caption)); break;
    }
  }
}

// Lets the user pick an observer or illuminant table file, starting in the program folder and
// filtered by which table is asked for; a cancelled dialog changes nothing.
void TMainSetupForm::ChooseTable(SetupTable which) {
  FileDialogRequest request;
  request.folder = QString::fromStdString(main_.programFolder().string());
  request.filters = {which == SetupTable::kObserver ? kObserverFilter : kIlluminantFilter};
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  if (!chosen.accepted()) return;
  // The workers read the tables while they run: a table changes only between reconstructions.
  for (ImageWindowBase* w : main_.imageWindows()) {
    // Windows that are not TImageForm give a null cast and are skipped; a single reconstructing
    // image window blocks the change, and the warning comes after the file was chosen.
    if (const auto* image = qobject_cast<TImageForm*>(w); image != nullptr && image->reconstructing()) {
      Messages::Warning(kBusyText);
      return;
    }
  }
  // Adapts ChangeProcessTableFile to the SetupTableLoader form: its error messages become setup
  // errors, every other kind becomes a warning, and each has an empty caption. Its result is the
  // loader's success.
  const SetupTableLoader loader = [this](SetupTable t, const std::filesystem::path& file,
                                         std::vector<SetupMessage>& messages) {
    std::vector<TableMessage> m;
    const bool ok = ChangeProcessTableFile(t == SetupTable::kObserver ? TableFileKind::kObserver : TableFileKind::kIlluminant,
                                           file, main_.programFolder(), m);
    for (const TableMessage& tm : m)
      messages.push_back({tm.kind == TableMessage::Kind::kError ? SetupMessage::Kind::kError : SetupMessage::Kind::kWarning,
                          tm.text, {}});
    return ok;
  };
  // ChooseSetupTable may rewrite the names in c, so both edits are reset from c afterwards
  // whatever it did.
  MainSetupControls c = controls();
  const std::vector<SetupMessage> messages =
      ChooseSetupTable(c, main_.settings(), which, S(chosen.files.first()), loader);
  observer_->setText(Q(c.observerName));
  illuminant_->setText(Q(c.illuminantName));
  // filled_ gets the same names, so the record controls() starts from matches the tables now
  // loaded.
  filled_.observerName = c.observerName;
  filled_.illuminantName = c.illuminantName;
  // The locus is redrawn from the process tables before the messages show, even when loading
  // reported an error.
  main_.RefreshChromaticityLocus();
  ShowMessages(messages);
}

void TMainSetupForm::ObserverClick() { ChooseTable(SetupTable::kObserver); }
void TMainSetupForm::IlluminantClick() { ChooseTable(SetupTable::kIlluminant); }

// Lets the user pick a region file; unlike the table chooser no start folder is set.
// ChooseSetupRoiFile decides the name kept in c, and only the file edit is updated from it.
void TMainSetupForm::RoiFileClick() {
  FileDialogRequest request;
  request.filters = {kRoiFileFilter};
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  if (!chosen.accepted()) return;
  MainSetupControls c = controls();
  const std::vector<SetupMessage> messages = ChooseSetupRoiFile(c, ProcessSetupValues(), S(chosen.files.first()));
  roiFile_->setText(Q(c.roiFileName));
  ShowMessages(messages);
}

// Saves the record through MainSetupOk, which may update both the settings and the process setup
// values; its messages are shown before deciding whether to close.
void TMainSetupForm::OkClick() {
  MainSetupControls c = controls();
  SetupProcessValues& values = ProcessSetupValues();
  const MainSetupOkResult r = MainSetupOk(c, main_.settings(), values);
  ShowMessages(r.messages);
  if (!r.closed) {
    // What the confirmation unchecked shows unchecked.
    autoRoiFile_->setChecked(c.autoRoiFromFile);
    UpdateEnabled();
    return;
  }
  // The region options are rebuilt from the values just saved, so this must follow MainSetupOk.
  // The colour display and runtime then read the saved settings before the dialog closes and is
  // deleted.
  ProcessRoiOptions() = values.ToRoiOptions();
  main_.SetColourValuesVisible(main_.settings().showColourValues);
  main_.runtime().Apply(main_.settings());
  close();
}

// Each request for the setup tool window gets a new dialog built on the main window.
void RegisterMainSetupWindow(MainForm& main) {
  main.SetToolWindowFactory(ToolWindow::MainSetup, [](MainForm& f) { return new TMainSetupForm(f); });
}

}  // namespace orv::ui
