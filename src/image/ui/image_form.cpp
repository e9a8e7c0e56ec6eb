/*
 * Builds and runs one image window. The constructor lays out the menus, the rulers, the scrolled
 * panel holding the image control and a bottom row of zoom, region, one-shot, cursor and
 * point-analysis controls. Fill takes ownership of a spectral image, copies its geometry and
 * wavelengths, and calls ShowImage, which runs a reconstruction through the driver into an RGB
 * buffer that is then copied into the bitmap the control paints. Clicks and the Read Spectrum
 * button both end in ReadPoint, which sends the spectrum or Lab values to the main window. Closing
 * passes through closeEvent, AskToClose and then Release, guarded by the shared flags released_,
 * closeWhenIdle_ and reconstructionPending_.
 */
#include "image/ui/image_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <system_error>

#include "colour/colorimetry.h"
#include "colour/ui/colour_mode_form.h"
#include "colour/ui/reconstruction_driver.h"
#include "image/bitmap_ops.h"
#include "image/readout_text.h"
#include "image/ui/first_picture_report.h"
#include "image/ui/image_container.h"
#include "image/ui/image_roi.h"
#include "image/ui/image_analysis_form.h"
#include "image/ui/image_view.h"
#include "plastic/ui/plastic_image_tools.h"
#include "plastic/ui/prediction_form.h"
#include "image/ui/ruler.h"
#include "image/ui/zoom_form.h"
#include "inkjet/ui/image_elaboration.h"
#include "inkjet/ui/image_marking.h"
#include "platform/platform.h"
#include "shell/settings_record.h"
#include "shell/system_config.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"
#include "sif/ui/image_info_form.h"
#include "sif/ui/join_form.h"

namespace orv::ui {

namespace {

// The length is passed explicitly, so the view does not need a terminating null.
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Each action gets an object name, so it can be found later by name with findChild, as the
// constructor does for menus.
QAction* AddAction(QMenu* menu, const QString& text, const char* name, bool visible = true, bool enabled = true) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  action->setVisible(visible);
  action->setEnabled(enabled);
  return action;
}

// The menu's own action is named after the menu with "Action" appended, so "fileMenu" gives
// "fileMenuAction".
QMenu* AddMenu(QMenuBar* bar, const QString& title, const char* name) {
  QMenu* menu = bar->addMenu(title);
  menu->setObjectName(name);
  menu->menuAction()->setObjectName(QString(name) + "Action");
  return menu;
}

QToolButton* ToolButton(QWidget* parent, const QString& text, const char* name, bool checkable) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setObjectName(name);
  button->setCheckable(checkable);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

// NoFocus keeps a click on the button from taking keyboard focus away from the window.
QPushButton* PushButton(QWidget* parent, const QString& text, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// The local 8-bit encoding is used rather than UTF-8, so characters that encoding cannot represent
// may not survive in the path.
std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(name.toLocal8Bit().toStdString()); }

}  // namespace

// --------------------------------------------------------------------------------------------------------- Creation

