/*
 * Builds the main window and runs its start-up and exit. The constructor makes the menus, the
 * instrument strip, the chart and grid splitters and the status strip. It then runs the start-up
 * steps in a fixed order, stopping early when a palette fails, and sets created_ only when every
 * step has run. Image windows are kept as guarded pointers so that destroyed windows drop out, and
 * tool windows are created on first use through registered factories. Closing goes through
 * closeEvent: either the full exit sequence with its questions and record saving, or
 * CloseWithoutSaving, and both end by emitting exitFinished.
 */
#include "shell/ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplashScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <limits>

#include "image/ui/image_container.h"
#include "instruments/ui/instrument_windows.h"
#include "instruments/dtc410.h"
#include "inkjet/ui/image_marking.h"
#include "plastic/ui/plastic_cumres_frame.h"
#include "shell/grid_model.h"
#include "shell/plot_rules.h"
#include "shell/settings_record.h"
#include "shell/system_config.h"
#include "shell/ui/about_form.h"
#include "shell/ui/app_icons.h"
#include "shell/ui/colour_panel.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/grid_panels.h"
#include "shell/ui/image_window_base.h"
#include "shell/ui/messages.h"

namespace orv::ui {
namespace {

// Used as the title while start-up runs; SwitchToViewer replaces it with kTitle as its last step.
constexpr const char* kApplicationTitle = "Orvalen";
// %1 is the full path under the program folder. CheckPalettes shows this and returns false, so the
// constructor stops and created_ stays false.
constexpr const char* kMissingInstallationFile =
    "Cannot open file \"%1\": the file is missing.\n"
    "Orvalen cannot start without it; please repair the installation.";
// %1 is the full path and %2 the error text that LoadPalette returned for it.
constexpr const char* kBadInstallationFile =
    "The file \"%1\" cannot be used: %2.\n"
    "Orvalen cannot start without it; please repair the installation.";
// %1 is the full path of the record that failed to save; the exit sequence reports it and still
// goes on.
constexpr const char* kRecordNotWritten = "Cannot write \"%1\".";
// %1 is the menu text of the triggering action with its '&' removed, for example "Roi Manager", or
// "This window" when the sender is not an action.
constexpr const char* kNotAvailable = "%1 is not available in this edition.";
// Looked up directly in the program folder; when it is absent, patternCount_ stays 0.
constexpr const char* kPatternFileName = "Pattern4A.xml";
// Asked with OK/Cancel; OK leaves whiteCalibrationPending_ set until Ctrl+Del (ClearStatusClick)
// clears it.
constexpr const char* kWhiteCalibrationQuestion = "select a ROI on the acquisition of reference sample .";
constexpr const char* kWhiteCalibrationStatus = "select a ROI [CTL+DEL to cancel operation]";
constexpr const char* kLampResetHint = "Reset the Lamp Life Timer";
constexpr int kLampTimerMs = 60000;  // the lamp time grows by a minute a minute while the lamp is on
constexpr const char* kOnOffHint = "Switch ON the system and do homing process";
constexpr const char* kXPositionHint = "X position to reach (mm)";

// Drops every '&' so that a menu caption reads as plain text: "&Frame Grabber" becomes "Frame
// Grabber", and an escaped "R&&D" becomes "RD".
QString Plain(const QString& menuText) {
  QString s = menuText;
  return s.remove('&');
}

// Gives a raised, framed panel whose layout is always a QHBoxLayout. BuildCentre adds widgets
// through panel->layout() and casts the D2U panel's layout to QHBoxLayout, and both depend on
// this.
QFrame* MakePanel(QWidget* parent, const QString& objectName) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(objectName);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Raised);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(6, 3, 6, 3);
  layout->setSpacing(4);
  return panel;
}

// The minimum width of 28 keeps one-character captions such as "R", "<" or "■" wide enough to
// click. The hint becomes the tooltip.
QToolButton* PanelButton(QWidget* parent, const QString& text, const QString& objectName, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(objectName);
  b->setToolTip(hint);
  b->setMinimumWidth(28);
  return b;
}