TImageForm::TImageForm(MainForm& main, bool rgbOnDisk)
    : ImageWindowBase(&main, Qt::Window | Qt::WindowStaysOnTopHint), main_(main), rgbOnDisk_(rgbOnDisk) {
  setObjectName("imageForm");
  // After an accepted close, the window deletes itself from the event loop. closeEvent's ignore
  // paths are the only way to keep it alive.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ToQt(kUnfilledImageTitle));
  // The driver is a child of the window, so it is freed with it.
  driver_ = new ReconstructionDriver(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName("imageMenuBar");
  // With a non-native bar, the menus stay inside this window even on platforms that have a global
  // menu bar.
  menuBar->setNativeMenuBar(false);
  BuildMenus(menuBar);
  layout->setMenuBar(menuBar);

  // Grid: a corner cell at (0,0), rulers along the top and the left, the panel in the stretching
  // middle cell, the vertical bar to its right and the horizontal bar below.
  auto* view = new QGridLayout;
  view->setContentsMargins(0, 0, 0, 0);
  view->setSpacing(0);
  auto* corner = new QWidget(this);
  corner->setObjectName("rulerCorner");
  corner->setFixedSize(TRuler::kThickness, TRuler::kThickness);
  corner->setAutoFillBackground(true);
  corner->setPalette(QPalette(QColor(192, 192, 192)));
  topRuler_ = new TRuler(Qt::Horizontal, this);
  leftRuler_ = new TRuler(Qt::Vertical, this);
  panel_ = new ImagePanel(this);
  control_ = panel_->control();
  hScroll_ = new QScrollBar(Qt::Horizontal, this);
  hScroll_->setObjectName("horizontalScrollBar");
  vScroll_ = new QScrollBar(Qt::Vertical, this);
  vScroll_->setObjectName("verticalScrollBar");
  // Both bars stay empty and disabled until PlaceControl gives them a range.
  for (QScrollBar* bar : {hScroll_, vScroll_}) {
    bar->setRange(0, 0);
    bar->setEnabled(false);
  }
  view->addWidget(corner, 0, 0);
  view->addWidget(topRuler_, 0, 1);
  view->addWidget(leftRuler_, 1, 0);
  view->addWidget(panel_, 1, 1);
  view->addWidget(vScroll_, 1, 2);
  view->addWidget(hScroll_, 2, 1);
  view->setRowStretch(1, 1);
  view->setColumnStretch(1, 1);
  layout->addLayout(view, 1);
  layout->addWidget(BuildBottomPanel());

  connect(control_, &ImageControl::pressed, this, &TImageForm::ControlPressed);
  connect(control_, &ImageControl::moved, this, &TImageForm::ControlMoved);
  connect(control_, &ImageControl::left, this, &TImageForm::ControlLeft);
  connect(control_, &ImageControl::wheelTurned, this, &TImageForm::WheelTurned);
  connect(control_, &ImageControl::painted, this, [this] { NoteFirstPicture(main_); });
  // The marking tool looks up its two menus by object name, so BuildMenus must already have run.
  marking_ = new ImageChartMarking(*this, menuBar->findChild<QMenu*>("calibrationMenu"),
                                   menuBar->findChild<QMenu*>("profilingMenu"));
  connect(panel_, &ImagePanel::wheelTurned, this, &TImageForm::WheelTurned);
  connect(panel_, &ImagePanel::resized, this, &TImageForm::PlaceForPanel);
  // Scroll changes place the control again. PlaceControl blocks these bars' signals while it sets
  // them, so it does not come back here.
  connect(hScroll_, &QScrollBar::valueChanged, this, &TImageForm::PlaceForPanel);
  connect(vScroll_, &QScrollBar::valueChanged, this, &TImageForm::PlaceForPanel);

  // The control keeps controlSize_'s starting size until SizeFirstTime sizes it from the screen
  // and the image.
  control_->resize(controlSize_.width, controlSize_.height);
  move(kInitialLeft, kInitialTop);
  // This is paired with UnregisterImageWindow, the last step of Release.
  main_.RegisterImageWindow(this);
}

TImageForm::~TImageForm() = default;

void TImageForm::BuildMenus(QMenuBar* bar) {
  // This flag decides both whether the prediction menu is shown and whether the plastic tools are
  // attached to it.
  const bool plastic = main_.systemConfig().plasticAnalysisEnabled();

  QMenu* file = AddMenu(bar, "&File", "fileMenu");
  connect(AddAction(file, "&Info", "infoAction"), &QAction::triggered, this, &TImageForm::InfoClick);
  connect(AddAction(file, "Color Mode", "colourModeAction"), &QAction::triggered, this, &TImageForm::ColourModeClick);
  // Saving, export and the profiled image are not offered in this edition (the save command works when triggered).
  connect(AddAction(file, "&Save", "saveAction", false), &QAction::triggered, this, &TImageForm::SaveClick);
  // No handler is connected to this action.
  AddAction(file, "Save Profiled Image", "saveProfiledAction", false);
  file->addSeparator();
  // Close goes through QWidget::close, so the request passes through closeEvent and may be
  // refused.
  connect(AddAction(file, "&Close", "closeAction"), &QAction::triggered, this, &QWidget::close);

  QMenu* tools = AddMenu(bar, "&Tools", "toolsMenu");
  connect(AddAction(tools, "&Single wavelength", "singleWavelengthAction"), &QAction::triggered, this,
          &TImageForm::SingleWavelengthClick);
  AddAction(tools, "&Cut", "cutAction", false);
  connect(AddAction(tools, "Acquisition Analysis", "acquisitionAnalysisAction", false), &QAction::triggered, this,
          &TImageForm::AcquisitionAnalysisClick);
  connect(AddAction(tools, "V400i2 Correction", "v400i2CorrectionAction", false), &QAction::triggered, this,
          &TImageForm::V400i2CorrectionClick);

  QMenu* prediction = AddMenu(bar, "Plastic Prediction", "plasticPredictionMenu");
  // The five prediction actions are all added disabled. Only when the plastic feature is on is the
  // menu shown and handed to PlasticImageTools::Attach.
  for (const auto& [text, name] : {std::pair{"Create Mask", "createMaskAction"},
                                   {"View Mask", "viewMaskAction"},
                                   {"Add Blob Analysis to Model", "addBlobAnalysisAction"},
                                   {"Add to Cumulative Results", "addCumulativeResultsAction"},
                                   {"Apply Model", "applyModelAction"}}) {
    AddAction(prediction, text, name, true, false);
  }
  prediction->menuAction()->setVisible(plastic);
  if (plastic) PlasticImageTools::Attach(*this, prediction);

  QMenu* calibration = AddMenu(bar, "Calibration", "calibrationMenu");
  AddAction(calibration, "Mark Pattern", "markPatternAction", true, false);
  AddAction(calibration, "Elaborate Pattern", "elaboratePatternAction", true, false);
  QAction* grid = AddAction(calibration, "Show Grid", "showGridAction");
  grid->setCheckable(true);
  // The grid is a flag plus a redraw. RefreshOverlays does nothing before the first picture, and
  // RunReconstruction draws the grid itself whenever the flag is set.
  connect(grid, &QAction::toggled, this, [this](bool on) {
    showGrid_ = on;
    RefreshOverlays();
  });
  // The calibration menu is hidden. Its action is enabled only when the main window holds at least
  // one pattern.
  calibration->menuAction()->setVisible(false);
  calibration->menuAction()->setEnabled(main_.patternCount() > 0);

  QMenu* profiling = AddMenu(bar, "Profiling", "profilingMenu");
  AddAction(profiling, "Start Elaboration", "startElaborationAction", true, false);
  AddAction(profiling, "Mark Pattern", "profilingMarkPatternAction", true, false);
  AddAction(profiling, "Define Pattern Zone", "definePatternZoneAction", true, false);
  AddAction(profiling, "Preview", "previewAction", true, false);
  AttachInkjetProfiling(*this, *profiling);

  // Regions to and from the clipboard (Ctrl+R, Ctrl+T); enabled once the window has an image (image_roi.cpp).
  auto* copyRois = new QAction(this);
  copyRois->setObjectName("copyRoisAction");
  copyRois->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  copyRois->setEnabled(false);
  // Adding the action to the window lets its shortcut work while the window has focus, without any
  // menu entry.
  addAction(copyRois);
  auto* pasteRois = new QAction(this);
  pasteRois->setObjectName("pasteRoisAction");
  pasteRois->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  pasteRois->setEnabled(false);
  addAction(pasteRois);
}

QWidget* TImageForm::BuildBottomPanel() {
  auto* panel = new QFrame(this);
  panel->setObjectName("bottomPanel");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 2, 4, 2);

  auto* zoomIn = PushButton(panel, kZoomInText, "zoomInButton");
  auto* zoomOut = PushButton(panel, kZoomOutText, "zoomOutButton");
  connect(zoomIn, &QPushButton::clicked, this, &TImageForm::ZoomIn);
  connect(zoomOut, &QPushButton::clicked, this, &TImageForm::ZoomOut);
  auto* zoom = new QVBoxLayout;
  zoom->addWidget(zoomIn);
  zoom->addWidget(zoomOut);
  row->addLayout(zoom);

  // Regions of interest: enabled and connected once the window has an image (image_roi.cpp).
  auto* crop = ToolButton(panel, kCropText, "cropButton", true);
  auto* clear = ToolButton(panel, kClearRoiText, "clearRoiButton", false);
  crop->setEnabled(false);
  clear->setEnabled(false);
  auto* roi = new QVBoxLayout;
  roi->addWidget(crop);
  roi->addWidget(clear);
  row->addLayout(roi);

  auto* shape = new QGroupBox(kRoiShapeTitle, panel);
  shape->setObjectName("roiShapeGroup");
  auto* shapeRow = new QHBoxLayout(shape);
  shapeRow->setContentsMargins(4, 0, 4, 2);
  // The two shape buttons share a parent and are auto-exclusive, so checking one unchecks the
  // other. Each handler acts only on the button being turned on. setChecked comes before the
  // connect, so it does not set drawShape_.
  auto* rectangle = ToolButton(shape, QString::fromUtf8("\u25AD"), "roiRectangleButton", true);
  auto* ellipse = ToolButton(shape, QString::fromUtf8("\u2B2D"), "roiEllipseButton", true);
  rectangle->setToolTip("Rectangle");
  ellipse->setToolTip("Ellipse");
  rectangle->setChecked(true);
  rectangle->setAutoExclusive(true);
  ellipse->setAutoExclusive(true);
  connect(rectangle, &QToolButton::toggled, this, [this](bool on) {
    if (on) drawShape_ = DrawShape::Rectangle;
  });
  connect(ellipse, &QToolButton::toggled, this, [this](bool on) {
    if (on) drawShape_ = DrawShape::Ellipse;
  });
  shape->setEnabled(false);
  shapeRow->addWidget(rectangle);
  shapeRow->addWidget(ellipse);
  row->addWidget(shape);

  auto* oneShot = new QGroupBox(kOneShotTitle, panel);
  oneShot->setObjectName("oneShotGroup");
  auto* oneShotRow = new QHBoxLayout(oneShot);
  oneShotRow->setContentsMargins(4, 0, 4, 2);
  // Square and circle are not auto-exclusive, so both can be off (OneShotMode::None). Example:
  // turning square on unchecks circle; circle's handler then runs with on=false, sees square
  // checked and sets Square; square's handler then sets Square again.
  auto* square = ToolButton(oneShot, QString::fromUtf8("\u25A1"), "oneShotSquareButton", true);
  auto* circle = ToolButton(oneShot, QString::fromUtf8("\u25CB"), "oneShotCircleButton", true);
  square->setToolTip("Square");
  circle->setToolTip("Circle");
  auto* size = new QComboBox(oneShot);
  size->setObjectName("oneShotSize");
  // Radius in pixels of each size.
  const std::pair<const char*, int> sizes[] = {{"Tiny", 1}, {"Small", 2}, {"Medium", 4}, {"Large", 8}};
  // Each radius is stored as item data and read back when the selection changes.
  for (const auto& [text, radius] : sizes) size->addItem(text, radius);
  connect(square, &QToolButton::toggled, this, [this, circle](bool on) {
    if (on) circle->setChecked(false);
    oneShotMode_ = on ? OneShotMode::Square : (circle->isChecked() ? OneShotMode::Circle : OneShotMode::None);
  });
  connect(circle, &QToolButton::toggled, this, [this, square](bool on) {
    if (on) square->setChecked(false);
    oneShotMode_ = on ? OneShotMode::Circle : (square->isChecked() ? OneShotMode::Square : OneShotMode::None);
  });
  // currentIndexChanged fires only on a change, so the first item (Tiny, radius 1) does not set
  // oneShotRadius_. That field keeps its starting value until the user picks a size.
  connect(size, &QComboBox::currentIndexChanged, this,
          [this, size](int index) { oneShotRadius_ = size->itemData(index).toInt(); });
  // The one-shot group starts disabled; nothing in this file enables it.
  oneShot->setEnabled(false);
  oneShotRow->addWidget(square);
  oneShotRow->addWidget(circle);
  oneShotRow->addWidget(size);
  row->addWidget(oneShot);

  auto* cursor = new QGroupBox(kCursorPointTitle, panel);
  cursor->setObjectName("cursorPointGroup");
  auto* cursorGrid = new QGridLayout(cursor);
  cursorGrid->setContentsMargins(6, 0, 6, 2);
  cursorGrid->setVerticalSpacing(0);
  cursorX_ = new QLabel(cursor);
  cursorX_->setObjectName("cursorXValue");
  cursorY_ = new QLabel(cursor);
  cursorY_->setObjectName("cursorYValue");
  // The right alignment and fixed minimum width keep the changing coordinate text from shifting
  // the layout.
  for (QLabel* value : {cursorX_, cursorY_}) {
    value->setMinimumWidth(80);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  cursorGrid->addWidget(new QLabel(kCursorXLabel, cursor), 0, 0);
  cursorGrid->addWidget(cursorX_, 0, 1);
  cursorGrid->addWidget(new QLabel(kCursorYLabel, cursor), 1, 0);
  cursorGrid->addWidget(cursorY_, 1, 1);
  row->addWidget(cursor);

  // The point analysis group is built and connected but left hidden.
  QGroupBox* point = BuildPointAnalysis(panel);
  point->setVisible(false);
  row->addWidget(point);

  // Brightness arrows: not shown in this edition.
  auto* darker = new QToolButton(panel);
  darker->setObjectName("brightnessDarkerButton");
  darker->setArrowType(Qt::LeftArrow);
  auto* brighter = new QToolButton(panel);
  brighter->setObjectName("brightnessBrighterButton");
  brighter->setArrowType(Qt::RightArrow);
  connect(darker, &QToolButton::clicked, this, [this] { StepBrightness(false); });
  connect(brighter, &QToolButton::clicked, this, [this] { StepBrightness(true); });
  darker->setVisible(false);
  brighter->setVisible(false);
  row->addWidget(darker);
  row->addWidget(brighter);
  row->addStretch();
  return panel;
}

QGroupBox* TImageForm::BuildPointAnalysis(QWidget* parent) {
  auto* group = new QGroupBox(kPointAnalysisTitle, parent);
  group->setObjectName("pointAnalysisGroup");
  auto* grid = new QGridLayout(group);
  // Digits and one decimal point only.
  const QRegularExpression number("[0-9]*\\.?[0-9]*");
  pointX_ = new QLineEdit("0", group);
  pointX_->setObjectName("pointXEdit");
  pointY_ = new QLineEdit("0", group);
  pointY_->setObjectName("pointYEdit");
  pointXScroll_ = new QScrollBar(Qt::Horizontal, group);
  pointXScroll_->setObjectName("pointXScrollBar");
  pointYScroll_ = new QScrollBar(Qt::Horizontal, group);
  pointYScroll_->setObjectName("pointYScrollBar");
  for (QLineEdit* edit : {pointX_, pointY_}) {
    edit->setValidator(new QRegularExpressionValidator(number, edit));
    edit->setMaximumWidth(70);
  }
  // Both bars run over 0..100. Moving either one rewrites both edits through PointScrollMoved,
  // unless pointScrollEcho_ is off.
  for (QScrollBar* bar : {pointXScroll_, pointYScroll_}) {
    bar->setRange(0, 100);
    bar->setMinimumWidth(80);
    connect(bar, &QScrollBar::valueChanged, this, &TImageForm::PointScrollMoved);
  }
  auto* read = PushButton(group, kReadSpectrumText, "readSpectrumButton");
  connect(read, &QPushButton::clicked, this, &TImageForm::ReadSpectrumClick);
  grid->addWidget(new QLabel("X", group), 0, 0);
  grid->addWidget(pointX_, 0, 1);
  grid->addWidget(pointXScroll_, 0, 2);
  grid->addWidget(new QLabel("Y", group), 1, 0);
  grid->addWidget(pointY_, 1, 1);
  grid->addWidget(pointYScroll_, 1, 2);
  // The read button spans both rows in the fourth column.
  grid->addWidget(read, 0, 3, 2, 1);
  return group;
}

// --------------------------------------------------------------------------------------------------------- Filling and
// reconstruction

bool TImageForm::Fill(std::unique_ptr<SpectralImage> image, const QString& fileName) {
  // The image is moved in before the null check. On a null image, close() runs Release and the
  // window deletes itself later, so the caller must drop the pointer when this returns false.
  image_ = std::move(image);
  if (!image_) {
    close();
    return false;
  }
  samples_ = image_->samples();
  lines_ = image_->lines();
  bandCount_ = image_->bands();
  const SifHeader& header = image_->header();
  widthMm_ = header.widthMm;
  lengthMm_ = header.lengthMm;  // the image's copy already stands in the width for a missing length
  mmPerPixelX_ = image_->mmPerSample();
  mmPerPixelY_ = image_->mmPerLine();
  // The wavelengths are rebuilt from the band table in band order, with one entry per band.
  wavelengths_.clear();
  for (const BandRecord& band : image_->bandTable()) wavelengths_.push_back(band.wavelength);
  wavelengthsForGrid_.assign(wavelengths_.begin(), wavelengths_.end());
  // spectrum_ is sized to the band count once and then refilled by each ReadSpectrum.
  spectrum_.assign(static_cast<std::size_t>(bandCount_), 0.0f);

  dataFileName_ = fileName;
  displayFileName_ = ToQt(FileNameOnly(fileName.toStdString()));
  // A freshly loaded image counts as saved, so AskToClose asks nothing for it.
  saved_ = true;
  setWindowTitle(ToQt(ImageWindowTitle(fileName.toStdString())));

  // If the first picture cannot be made, the window does not stay open.
  if (!ShowImage()) {
    close();
    return false;
  }
  show();
  raise();
  activateWindow();
  // The window made last is the current one, even when another window's activation arrived while this one's picture was
  // being made.
  main_.SetCurrentImageWindow(this);
  // Regions are created only after a picture exists and the window is current.
  rois_ = new ImageRois(*this);
  rois_->ApplyAutomaticOptions();
  return true;
}

bool TImageForm::reconstructing() const { return driver_->running(); }

// The new choice is stored before reconstructing. If the reconstruction fails, RunReconstruction
// restores the mode and bands of the picture still on screen.
void TImageForm::ApplyColourMode(std::int16_t colourMode, const BandChoice& bands) {
  colourMode_ = colourMode;
  bands_ = bands;
  ShowImage();
}

// A released or empty window never reconstructs.
bool TImageForm::ShowImage() {
  if (!image_ || released_) return false;
  // This is reached again while the driver runs because the event loop keeps turning during a run.
  // Repeated requests collapse into one pending flag, and the replay later uses the latest
  // colourMode_ and bands_.
  if (driver_->running()) {
    // Carried out when the running one has ended (the user interface runs while the workers do).
    reconstructionPending_ = true;
    return hasPicture_;
  }
  const bool ok = RunReconstruction();
  // The replay and the close are posted with a zero-delay timer, so they run after the current
  // call stack unwinds. A pending close wins, and the replay is then never scheduled.
  if (closeWhenIdle_) {
    QTimer::singleShot(0, this, &QWidget::close);
  } else if (reconstructionPending_) {
    reconstructionPending_ = false;
    QTimer::singleShot(0, this, [this] { ShowImage(); });
  }
  // The result is true only when this run succeeded and a picture exists. A kept old picture after
  // a failed later run also counts as true.
  return ok && hasPicture_;
}

std::filesystem::path TImageForm::TemporaryFolder() const {
  const std::string& folder = main_.runtime().temporaryFolder;
  // An empty configured folder falls back to the platform default.
  return folder.empty() ? std::filesystem::path(DefaultTemporaryFolder()) : std::filesystem::path(folder);
}

bool TImageForm::RunReconstruction() {
  // A failure on the first picture leaves nothing to keep, so the buffer and bitmap are dropped
  // and the window closes.
  const bool first = !hasPicture_;
  const int padded = PaddedSamples(samples_);
  // The bitmap is allocated once, at the padded width, and reused by later reconstructions.
  if (bitmap_.isNull()) {
    bitmap_ = QImage(padded, lines_, QImage::Format_BGR888);
    // The stride must equal padded*3 so whole-buffer copies line up row by row. Qt aligns
    // scanlines to 4 bytes, so 1000 columns give 3000 and pass, while 1001 would give 3004 against
    // 3003 and be reported as out of memory.
    if (bitmap_.isNull() || bitmap_.bytesPerLine() != static_cast<qsizetype>(padded) * 3) {
      bitmap_ = QImage();
      Messages::Error(ToQt(kNotEnoughSystemMemoryMessage));
      return false;
    }
    bitmap_.fill(Qt::black);
  }

  RgbBufferRequest request;
  request.samples = samples_;
  request.lines = lines_;
  request.rgbOnDisk = rgbOnDisk_;
  request.temporaryFolder = TemporaryFolder();
  request.imagePath = LocalPath(dataFileName_);
  request.limits = limits_;
  const RgbBufferPrepared prepared = PrepareRgbBuffer(rgb_, request);
  // PrepareRgbBuffer decides whether the buffer lives on disk. Its answer is kept for every later
  // request from this window.
  rgbOnDisk_ = prepared.rgbOnDisk;
  if (!prepared.ok) {
    // The buffer is as it was: a later reconstruction leaves the picture on screen.
    Messages::Error(ToQt(prepared.message));
    // On the first picture the bitmap goes and false makes Fill close the window. Later, true
    // keeps the current picture.
    if (first) bitmap_ = QImage();
    return !first;
  }

  ReconstructionSettings settings;
  settings.mode = ColourModeFromStored(colourMode_);
  settings.bands = bands_;
  // done is true only for a run that started and completed. A start error or kFailed is reported;
  // any other status ends without a message.
  const ReconstructionOutcome outcome = driver_->Run(*image_, main_.colourTables(), rgb_, settings);
  bool done = outcome.started && outcome.result.status == ReconstructionStatus::kCompleted;
  if (!outcome.started) {
    Messages::Error(ToQt(outcome.startError));
  } else if (outcome.result.status == ReconstructionStatus::kFailed) {
    Messages::Error(ToQt(outcome.result.message));
  }
  // Even a completed run fails if its buffer cannot be copied into the bitmap. The message then
  // names the RGB file.
  if (done && !CopyBufferToBitmap()) {
    Messages::Error(ToQt(kRgbFileReadFailedText) + ToQt(rgb_.fileName().string()));
    done = false;
  }
  if (!done) {
    if (first) {
      // No picture: the window goes (a cancelled first reconstruction leaves nothing open).
      rgb_.Release();
      bitmap_ = QImage();
      return false;
    }
    // The picture on screen stays, and so do the mode and bands it was made with; the buffer is made to hold it again
    // so that overlays are drawn on the right picture.
    colourMode_ = shownColourMode_;
    bands_ = shownBands_;
    // The buffer is refilled from the bitmap's rows, so overlay redraws restart from the picture
    // actually shown.
    RestoreBufferFromBitmap();
    return true;
  }
  // The shown mode and bands are updated only on success; they are the rollback point used above.
  shownColourMode_ = colourMode_;
  shownBands_ = bands_;
  hasPicture_ = true;
  // The grid is drawn straight onto the fresh bitmap before it becomes the pixmap.
  if (showGrid_) DrawGridOverlay({bitmap_.bits(), static_cast<std::size_t>(bitmap_.sizeInBytes())}, padded, lines_);
  UpdatePicture();
  // firstShown_ makes the window size itself only once; later pictures keep the user's zoom and
  // size.
  if (!firstShown_) SizeFirstTime();
  UpdateRulers();
  emit pictureShown();
  return true;
}

bool TImageForm::CopyBufferToBitmap() {
  // With no bitmap or an empty buffer there is nothing to copy, and false is returned.
  if (bitmap_.isNull() || rgb_.empty()) return false;
  return CopyRgbToBitmap(rgb_, {bitmap_.bits(), static_cast<std::size_t>(bitmap_.sizeInBytes())}, IdentityLut());
}

// Prepares the buffer again and writes each bitmap scanline into it as one row. The row length is
// bytesPerLine, which RunReconstruction checked equals the padded width times 3.
void TImageForm::RestoreBufferFromBitmap() {
  if (bitmap_.isNull()) return;
  RgbBufferRequest request;
  request.samples = samples_;
  request.lines = lines_;
  request.rgbOnDisk = rgbOnDisk_;
  request.temporaryFolder = TemporaryFolder();
  request.imagePath = LocalPath(dataFileName_);
  request.limits = limits_;
  const RgbBufferPrepared prepared = PrepareRgbBuffer(rgb_, request);
  rgbOnDisk_ = prepared.rgbOnDisk;
  if (!prepared.ok) return;  // overlays then draw on the shown bitmap only
  const auto rowBytes = static_cast<std::size_t>(bitmap_.bytesPerLine());
  for (int l = 0; l < lines_; ++l) {
    // On a failed write the buffer is released and left empty. RefreshOverlays checks for that
    // before copying from it.
    if (!rgb_.WriteRow(l, {bitmap_.constScanLine(l), rowBytes})) {
      rgb_.Release();
      return;
    }
  }
}

void TImageForm::UpdatePicture() {
  // The pixmap is rebuilt on every update. The control receives the bitmap's address and a rect of
  // samples_ columns, not the padded width.
  pixmap_ = QPixmap::fromImage(bitmap_);
  control_->SetPicture(pixmap_, &bitmap_, QRect(0, 0, samples_, lines_));
}

void TImageForm::RefreshOverlays() {
  if (!hasPicture_) return;
  // Without a buffer (it could not be restored after a cancelled reconstruction) the shown bitmap is all there is: the
  // overlays are drawn on it as it stands.
  if (!PaintInkjetPreview(*this, bitmap_) && !rgb_.empty()) CopyBufferToBitmap();
  if (showGrid_) {
    DrawGridOverlay({bitmap_.bits(), static_cast<std::size_t>(bitmap_.sizeInBytes())}, PaddedSamples(samples_), lines_);
  }
  if (marking_) marking_->Draw(bitmap_);
  UpdatePicture();
}

void TImageForm::StepBrightness(bool brighter) {
  if (!hasPicture_) return;
  // Brightness changes only the bitmap, not the buffer. A later RefreshOverlays that copies the
  // buffer back draws from the unchanged buffer.
  orv::StepBrightness({bitmap_.bits(), static_cast<std::size_t>(bitmap_.sizeInBytes())}, samples_,
                      PaddedSamples(samples_), lines_, brighter);
  UpdatePicture();
}

// --------------------------------------------------------------------------------------------------------- Sizing,
// zoom and scrolling

void TImageForm::SizeFirstTime() {
  firstShown_ = true;
  // The window's screen is used, else the primary screen, else a fixed 1280x1024 area.
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1280, 1024);
  const FirstSizing sizing =
      ComputeFirstSizing(area.width(), area.height(), image_->header().widthMm, image_->header().lengthMm);
  // A zero-width result is reported, but sizing goes on with the computed size.
  if (sizing.zeroWidth) Messages::Error(kAcquisitionLengthZero);
  controlSize_ = sizing.size;
  control_->resize(controlSize_.width, controlSize_.height);
  // The client area: the control plus the rulers, the scroll bars, the menu and the bottom panel.
  panel_->SetPreferredSize(QSize(controlSize_.width, controlSize_.height));
  // The layout is invalidated and activated so that totalSizeHint already reflects the panel's new
  // preferred size before the window resizes.
  if (QLayout* l = layout()) {
    l->invalidate();
    l->activate();
    resize(l->totalSizeHint());
  }
  // Placement runs after the resize so the scroll ranges use the panel's final size.
  PlaceForPanel();
}

QPoint TImageForm::controlOffset() const { return control_->pos(); }

// The mapping uses the current zoomed control size, so the same pixel maps differently after each
// zoom.
ViewMapping TImageForm::viewMapping() const { return MakeViewMapping(controlSize_, samples_, lines_); }

void TImageForm::PlaceControl(const AxisPlacement& x, const AxisPlacement& y) {
  const struct {
    QScrollBar* bar;
    const AxisPlacement& placement;
  } axes[] = {{hScroll_, x}, {vScroll_, y}};
  for (const auto& axis : axes) {
    // Blocking the bar keeps setRange and setValue from firing valueChanged, which would call
    // PlaceForPanel and place the control again.
    const QSignalBlocker block(axis.bar);
    axis.bar->setRange(0, axis.placement.scrollMax);
    axis.bar->setValue(axis.placement.scrollPos);
    axis.bar->setEnabled(axis.placement.scrollEnabled);
    // A page is the visible panel extent on that axis, at least 1 for a panel of zero size.
    axis.bar->setPageStep(std::max(1, axis.bar == hScroll_ ? panel_->width() : panel_->height()));
    axis.bar->setSingleStep(16);
  }
  // The offset comes from the placement and is usually negative when scrolled; the rulers follow
  // it next.
  control_->setGeometry(x.offset, y.offset, controlSize_.width, controlSize_.height);
  UpdateRulers();
}