// Bold caption placed first in each strip panel.
QLabel* PanelCaption(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

// The order of the steps matters. The widgets are built first, because the later steps set the
// reopen actions, the panels and the menus. The records are loaded before ApplySystemType and
// LoadColourTables, which read config_ and settings_. An early return after a failed palette check
// leaves created_ false, and main then exits with status 1.
MainForm::MainForm(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      settings_(std::make_unique<SettingsRecord>()),
      runtime_(std::make_unique<RuntimeSettings>()),
      config_(std::make_unique<SystemConfig>()),
      recent_(std::make_unique<RecentFiles>()) {
  setObjectName("mainForm");
  setWindowTitle(kApplicationTitle);
  setWindowIcon(ApplicationIcon());
  // Numbers are written and read with "." whatever the user's locale.
  QLocale::setDefault(QLocale::c());

  BuildMenus();
  BuildCentre();
  BuildStatusStrip();

  // The installation cannot be used without its two palettes.
  if (!CheckPalettes()) return;

  *recent_ = RecentFiles::Load(options_.programFolder);
  // Needs the four reopen_ actions that BuildMenus created.
  RefreshReopenCaptions();
  *settings_ = SettingsRecord::Load(options_.programFolder);
  *config_ = SystemConfig::Load(options_.programFolder);
  // Shown after the records load and before the colour tables, so that messages from the table
  // loading appear after the splash has closed.
  ShowSplash();
  ApplySystemType();
  LoadColourTables();
  RefreshChromaticityLocus();
  PrepareGrids();
  imageWindows_.clear();
  // The plot range stored in the settings is applied before the zoom is reset, so the reset starts
  // from that range.
  spectrum_->SetPlotRange(settings_->plotMin, settings_->plotMax);
  spectrum_->ResetZoom();
  LoadPatternProfiles();
  // runtime_ is what the reflectance grid's sampling callback reads, so its values come from the
  // loaded settings from this point on.
  runtime_->Apply(*settings_);
  CreateProfiler();
  // Only Merrow systems start instruments at start-up; the other types leave shutterController_
  // unset.
  if (config_->systemType() == SystemType::Merrow) StartInstruments();
  SwitchToViewer();
  // Set last: main checks created() and returns 1 unless every step above has run.
  created_ = true;
}

MainForm::~MainForm() = default;

// ---------------------------------------------------------------------------------------------------------
// Building the window

QAction* MainForm::AddAction(QMenu* menu, const QString& text, const QString& objectName, bool visible) {
  // Every action gets an object name so it can be found by name; hidden actions stay hidden until
  // ApplySystemType or StartInstruments shows them.
  QAction* action = menu->addAction(text);
  action->setObjectName(objectName);
  action->setVisible(visible);
  return action;
}

QAction* MainForm::AddToolAction(QMenu* menu, const QString& text, const QString& objectName, ToolWindow which,
                                 bool visible) {
  // The window kind is captured in the lambda, so each menu item opens its own tool window through
  // ShowToolWindow.
  QAction* action = AddAction(menu, text, objectName, visible);
  connect(action, &QAction::triggered, this, [this, which] { ShowToolWindow(which); });
  return action;
}

// Most items start hidden. ApplySystemType shows those that belong to the configured system type,
// and SwitchToViewer then hides or disables the acquisition commands.
void MainForm::BuildMenus() {
  QMenuBar* bar = menuBar();

  fileMenu_ = bar->addMenu("&File");
  fileMenu_->setObjectName("fileMenu");
  QAction* open = AddAction(fileMenu_, "&Open", "openAction");
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, &MainForm::OpenMenuClick);
  reopenMenu_ = fileMenu_->addMenu("&Reopen");
  reopenMenu_->setObjectName("reopenMenu");
  // Four fixed entries: entry k is reopen_[k - 1] and reopens recent_->entries[k - 1]. Their
  // captions are empty until RefreshReopenCaptions fills them.
  for (int k = 1; k <= 4; ++k) {
    QAction* entry = AddAction(reopenMenu_, QString(), QString("reopenAction%1").arg(k));
    connect(entry, &QAction::triggered, this, [this, k] { ReopenClick(k); });
    reopen_[static_cast<std::size_t>(k - 1)] = entry;
  }
  // The status line is cleared with Ctrl+Del; the item itself is never shown, so the shortcut lives on the
  // window (a hidden item's shortcut would not fire).
  QAction* clearItem = AddAction(fileMenu_, "Clear status", "clearStatusMenuItem", false);
  connect(clearItem, &QAction::triggered, this, &MainForm::ClearStatusClick);
  auto* clearShortcut = new QAction("Clear status", this);
  clearShortcut->setObjectName("clearStatusAction");
  clearShortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  // A window shortcut fires while focus is anywhere inside the main window, not only on a
  // particular widget.
  clearShortcut->setShortcutContext(Qt::WindowShortcut);
  addAction(clearShortcut);
  connect(clearShortcut, &QAction::triggered, this, &MainForm::ClearStatusClick);
  fileMenu_->addSeparator();
  QAction* quit = AddAction(fileMenu_, "&Quit", "quitAction");
  connect(quit, &QAction::triggered, this, &MainForm::QuitMenuClick);

  setupMenu_ = bar->addMenu("&Setup");
  setupMenu_->setObjectName("setupMenu");
  AddToolAction(setupMenu_, "&Main", "mainSetupAction", ToolWindow::MainSetup);
  // Kept as a member so that SwitchToViewer can disable it.
  frameGrabberAction_ = AddAction(setupMenu_, "&Frame Grabber", "frameGrabberAction");
  timeResolvedAction_ =
      AddToolAction(setupMenu_, "Time Resolved", "timeResolvedAction", ToolWindow::TimeResolved, false);
  lightPanelAction_ = AddToolAction(setupMenu_, "Light Panel", "lightPanelAction", ToolWindow::LightPanel, false);
  filterWheelAction_ = AddToolAction(setupMenu_, "Filter Wheel", "filterWheelAction", ToolWindow::FilterWheel, false);
  AddToolAction(setupMenu_, "Ink-Jet Color Matching", "inkJetSetupAction", ToolWindow::InkJetSetup, false);
  QAction* white = AddAction(setupMenu_, "&White calibration", "whiteCalibrationAction", false);
  connect(white, &QAction::triggered, this, &MainForm::WhiteCalibrationClick);
  AddAction(setupMenu_, "&X Dimesion", "xDimensionAction", false);
  AddAction(setupMenu_, "Camera", "cameraAction", false);

  referencesMenu_ = bar->addMenu("&References");
  referencesMenu_->setObjectName("referencesMenu");
  AddAction(referencesMenu_, "Scan for Dark", "scanForDarkAction", false);

  acquisitionMenu_ = bar->addMenu("&Acquisition");
  acquisitionMenu_->setObjectName("acquisitionMenu");
  AddAction(acquisitionMenu_, "Start Multiple", "startMultipleAction", false);
  AddAction(acquisitionMenu_, "Automated Scan", "automatedScanAction", false);
  AddAction(acquisitionMenu_, "&Repeat", "repeatAction", false);
  xAxisMeasurementAction_ = AddAction(acquisitionMenu_, "X Axis Measurement", "xAxisMeasurementAction");

  // Sits directly on the menu bar rather than in a menu; SwitchToViewer disables and hides it.
  startAction_ = bar->addAction("&Start");
  startAction_->setObjectName("startAction");

  toolsMenu_ = bar->addMenu("&Tools");
  toolsMenu_->setObjectName("toolsMenu");
  AddToolAction(toolsMenu_, "Roi Manager", "roiManagerAction", ToolWindow::RoiManager);
  sifLabToTifLabAction_ =
      AddToolAction(toolsMenu_, "Sif Lab -> Tif Lab", "sifLabToTifLabAction", ToolWindow::SifLabToTifLab, false);
  autoShutterTimeAction_ =
      AddToolAction(toolsMenu_, "Auto Shutter Time", "autoShutterTimeAction", ToolWindow::AutoShutterTime, false);
  plasticAnalysisAction_ =
      AddToolAction(toolsMenu_, "Plastic Analysis", "plasticAnalysisAction", ToolWindow::PlasticAnalysis, false);
  QAction* cmyk =
      AddToolAction(toolsMenu_, "Tif Lab -> Tif CMYK", "tifLabToTifCmykAction", ToolWindow::TifLabToTifCmyk, false);
  cmyk->setEnabled(false);  // until a colour table is loaded
  AddToolAction(toolsMenu_, "Zoom Image", "zoomImageAction", ToolWindow::ZoomImage, false);
  AddToolAction(toolsMenu_, "Sif Join", "sifJoinAction", ToolWindow::SifJoin, false);
  AddAction(toolsMenu_, "Manual Image Match", "manualImageMatchAction", false);
  AddAction(toolsMenu_, "Auto Image Match", "autoImageMatchAction", false);
  AddAction(toolsMenu_, "Full Auto Match Mode", "fullAutoMatchModeAction", false);
  AddAction(toolsMenu_, "Delta E Image", "deltaEImageAction", false);
  AddAction(toolsMenu_, "Venature", "venatureAction", false);
  AddAction(toolsMenu_, "Sif Merge", "sifMergeAction", false);
  // Checkable; ApplySystemType sets its check mark from config_->autoClassification.
  autoApplyModelAction_ = AddAction(toolsMenu_, "Auto Apply Model", "autoApplyModelAction", false);
  autoApplyModelAction_->setCheckable(true);
  AddAction(toolsMenu_, "Show Cumulative Results", "showCumulativeResultsAction", false);
  AddAction(toolsMenu_, "&Memory Information", "memoryInformationAction", false);
  AddAction(toolsMenu_, "Tracker", "trackerAction", false);

  motorMenu_ = bar->addMenu("&Motor");
  motorMenu_->setObjectName("motorMenu");
  // The whole menu is hidden here; ApplySystemType shows it for Tarvik and Merrow only.
  motorMenu_->menuAction()->setVisible(false);
  // The motors exist only after the setup dialog connected them, which this edition does not offer; until
  // then these commands have nothing to act on.
  motorSwitchOnHomeAction_ = AddAction(motorMenu_, "Switch On and Home", "motorSwitchOnHomeAction", false);
  motorSwitchOnAction_ = AddAction(motorMenu_, "Switch On", "motorSwitchOnAction", false);
  motorSwitchOffAction_ = AddAction(motorMenu_, "Switch Off", "motorSwitchOffAction", false);
  xyProbeAction_ = AddToolAction(motorMenu_, "XY Probe", "xyProbeAction", ToolWindow::XyProbe, false);

  helpMenu_ = bar->addMenu("&?");
  helpMenu_->setObjectName("helpMenu");
  QAction* about = AddAction(helpMenu_, "&About", "aboutAction");
  connect(about, &QAction::triggered, this, &MainForm::AboutMenuClick);
}

// Lays out two parts: a strip of instrument panels on top, and below it three splitters holding
// the spectrum and colour charts above the reflectance and L*a*b* grids. Which panels show is
// decided later by ApplySystemType.
void MainForm::BuildCentre() {
  auto* central = new QWidget(this);
  central->setObjectName("centralArea");

  // Top strip of instrument panels.
  auto* strip = new QWidget(central);
  strip->setObjectName("instrumentStrip");
  // Two rows: the instrument panels, and below them the D2U panel across the whole width.
  auto* stripRows = new QVBoxLayout(strip);
  stripRows->setContentsMargins(4, 4, 4, 0);
  stripRows->setSpacing(4);
  auto* stripLayout = new QHBoxLayout();
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(6);
  stripRows->addLayout(stripLayout);

  lampPanel_ = MakePanel(strip, "lampPanel");
  onOffButton_ = PanelButton(lampPanel_, "On/Off", "onOffButton", kOnOffHint);
  // Checkable and hidden; no code here shows it again or connects its click.
  onOffButton_->setCheckable(true);
  onOffButton_->setVisible(false);
  lampButton_ = PanelButton(lampPanel_, "Lamp", "lampButton", "Lamp on/off");
  lampButton_->setCheckable(true);
  // The text is written by SwitchToViewer, LampTimerTick and LampResetClick from
  // settings_->lampMinutes.
  lampTime_ = new QLabel(lampPanel_);
  lampTime_->setObjectName("lampTimeLabel");
  lampTime_->setMinimumWidth(70);
  lampReset_ = PanelButton(lampPanel_, "R", "lampResetButton", kLampResetHint);
  lampPanel_->layout()->addWidget(PanelCaption(lampPanel_, "Lamp"));
  for (QWidget* w : std::initializer_list<QWidget*>{onOffButton_, lampButton_, new QLabel("Life:", lampPanel_),
                                                    lampTime_, lampReset_}) {
    lampPanel_->layout()->addWidget(w);
  }
  // Parented to the window, so it is destroyed with it. Only LampClick and LampSwitchedOff start
  // or stop it.
  lampTimer_ = new QTimer(this);
  lampTimer_->setObjectName("lampTimer");
  lampTimer_->setInterval(kLampTimerMs);
  connect(lampTimer_, &QTimer::timeout, this, &MainForm::LampTimerTick);
  connect(lampButton_, &QToolButton::clicked, this, &MainForm::LampClick);
  connect(lampReset_, &QToolButton::clicked, this, &MainForm::LampResetClick);

  devicePanel_ = MakePanel(strip, "devicePanel");
  deviceSelector_ = new QComboBox(devicePanel_);
  deviceSelector_->setObjectName("deviceSelector");
  deviceSelector_->setMinimumWidth(150);
  devicePanel_->layout()->addWidget(PanelCaption(devicePanel_, "Device"));
  devicePanel_->layout()->addWidget(deviceSelector_);

  xAxisPanel_ = MakePanel(strip, "xAxisPanel");
  xAxisPanel_->layout()->addWidget(PanelCaption(xAxisPanel_, "X axis"));
  // Each tuple gives the caption, object name and tooltip of one button, in display order from
  // fast rewind to fast forward. No click handlers are connected here.
  for (const auto& [text, name, hint] :
       {std::tuple{"<<", "xFastRewindButton", "Fast rewind"}, std::tuple{"<", "xRewindButton", "Rewind"},
        std::tuple{"\u25A0", "xStopButton", "Stop"}, std::tuple{">", "xForwardButton", "Forward"},
        std::tuple{">>", "xFastForwardButton", "Fast forward"}}) {
    xAxisPanel_->layout()->addWidget(PanelButton(xAxisPanel_, text, name, hint));
  }
  auto* xTarget = new QLineEdit(xAxisPanel_);
  xTarget->setObjectName("xTargetEdit");
  xTarget->setToolTip(kXPositionHint);
  xTarget->setPlaceholderText("mm");
  xTarget->setMaximumWidth(60);
  xAxisPanel_->layout()->addWidget(xTarget);
  xAxisPanel_->layout()->addWidget(PanelButton(xAxisPanel_, "Go to", "xGoToButton", kXPositionHint));
  // The position labels keep their initial "0.00" text; nothing here updates them.
  auto* xPosition = new QLabel("X: 0.00", xAxisPanel_);
  xPosition->setObjectName("xPositionLabel");
  xAxisPanel_->layout()->addWidget(xPosition);

  yAxisPanel_ = MakePanel(strip, "yAxisPanel");
  // Gets its own object name so ApplySystemType can show it for Tarvik systems only.
  yAxisLabel_ = PanelCaption(yAxisPanel_, "Y axis control");
  yAxisLabel_->setObjectName("yAxisControlLabel");
  yAxisLabel_->setVisible(false);
  auto* yPosition = new QLabel("Y: 0.00", yAxisPanel_);
  yPosition->setObjectName("yPositionLabel");
  auto* speed = new QLineEdit("1", yAxisPanel_);
  speed->setObjectName("speedEdit");
  speed->setMaximumWidth(50);
  yAxisPanel_->layout()->addWidget(yAxisLabel_);
  yAxisPanel_->layout()->addWidget(yPosition);
  yAxisPanel_->layout()->addWidget(new QLabel("Speed:", yAxisPanel_));
  yAxisPanel_->layout()->addWidget(speed);
  yAxisPanel_->layout()->addWidget(new QLabel("mm/s", yAxisPanel_));

  acquisitionPanel_ = MakePanel(strip, "acquisitionPanel");
  acquisitionPanel_->layout()->addWidget(PanelCaption(acquisitionPanel_, "Acquisition"));
  for (const auto& [text, name] :
       {std::pair{"Dark", "darkButton"}, std::pair{"White", "whiteButton"}, std::pair{"Acquire", "acquireButton"}}) {
    auto* b = new QPushButton(text, acquisitionPanel_);
    b->setObjectName(name);
    acquisitionPanel_->layout()->addWidget(b);
  }
  // Hidden by default; ApplySystemType shows it only for Merrow systems, and SwitchToViewer
  // disables it.
  acquisitionPanel_->setVisible(false);

  d2uPanel_ = MakePanel(strip, "d2uPanel");
  d2uPanel_->layout()->addWidget(PanelCaption(d2uPanel_, "Conveyor"));
  for (const auto& [text, name, hint] :
       {std::tuple{"<", "d2uRewindButton", "Rewind"}, std::tuple{"\u25A0", "d2uStopButton", "Stop"},
        std::tuple{">", "d2uForwardButton", "Forward"}}) {
    d2uPanel_->layout()->addWidget(PanelButton(d2uPanel_, text, name, hint));
  }
  auto* d2uSpeed = new QLineEdit("1", d2uPanel_);
  d2uSpeed->setObjectName("d2uSpeedEdit");
  d2uSpeed->setMaximumWidth(50);
  d2uPanel_->layout()->addWidget(d2uSpeed);
  d2uPanel_->layout()->addWidget(new QLabel("mm/s", d2uPanel_));
  // The multi-zone cumulative results take the rest of the panel.
  plasticCumRes_ = new TPlasticCumResFrame(d2uPanel_);
  // The cast holds because MakePanel always creates a QHBoxLayout. Stretch 1 gives the cumulative
  // results frame all the width left after the buttons and the speed edit.
  static_cast<QHBoxLayout*>(d2uPanel_->layout())->addWidget(plasticCumRes_, 1);
  d2uPanel_->setVisible(false);
  xAxisPanel_->setVisible(false);

  // Panels keep their natural width.
  for (QFrame* panel : {lampPanel_, devicePanel_, xAxisPanel_, yAxisPanel_, acquisitionPanel_}) {
    panel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  }
  stripLayout->addWidget(lampPanel_);
  stripLayout->addWidget(devicePanel_);
  stripLayout->addWidget(xAxisPanel_);
  stripLayout->addWidget(yAxisPanel_);
  stripLayout->addWidget(acquisitionPanel_);
  stripLayout->addStretch(1);
  stripRows->addWidget(d2uPanel_);

  // Charts and grids.
  spectrum_ = new SpectrumPanel(central);
  colour_ = new ColourPanel(central);
  labGrid_ = new LabGridPanel(central);
  // The lambda reads runtime_ each time it is called, so the grid always uses the sampling in
  // effect when a ".da2" file opens, not the value at construction.
  reflectanceGrid_ = new ReflectanceGridPanel([this] { return runtime_->colorimetricSampling; }, central);

  auto* upper = new QSplitter(Qt::Horizontal, central);
  upper->setObjectName("chartSplitter");
  upper->addWidget(spectrum_);
  upper->addWidget(colour_);
  // The 3 : 2 shares are only initial weights; showEvent sets the exact sizes once the window has
  // its real size.
  upper->setStretchFactor(0, 3);
  upper->setStretchFactor(1, 2);
  auto* lower = new QSplitter(Qt::Horizontal, central);
  lower->setObjectName("gridSplitter");
  lower->addWidget(reflectanceGrid_);
  lower->addWidget(labGrid_);
  lower->setStretchFactor(0, 3);
  lower->setStretchFactor(1, 2);
  auto* vertical = new QSplitter(Qt::Vertical, central);
  vertical->setObjectName("mainSplitter");
  vertical->addWidget(upper);
  vertical->addWidget(lower);
  vertical->setStretchFactor(0, 3);
  vertical->setStretchFactor(1, 2);
  // No pane can be dragged down to zero size, so the charts and the grids always stay visible.
  for (QSplitter* s : {upper, lower, vertical}) s->setChildrenCollapsible(false);
  chartSplitter_ = upper;
  gridSplitter_ = lower;
  mainSplitter_ = vertical;
  // Keep the colour side and the L*a*b* grid in one column.
  connect(upper, &QSplitter::splitterMoved, lower, [upper, lower] { lower->setSizes(upper->sizes()); });
  connect(lower, &QSplitter::splitterMoved, upper, [upper, lower] { upper->setSizes(lower->sizes()); });

  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(strip);
  layout->addWidget(vertical, 1);
  setCentralWidget(central);

  connect(spectrum_, &SpectrumPanel::plotsCleared, this, &MainForm::ClearColourCharts);
  // A left press on an L*a*b* data row shows that row's ΔE to the current reference.
  connect(labGrid_, &GridPanel::rowPressed, this, &MainForm::ShowDeltaEForRow);
  connect(labGrid_, &LabGridPanel::meanCalculated, colour_, &ColourPanel::ShowCurrentLab);
  connect(labGrid_, &LabGridPanel::referenceChosen, this, &MainForm::OnReferenceChosen);
  connect(colour_, &ColourPanel::setReferenceClicked, this, &MainForm::OnSetReferenceButton);
}

// Runs the first time only (initialSplit_). For example, a chart splitter 1000 wide gives colour =
// max(400, colour minimum hint) = 400, so the spectrum gets 600. A main splitter 800 high gives
// 480 to the charts and 320 to the grids.
void MainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (initialSplit_) return;
  initialSplit_ = true;
  // Spectra on the left three fifths, colour on the right in one column with the L*a*b* grid; charts above,
  // grids below. Set once the window has its size, so that the shares are those of the screen.
  const int width = std::max(chartSplitter_->width(), 1);
  // The colour panel's minimum width only counts while the panel is visible; PrepareGrids may have
  // hidden it.
  const int colour = std::max(width * 2 / 5, colour_->isVisible() ? colour_->minimumSizeHint().width() : 0);
  chartSplitter_->setSizes({width - colour, colour});
  gridSplitter_->setSizes(chartSplitter_->sizes());
  const int height = std::max(mainSplitter_->height(), 1);
  // The second share is taken as the remainder so that the two always add up to the height: 801
  // gives 480 and 321.
  mainSplitter_->setSizes({height * 3 / 5, height - height * 3 / 5});
}