void TImageForm::PlaceForPanel() {
  // Each axis is placed from the control size, the panel size and the bar's current value.
  PlaceControl(PlaceAxis(controlSize_.width, panel_->width(), hScroll_->value()),
               PlaceAxis(controlSize_.height, panel_->height(), vScroll_->value()));
}

void TImageForm::UpdateRulers() {
  // Each ruler gets the image length in mm, its zoomed extent and the control's offset, so its
  // ticks move with scrolling.
  topRuler_->SetScale(MakeRulerScale(widthMm_, controlSize_.width, control_->x()));
  leftRuler_->SetScale(MakeRulerScale(lengthMm_, controlSize_.height, control_->y()));
}

void TImageForm::Zoom(bool zoomIn) {
  // ZoomedSize returns nothing at a zoom limit, and nothing changes then.
  const std::optional<ViewSize> next = ZoomedSize(controlSize_, zoomIn);
  if (!next) return;
  // Zooming out uses the reciprocal factor, so an in followed by an out applies inverse scale
  // factors to the offset.
  const double factor = zoomIn ? kZoomInFactor : 1.0 / kZoomInFactor;
  const AxisPlacement x = PlaceAfterZoom(next->width, panel_->width(), control_->x(), factor);
  const AxisPlacement y = PlaceAfterZoom(next->height, panel_->height(), control_->y(), factor);
  // Both placements are computed from the old offset before controlSize_ takes the new size.
  controlSize_ = *next;
  PlaceControl(x, y);
}

void TImageForm::ZoomIn() { Zoom(true); }
void TImageForm::ZoomOut() { Zoom(false); }

// A delta of zero counts as zoom in.
void TImageForm::WheelTurned(int delta) { Zoom(delta >= 0); }

// --------------------------------------------------------------------------------------------------------- Mouse

void TImageForm::ControlPressed(QPoint position, Qt::MouseButton button) {
  if (!hasPicture_) return;
  // While a pattern is being marked the right button marks it (ImageChartMarking) instead of drawing a region.
  if (button == Qt::RightButton && marking_ != nullptr && marking_->active()) return;
  if (rois_ != nullptr && rois_->Press(position, button)) return;
  if (button != Qt::LeftButton && button != Qt::MiddleButton) return;
  const std::optional<ImagePixel> pixel = PixelAt(viewMapping(), position.x(), position.y());
  // PixelAt gives nothing for a press outside the image, for example in an empty margin.
  if (!pixel) return;
  ReadPoint(pixel->s, pixel->l);
}

void TImageForm::ReadPoint(int s, int l) {
  // Out-of-range coordinates are ignored silently, whether they come from a click or the point
  // analysis.
  if (!image_ || s < 0 || l < 0 || s > samples_ - 1 || l > lines_ - 1) return;
  // The join dialog waits for this window's top-left point: the pixel is its answer, not a readout.
  if (TSifJoinForm::TakeTopLeftPoint(*this, s, l)) return;
  // The analysis window is updated before the readout and even when the readout later fails.
  if (analysis_) analysis_->PointUpdate(s, l);
  const QString name = ToQt(PointReadoutName(displayFileName_.toStdString(), s, l, mmPerPixelX_, mmPerPixelY_));
  const bool showColour = main_.settings().showColourValues;
  const ColorimetryTables& tables = main_.colourTables();
  ColourSample sample;
  bool containerReadout = false;
  std::vector<float> merged;  // the container's union spectrum of the point, when it has one
  if (!image_->isLab()) {
    bool overRange = false;
    // This fills spectrum_ in place; on failure nothing is sent to the main window.
    if (!image_->ReadSpectrum(s, l, spectrum_, overRange)) {
      Messages::Error(kPixelNotReadText + dataFileName_);
      return;
    }
    // A member of a container shows the union spectrum of the point in place of its own.
    TSifContainerList* containers = TSifContainerList::Find(main_);
    // When UnionReadout returns true it has already plotted and added the grid row. merged stays
    // empty outside the container's common area.
    containerReadout = containers != nullptr && containers->UnionReadout(*this, s, l, name, &merged);
    if (!containerReadout) {
      main_.PlotSpectrum(std::span<const float>(wavelengths_), std::span<const float>(spectrum_));
      // A spectrum reaching past 400 to 700 nm is shown whole.
      main_.FitWavelengthAxis();
      // The wavelength row is added only if the grid lacks it, so repeated clicks add reflectance
      // rows under a single header row.
      main_.AddWavelengthRowIfNeeded(wavelengthsForGrid_);
      main_.AddReflectanceRow(name, std::span<const float>(spectrum_), kReflectancePrecision, kReflectanceDecimals);
    }
    // The colour values come from this window's own spectrum even when the plot shows the
    // container's union spectrum.
    if (showColour) sample = GetLabValueS(spectrum_, image_->bandTable(), true, tables);
  } else {
    // A Lab image has nothing to show without colour values, so the click ends here.
    if (!showColour) return;
    LabTriple lab;
    if (!image_->ReadLab(s, l, lab)) {
      Messages::Error(kPixelNotReadText + dataFileName_);
      return;
    }
    sample = GetLabValueLab(lab, true, tables);
  }
  if (showColour) {
    main_.AddLabRow(name, LabTriple{sample.L, sample.a, sample.b});
    main_.ShowColourSample(sample);
  }
  // The plot slot advances only for spectral images, after the plot and the rows are done.
  if (!image_->isLab()) main_.AdvancePlotSlot();
  // The plastic analysis window shows the classes of the clicked pixel.
  // A member of a container classifies the union spectrum of the point; outside the common area there is none.
  if (TPredictionForm* prediction = TPredictionForm::Instance(); prediction && !image_->isLab()) {
    if (!containerReadout) {
      prediction->PredictPixel(*image_, spectrum_);
    } else if (!merged.empty()) {
      // The union axis is rebuilt by index, with one wavelength per merged value from
      // UnionWavelength.
      std::vector<float> wavelengths(merged.size());
      for (std::size_t j = 0; j < wavelengths.size(); ++j)
        wavelengths[j] = static_cast<float>(UnionWavelength(static_cast<int>(j)));
      prediction->PredictSpectrum(wavelengths, merged);
    }
  }
}