// The status text stretches across the bar; the progress text and bar are permanent widgets, so
// they stay on the right and temporary messages do not hide them.
void MainForm::BuildStatusStrip() {
  statusText_ = new QLabel(this);
  statusText_->setObjectName("statusText");
  progressText_ = new QLabel(this);
  progressText_->setObjectName("progressText");
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("progressBar");
  progressBar_->setMaximumWidth(220);
  progressBar_->setTextVisible(false);
  progressBar_->setValue(0);
  statusBar()->addWidget(statusText_, 1);
  statusBar()->addPermanentWidget(progressText_);
  statusBar()->addPermanentWidget(progressBar_);
}

// ---------------------------------------------------------------------------------------------------------
// Start-up steps

bool MainForm::CheckPalettes() {
  // The grey palette is checked first. The first file that fails stops the check, so the colour
  // palette is not looked at when the grey one is missing.
  const std::pair<std::string_view, Palette*> files[] = {{kGreyPaletteFileName, &greyPalette_},
                                                         {kColourPaletteFileName, &colourPalette_}};
  for (const auto& [name, target] : files) {
    const std::filesystem::path path = options_.programFolder / std::filesystem::path(std::string(name));
    std::error_code ec;
    // With the error_code overload, a filesystem error also reads as "missing" and is reported
    // with the same message.
    if (!std::filesystem::exists(path, ec)) {
      Messages::Error(QString(kMissingInstallationFile).arg(QString::fromStdString(path.string())));
      return false;
    }
    const PaletteResult loaded = LoadPalette(path);
    if (!loaded.palette) {
      Messages::Error(QString(kBadInstallationFile)
                          .arg(QString::fromStdString(path.string()), QString::fromStdString(loaded.error)));
      return false;
    }
    *target = *loaded.palette;
  }
  return true;
}