void TImageForm::ControlMoved(QPoint position) {
  // Ruler tracks are in panel coordinates: the control's offset plus the position inside the
  // control.
  topRuler_->SetTrack(control_->x() + position.x());
  leftRuler_->SetTrack(control_->y() + position.y());
  if (image_) {
    // CursorPixel always gives a pixel, unlike PixelAt, and the labels show it in mm through the
    // per-pixel sizes.
    const ImagePixel pixel = CursorPixel(viewMapping(), position.x(), position.y());
    cursorX_->setText(ToQt(CursorCoordinateText(pixel.s, mmPerPixelX_)));
    cursorY_->setText(ToQt(CursorCoordinateText(pixel.l, mmPerPixelY_)));
  }
  if (TZoomForm* magnifier = TZoomForm::Current(); magnifier != nullptr && magnifier->isVisible()) {
    // The magnifier follows the pointer in global screen coordinates, and only while it is
    // visible.
    magnifier->Track(control_->mapToGlobal(position));
  }
}

void TImageForm::ControlLeft() {
  topRuler_->SetTrack(-1);
  leftRuler_->SetTrack(-1);
}

// The QPointer returns null once the dialog has been deleted.
TColourModeForm* TImageForm::colourModeForm() const { return colourForm_.data(); }
TImageInfoForm* TImageForm::imageInfoForm() const { return infoForm_.data(); }