// Entries with an empty name are hidden; when all four are empty, the Reopen submenu is disabled
// as a whole.
void MainForm::RefreshReopenCaptions() {
  bool any = false;
  for (int k = 1; k <= 4; ++k) {
    QAction* entry = reopen_[static_cast<std::size_t>(k - 1)];
    const QString name = QString::fromStdString(recent_->entries[static_cast<std::size_t>(k - 1)]);
    QString caption = name;
    // For example, "R&D.sif" is displayed as "R&&D.sif" so that Qt shows the '&' rather than
    // underlining "D".
    entry->setText(caption.replace('&', "&&"));  // a file name is not a mnemonic
    // The data keeps the unescaped name, and reopenCaption returns it.
    entry->setData(name);
    entry->setVisible(!name.isEmpty());
    any = any || !name.isEmpty();
  }
  reopenMenu_->setEnabled(any);
}

// Returns an empty string for k outside 1..4, and also for an entry that has no name.
QString MainForm::reopenCaption(int k) const {
  if (k < 1 || k > 4) return {};
  return reopen_[static_cast<std::size_t>(k - 1)]->data().toString();
}

// Blocks the constructor for options_.splashMilliseconds. The loop processes pending events (user
// input excluded) for up to 50 ms, then sleeps 20 ms, so the splash keeps repainting while the
// user cannot act on the window.
void MainForm::ShowSplash() {
  if (!options_.showSplash) return;
  splash_ = new QSplashScreen(SplashPicture(VersionText()));
  splash_->setObjectName("splashWindow");
  splash_->show();
  splash_->repaint();
  QElapsedTimer shown;
  shown.start();
  while (shown.elapsed() < options_.splashMilliseconds) {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    QThread::msleep(20);
  }
  // Closed before the tables load, so that no start-up message hides behind it.
  splash_->close();
  delete splash_;
  splash_ = nullptr;
}

// Example: Tarvik shows the X axis panel, the Y axis label, the lamp panel and the motor switch
// items, and hides the device panel. Merrow hides the lamp panel and shows the acquisition panel,
// XY Probe and Time Resolved. D2u shows the conveyor panel, the device panel, the lamp panel and
// Plastic Analysis.
void MainForm::ApplySystemType() {
  const SystemType type = config_->systemType();
  const bool tarvik = type == SystemType::Tarvik;
  const bool merrow = type == SystemType::Merrow;
  const bool d2u = type == SystemType::D2u;

  timeResolvedAction_->setVisible(merrow);
  motorMenu_->menuAction()->setVisible(tarvik || merrow);
  motorSwitchOnHomeAction_->setVisible(tarvik);
  motorSwitchOnAction_->setVisible(tarvik);
  motorSwitchOffAction_->setVisible(tarvik);
  xyProbeAction_->setVisible(merrow);
  sifLabToTifLabAction_->setVisible(tarvik);
  autoShutterTimeAction_->setVisible(tarvik);
  xAxisPanel_->setVisible(tarvik);
  yAxisLabel_->setVisible(tarvik);
  plasticAnalysisAction_->setVisible(d2u);
  devicePanel_->setVisible(!tarvik);
  lampPanel_->setVisible(!merrow);
  acquisitionPanel_->setVisible(merrow);
  d2uPanel_->setVisible(d2u);
  if (d2u) acquisitionPanel_->setVisible(false);
  autoApplyModelAction_->setChecked(config_->autoClassification);
}