QString TImageForm::cursorXText() const { return cursorX_->text(); }
QString TImageForm::cursorYText() const { return cursorY_->text(); }

// --------------------------------------------------------------------------------------------------------- "Point
// Analysis" group

void TImageForm::PointScrollMoved() {
  // The guard is off while ReadSpectrumClick sets the bars, so its normalized text is not
  // overwritten.
  if (!pointScrollEcho_) return;
  // Each bar position becomes edit text scaled to the image's width or length in mm.
  pointX_->setText(ToQt(PointAnalysisEditText(pointXScroll_->value(), widthMm_)));
  pointY_->setText(ToQt(PointAnalysisEditText(pointYScroll_->value(), lengthMm_)));
}

void TImageForm::ReadSpectrumClick() {
  if (!image_) return;
  if (pointX_->text().isEmpty()) pointX_->setText("0");
  if (pointY_->text().isEmpty()) pointY_->setText("0");
  const PointAnalysisImage geometry{widthMm_, lengthMm_, mmPerPixelX_, mmPerPixelY_, samples_, lines_};
  // The edits are read as mm text. On an error nothing else changes, not even the edits.
  const PointAnalysisResult r =
      ReadPointAnalysis(pointX_->text().toStdString(), pointY_->text().toStdString(), geometry);
  if (!r.error.empty()) {
    Messages::Error(ToQt(r.error));
    return;
  }
  // The edits show the normalized text before the bars move with the echo off, and the pixel is
  // read last.
  pointX_->setText(ToQt(r.x.editText));
  pointY_->setText(ToQt(r.y.editText));
  pointScrollEcho_ = false;
  pointXScroll_->setValue(r.x.scrollPos);
  pointYScroll_->setValue(r.y.scrollPos);
  pointScrollEcho_ = true;
  ReadPoint(r.x.pixel, r.y.pixel);
}