void MainForm::LoadColourTables() {
  // The observer and illuminant tables are loaded from the file names stored in the settings.
  const ColourTablesOutcome outcome = LoadColourTableFiles(settings_->observerFile, settings_->illuminantFile);
  // A table found in the program folder becomes the user's choice, kept in the settings from now on.
  if (!outcome.observerPath.empty()) settings_->observerFile = outcome.observerPath;
  if (!outcome.illuminantPath.empty()) settings_->illuminantFile = outcome.illuminantPath;
  // Every message is shown in the order it came, as an error or a warning. Start-up goes on after
  // both kinds.
  for (const ColourTablesOutcome::Message& m : outcome.messages) {
    if (m.error)
      Messages::Error(QString::fromStdString(m.text));
    else
      Messages::Warning(QString::fromStdString(m.text));
  }
}

// Hides the colour panel when the settings say so; showEvent then leaves the colour panel's
// minimum width out of the split.
void MainForm::PrepareGrids() { SetColourValuesVisible(settings_->showColourValues); }

void MainForm::LoadPatternProfiles() {
  // The calibration pattern ("Pattern4A.xml"): its level count sizes the pattern curves and enables the image
  // windows' "Calibration" menu; a pattern that does not load or has no levels is discarded.
  std::error_code ec;
  // Reset first, so that a missing file leaves the count at 0.
  patternCount_ = 0;
  if (!std::filesystem::exists(options_.programFolder / kPatternFileName, ec)) return;
  std::string error;
  // The count is kept even when an error text comes back. The error is shown, prefixed with the
  // file name.
  patternCount_ = CalibrationPattern::Get().Load(options_.programFolder / kPatternFileName, &error);
  if (!error.empty()) Messages::Error(QString::fromStdString(kPatternFileName + std::string(": ") + error));
}

void MainForm::CreateProfiler() {
  // The colour-table profiler of the ink-jet matching is created here when that module is part of the program.
}

// Called only for Merrow systems. The light panel and filter wheel items become visible before the
// instruments start.
void MainForm::StartInstruments() {
  // Merrow scanners: light panel and filter wheel (connection through the Modbus driver, reference move).
  lightPanelAction_->setVisible(true);
  filterWheelAction_->setVisible(true);
  StartMerrowInstruments(*this);
  // The shutter synchroniser: settings and parameter block from "ShutSync.ini", link opened; its
  // notifications go to the status line.
  std::vector<std::string> problems;
  shutterController_ = CreateShutterController(options_.programFolder, &problems);
  // Example: a kRetry event with result 5 and count 2 shows "Shutter synchroniser: retry 2 (5)",
  // because %1 takes the result and %2 the count.
  shutterController_->SetNotifier([this](const Dtc410Event& e) {
    const char* what = e.kind == Dtc410Event::Kind::kRetry     ? "retry %2 (%1)"
                       : e.kind == Dtc410Event::Kind::kFailure ? "request failed (%1), %2 failed before"
                                                               : "reconnected after %1";
    SetStatusText(QString("Shutter synchroniser: ") + QString(what).arg(e.result).arg(e.count));
  });
  // Only the first problem is shown, on the status line, prefixed with the settings file name.
  if (!problems.empty()) SetStatusText(QString::fromStdString(kShutSyncFileName + (": " + problems.front())));
}

// Puts the window in viewer mode. The acquisition menus, X Axis Measurement and Start are hidden
// and disabled; the instrument controls, both grids' Save buttons and the plot's Save button are
// disabled. The device selector holds a single entry.
void MainForm::SwitchToViewer() {
  for (QAction* a :
       {referencesMenu_->menuAction(), acquisitionMenu_->menuAction(), xAxisMeasurementAction_, startAction_}) {
    a->setEnabled(false);
    a->setVisible(false);
  }
  acquisitionPanel_->setEnabled(false);
  lampReset_->setEnabled(false);
  yAxisPanel_->setEnabled(false);
  devicePanel_->setEnabled(false);
  labGrid_->saveButton()->setEnabled(false);
  reflectanceGrid_->saveButton()->setEnabled(false);
  lampButton_->setEnabled(false);
  spectrum_->savePlotButton()->setEnabled(false);
  deviceSelector_->clear();
  deviceSelector_->addItem(kViewerOnly);
  deviceSelector_->setCurrentIndex(0);
  deviceSelector_->setEnabled(false);
  frameGrabberAction_->setEnabled(false);
  // The stored lamp time is displayed even though the lamp button is disabled.
  lampTime_->setText(QString::fromStdString(LampTimeText(settings_->lampMinutes)));
  setWindowTitle(kTitle);
}

// ---------------------------------------------------------------------------------------------------------
// Spectrum chart

int MainForm::currentPlot() const { return spectrum_->currentPlot(); }
void MainForm::SetCurrentPlot(int k) { spectrum_->SetCurrentPlot(k); }
PlotMode MainForm::plotMode() const { return spectrum_->plotMode(); }

void MainForm::PlotSpectrum(std::span<const double> wavelengths, std::span<const double> values) {
  spectrum_->PlotSpectrum(wavelengths, values);
}

// Both spans are copied into double vectors so that the chart's double overload can be used.
void MainForm::PlotSpectrum(std::span<const float> wavelengths, std::span<const float> values) {
  const std::vector<double> w(wavelengths.begin(), wavelengths.end());
  const std::vector<double> v(values.begin(), values.end());
  spectrum_->PlotSpectrum(w, v);
}

bool MainForm::FitWavelengthAxis() { return spectrum_->FitWavelengthAxis(); }
int MainForm::AdvancePlotSlot() { return spectrum_->AdvancePlotSlot(); }

// ---------------------------------------------------------------------------------------------------------
// Colour page

int MainForm::colourMode() const { return colour_->colourMode(); }

// reference_ is the L*a*b* value last set from the grid mean or from the colour panel's edits.
double MainForm::DeltaEToReference(const LabTriple& lab) const { return DeltaE(lab, reference_); }

// The order is: show the readout, show its ΔE, then add the readout to the charts. The ΔE is also
// returned to the caller.
double MainForm::ShowColourSample(const ColourReadout& sample) {
  colour_->ShowSample(sample);
  const double deltaE = DeltaEToReference(sample.lab);
  colour_->ShowDeltaE(deltaE);
  colour_->AddToCharts(sample);
  return deltaE;
}

void MainForm::SetColourValuesVisible(bool visible) { colour_->setVisible(visible); }

// When RowLab gives no value for the row, the ΔE display is left as it was.
void MainForm::ShowDeltaEForRow(int gridRow) {
  if (const auto lab = labGrid_->grid().RowLab(gridRow)) colour_->ShowDeltaE(DeltaEToReference(*lab));
}

// The mean first becomes the current value, and the reference is then taken from that current
// value.
void MainForm::OnReferenceChosen(const LabTriple& mean) {
  colour_->ShowCurrentLab(mean);
  colour_->TakeReferenceFromCurrent(&reference_);
}

void MainForm::OnSetReferenceButton() { colour_->TakeReferenceFromEdits(&reference_); }

void MainForm::ClearColourCharts() {
  colour_->ClearLabCharts();
  colour_->ClearCie1931Charts();
}

// ---------------------------------------------------------------------------------------------------------
// Grids

const LabGrid& MainForm::labGrid() const { return labGrid_->grid(); }
const ReflectanceGrid& MainForm::reflectanceGrid() const { return reflectanceGrid_->grid(); }

bool MainForm::WavelengthRowNeeded(std::span<const double> wavelengths) const {
  return reflectanceGrid_->WavelengthRowNeeded(wavelengths);
}

// Uses the wavelengths of whichever plot is current in the spectrum chart.
int MainForm::AddWavelengthRow() {
  const std::vector<double> wavelengths = spectrum_->plotWavelengths(spectrum_->currentPlot());
  return reflectanceGrid_->AddWavelengthRow(wavelengths);
}

int MainForm::AddWavelengthRow(std::span<const double> wavelengths) {
  return reflectanceGrid_->AddWavelengthRow(wavelengths);
}

// Returns true only when a wavelength row was actually added.
bool MainForm::AddWavelengthRowIfNeeded(std::span<const double> wavelengths) {
  if (!WavelengthRowNeeded(wavelengths)) return false;
  AddWavelengthRow(wavelengths);
  return true;
}

int MainForm::AddReflectanceRow(const QString& name, const QStringList& values) {
  return reflectanceGrid_->AddRow(name, values);
}

int MainForm::AddReflectanceRow(const QString& name, std::span<const float> values, int precision, int decimals) {
  return reflectanceGrid_->AddRow(name, values, precision, decimals);
}

int MainForm::AddLabRow(const QString& name, const LabTriple& lab, const std::optional<LabTriple>& stdDev) {
  return labGrid_->AddRow(name, lab, stdDev);
}

// ---------------------------------------------------------------------------------------------------------
// Image windows

void MainForm::RegisterImageWindow(ImageWindowBase* window) {
  // A null window is ignored, and a window already in the list is not added twice; in both of the
  // latter cases it becomes the current window.
  if (window == nullptr) return;
  if (!imageWindows().contains(window)) imageWindows_.append(window);
  currentImage_ = window;
}

void MainForm::UnregisterImageWindow(ImageWindowBase* window) {
  // Entries whose window has already been destroyed are removed as well. The current window falls
  // back to the last entry left, or null when none remain.
  imageWindows_.removeIf([window](const QPointer<ImageWindowBase>& w) { return w.isNull() || w == window; });
  currentImage_ = imageWindows_.isEmpty() ? nullptr : imageWindows_.last().data();
}

// Returns only the windows still alive, in registration order.
QList<ImageWindowBase*> MainForm::imageWindows() const {
  QList<ImageWindowBase*> list;
  for (const auto& w : imageWindows_) {
    if (!w.isNull()) list.append(w.data());
  }
  return list;
}

ImageWindowBase* MainForm::currentImageWindow() const { return currentImage_.data(); }

void MainForm::SetCurrentImageWindow(ImageWindowBase* window) {
  // A window that is not registered is ignored; null always clears the current window.
  if (window == nullptr || imageWindows().contains(window)) currentImage_ = window;
}

void MainForm::ImageWindowClosed(const QString& fileName) {
  // During the exit sequence the record has already been written: images still open then do not enter it.
  if (exiting_) return;
  // An image without a file of its own (a crop, an acquisition) has nothing to reopen.
  if (fileName.isEmpty()) return;
  const std::string name = fileName.toStdString();
  // When the name is refused as too long, only the status line reports it and the Reopen captions
  // stay as they were.
  if (!recent_->Add(name)) {
    SetStatusText(QString::fromStdString(RecentFileTooLongMessage(name)));
    return;
  }
  RefreshReopenCaptions();
}

// ---------------------------------------------------------------------------------------------------------
// Opening

void MainForm::OpenMenuClick() {
  // The folder and filter index from the previous call are offered again, and are updated on each
  // accepted choice.
  FileDialogRequest request;
  request.folder = openFolder_;
  request.filters = {"Spectral Image File (*.sif)", "Sif Container Header (*.sch)"};
  request.filterIndex = openFilterIndex_;
  const FileDialogResult chosen = FileDialogs::OpenFiles(request);
  if (!chosen.accepted()) return;
  openFilterIndex_ = chosen.filterIndex;
  openFiles_ = chosen.files;
  // The next dialog opens in the folder of the first file chosen.
  openFolder_ = QFileInfo(chosen.files.front()).absolutePath();
  OpenSelectedFiles();
}

void MainForm::ReopenClick(int k) {
  // openFiles_ is cleared before the name is checked, so an empty entry leaves no files to open.
  if (k < 1 || k > 4) return;
  openFiles_.clear();
  const QString name = QString::fromStdString(recent_->entries[static_cast<std::size_t>(k - 1)]);
  if (name.isEmpty()) return;
  openFiles_.append(name);
  OpenSelectedFiles();
}

void MainForm::OpenCommandLineFiles(const QStringList& files) {
  // The files are appended to whatever openFiles_ already holds, and nothing is opened for an
  // empty list.
  openFiles_.append(files);
  if (!files.isEmpty()) OpenSelectedFiles();
}

// ---------------------------------------------------------------------------------------------------------
// Status strip, commands, tool windows

void MainForm::SetStatusText(const QString& text) { statusText_->setText(text); }
QString MainForm::statusText() const { return statusText_->text(); }
void MainForm::SetProgressText(const QString& text) { progressText_->setText(text); }

// Ctrl+Del cancels a pending white calibration as well as clearing the text.
void MainForm::ClearStatusClick() {
  whiteCalibrationPending_ = false;
  statusText_->clear();
}

// ---------------------------------------------------------------------------------------------------------
// Main lamp