// --------------------------------------------------------------------------------------------------------- Commands

void TImageForm::InfoClick() {
  if (!image_) return;
  if (infoForm_.isNull()) {
    QPointer<TImageForm> self(this);
    // The dialog is made once and kept in a QPointer. The callback holds a QPointer to this window
    // and checks image_, so edits after Release or deletion do nothing.
    infoForm_ =
        new TImageInfoForm(this, image_->header(), [self](const std::string& name, const std::string& comments) {
          if (self.isNull() || !self->image_) return;
          self->image_->SetName(name);
          self->image_->SetComments(comments);
        });
  }
  infoForm_->show();
  infoForm_->raise();
  infoForm_->activateWindow();
}

void TImageForm::ColourModeClick() {
  if (!image_) return;
  if (colourForm_.isNull()) {
    // The dialog is made once, with the mode and bands current at its first opening.
    colourForm_ = new TColourModeForm(this, colourMode_, bands_, main_.systemConfig().plasticAnalysisEnabled(),
                                      image_->bandTable());
    connect(colourForm_, &TColourModeForm::chosen, this, [this](std::int16_t mode, BandChoice bands) {
      // After the dialog has gone: the reconstruction runs from the event loop, not from inside its button.
      QTimer::singleShot(0, this, [this, mode, bands] { ApplyColourMode(mode, bands); });
    });
  }
  colourForm_->show();
  colourForm_->raise();
  colourForm_->activateWindow();
}

// --------------------------------------------------------------------------------------------------------- Activation
// and closing

void TImageForm::changeEvent(QEvent* event) {
  // Activation makes this the current window, except during and after Release.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !released_) {
    main_.SetCurrentImageWindow(this);
  }
  ImageWindowBase::changeEvent(event);
}

// Returns true when the window is already released, closes now, or will close once the running
// reconstruction unwinds. Returns false only when close() is refused, for example when the user
// cancels the save question.
bool TImageForm::CloseForExit() {
  if (released_) return true;
  if (driver_->running()) {
    // The reconstruction is on the call stack: stop it; the window closes as soon as it has unwound.
    closeWhenIdle_ = true;
    driver_->Cancel();
    return true;
  }
  return close();
}

void TImageForm::closeEvent(QCloseEvent* event) {
  if (released_) {
    event->accept();
    return;
  }
  // Closing during a reconstruction cancels it and refuses this close. ShowImage posts the close
  // again once closeWhenIdle_ is seen.
  if (driver_->running()) {
    closeWhenIdle_ = true;
    driver_->Cancel();
    event->ignore();
    return;
  }
  // Only an answer that allows closing leads to Release; a refusal leaves everything as it is.
  if (!AskToClose()) {
    event->ignore();
    return;
  }
  Release();
  event->accept();
}

bool TImageForm::AskToClose() {
  // No image, or a saved one, closes without a question. Nothing in this file clears saved_.
  if (!image_ || saved_) return true;
  if (image_->onDisk()) {
    const MessageReply reply = Messages::AskYesNoCancel(kDeleteDiskFileQuestion, MessageKind::Warning);
    if (reply == MessageReply::Cancel) return false;
    // Yes marks the data file for deletion at the end of Release; No keeps it, and both close.
    deleteDataFile_ = reply == MessageReply::Yes;
    return true;
  }
  return Messages::AskYesNo(kNotSavedQuestion, MessageKind::Warning);
}

void TImageForm::Release() {
  // released_ is set first, so activation, ShowImage and a second closeEvent all pass over this
  // window while it is torn down, including while the container closes its other members.
  released_ = true;
  // A container goes with any of its members (closing the others), before this image is freed.
  if (TSifContainerList* containers = TSifContainerList::Find(main_)) containers->MemberClosing(*this);
  if (!colourForm_.isNull()) colourForm_->close();
  if (!infoForm_.isNull()) infoForm_->close();
  if (rois_ != nullptr) rois_->Detach();
  CloseWaveWindows();
  // The analysis window reads this window's image: it goes before the image does.
  delete analysis_.data();
  // The path is read now because image_ is reset before the file is removed.
  const std::filesystem::path dataFile = image_ ? image_->sourcePath() : std::filesystem::path();
  // The buffer's memory, or its temporary file (closed and deleted).
  rgb_.Release();
  // The cube, the references and the data file's handle.
  image_.reset();
  // The control holds the bitmap's address, so it is cleared before the bitmap is freed.
  control_->SetPicture(QPixmap(), nullptr, QRect());
  pixmap_ = QPixmap();
  bitmap_ = QImage();
  // The main window is told of the closed file before any removal and before this window is
  // unregistered.
  main_.ImageWindowClosed(dataFileName_);
  if (deleteDataFile_ && !dataFile.empty()) {
    std::error_code ec;
    // Removal runs after image_.reset has let go of the file. The error code keeps a failed
    // removal from throwing, and the failure is not reported.
    std::filesystem::remove(dataFile, ec);
  }
  main_.UnregisterImageWindow(this);
}

}  // namespace orv::ui