void MainForm::LampClick(bool down) {
  // The lamp and its timer follow the button only when the output write switched it.
  const std::int32_t r = lampSwitch_ ? lampSwitch_(down) : -1;
  // When no switch callback is set, or the write returns 0 or less, lampOn_ and the timer stay as
  // they were. The button keeps the checked state the click gave it.
  if (r <= 0) return;
  lampOn_ = down;
  if (down) {
    lampTimer_->start();
  } else {
    lampTimer_->stop();
  }
}

// setChecked does not emit clicked, so LampClick is not called again from here.
void MainForm::LampSwitchedOff() {
  lampTimer_->stop();
  lampOn_ = false;
  lampButton_->setChecked(false);
}

void MainForm::LampTimerTick() {
  if (!lampOn_) return;
  // Stops counting at the largest 32-bit value instead of overflowing.
  if (settings_->lampMinutes < std::numeric_limits<std::int32_t>::max()) ++settings_->lampMinutes;
  lampTime_->setText(QString::fromStdString(LampTimeText(settings_->lampMinutes)));
}

void MainForm::LampResetClick() {
  // Only a Yes resets the count; the new value is saved with the settings at exit.
  if (!Messages::AskYesNo(kLampResetQuestion, MessageKind::Warning)) return;
  settings_->lampMinutes = 0;
  lampTime_->setText(QString::fromStdString(LampTimeText(0)));
}

void MainForm::WhiteCalibrationClick() {
  if (!Messages::AskOkCancel(kWhiteCalibrationQuestion)) return;
  whiteCalibrationPending_ = true;
  SetStatusText(kWhiteCalibrationStatus);
}

AboutForm* MainForm::aboutForm() const { return about_.data(); }

void MainForm::AboutMenuClick() {
  // The guarded pointer becomes null when the dialog is destroyed, so a new one is made then;
  // otherwise the same dialog is shown and brought to the front.
  if (about_.isNull()) about_ = new AboutForm(this);
  about_->show();
  about_->raise();
  about_->activateWindow();
}

void MainForm::SetToolWindowFactory(ToolWindow which, ToolWindowFactory factory) {
  toolFactories_[which] = std::move(factory);
}

QWidget* MainForm::ShowToolWindow(ToolWindow which) {
  // A reference into the map, so a window created here is stored for the next call. The entry
  // stays null while the window does not exist.
  QPointer<QWidget>& window = toolWindows_[which];
  if (window.isNull()) {
    const auto factory = toolFactories_.find(which);
    // A missing or empty factory puts "… is not available in this edition." on the status line and
    // returns null.
    if (factory == toolFactories_.end() || !factory->second) {
      const auto* action = qobject_cast<QAction*>(sender());
      SetStatusText(QString(kNotAvailable).arg(action != nullptr ? Plain(action->text()) : QString("This window")));
      return nullptr;
    }
    window = factory->second(*this);
    // A factory that returns null leaves the entry null, so the next call asks the factory again.
    if (window.isNull()) return nullptr;
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window.data();
}

// ---------------------------------------------------------------------------------------------------------
// Exit

void MainForm::QuitMenuClick() { close(); }

// Used by the screenshot run in main. The flag makes closeEvent skip the questions and the record
// saving, but images are still closed and instruments stopped.
void MainForm::CloseWithoutSaving() {
  closeWithoutSaving_ = true;
  close();
}

// Once the exit has run, exitDone_ lets every later close event through. exitFinished is emitted
// only when the window accepts the close; main connects it, queued, to quitting the event loop.
void MainForm::closeEvent(QCloseEvent* event) {
  if (exitDone_) {
    event->accept();
    return;
  }
  if (closeWithoutSaving_) {
    exiting_ = true;
    CloseImageWindowsForExit();
    StopInstruments();
    // Set here as well, so that a further close event is accepted at once without running the
    // shutdown again.
    exitDone_ = true;
  } else if (!RunExitSequence()) {
    // A No to the exit question keeps the window and everything in it open.
    event->ignore();
    return;
  }
  event->accept();
  emit exitFinished();
}

// The steps run in order: confirm the exit, offer to switch the lamp off, save the recent-files
// and settings records, close the image windows, then stop the instruments. Only the first
// question can cancel the exit; a failed save is reported and the exit goes on.
bool MainForm::RunExitSequence() {
  if (!Messages::AskYesNo(kExitQuestion)) return false;
  // Asked only while the lamp is on; a Yes unchecks the button and runs the same switch-off as a
  // click.
  if (lampOn_ && Messages::AskYesNo(kLampQuestion, MessageKind::Warning)) {
    lampButton_->setChecked(false);
    LampClick(false);
  }
  // The records are written before any image window closes, so images still open do not enter the list.
  if (!recent_->Save(options_.programFolder)) {
    Messages::Error(QString(kRecordNotWritten)
                        .arg(QString::fromStdString((options_.programFolder / kRecentFilesFileName).string())));
  }
  // The lamp minutes counted during the session are written with these settings.
  if (!settings_->Save(options_.programFolder)) {
    Messages::Error(
        QString(kRecordNotWritten).arg(QString::fromStdString((options_.programFolder / kSettingsFileName).string())));
  }
  // Set before the images close, so that ImageWindowClosed adds none of them to the recent-files
  // list that was just saved.
  exiting_ = true;
  CloseImageWindowsForExit();
  StopInstruments();
  exitDone_ = true;
  return true;
}

void MainForm::CloseImageWindowsForExit() {
  // Containers first: they point at their members' images, and a member closing now must not take the others along.
  DestroyContainers(*this);
  // Twice: a window that would not close the first time is asked once more.
  for (int pass = 0; pass < 2; ++pass) {
    // Guarded copies: closing one window may take others with it.
    const QList<QPointer<ImageWindowBase>> windows = imageWindows_;
    for (const QPointer<ImageWindowBase>& window : windows) {
      if (window.isNull()) continue;
      ImageWindowBase* const raw = window.data();
      // Only windows that agreed to close are unregistered. One that refuses both passes stays in
      // the list and stays open.
      if (raw->CloseForExit()) UnregisterImageWindow(raw);
    }
  }
}

void MainForm::StopInstruments() {
  // The shutter synchroniser, then the motors, the filter wheel and the relay controller are stopped and released;
  // the windows showing them keep their own references until they close.
  shutterController_.reset();
  StopInstrumentObjects(*this);
}

}  // namespace orv::ui
