// The main window: menus and instrument panels of the system type, the spectrum chart, the colour page, the two
// data grids and the status strip; the start-up sequence that loads settings, configuration and tables; the list
// of open image windows; the open commands; and the exit sequence that writes the settings and recent files.
//
// This header deliberately includes no core record headers: image windows include it together with the colour
// headers, so the process state is reached through accessors of forward-declared types.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "common/lab_triple.h"
#include "shell/ui/spectrum_chart.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplashScreen;
class QSplitter;
class QTimer;
class QToolButton;

namespace orv {
struct SettingsRecord;
struct RecentFiles;
struct RuntimeSettings;
struct SystemConfig;
class ColorimetryTables;
struct ColourSample;
class LabGrid;
class ReflectanceGrid;
class Dtc410Controller;
}  // namespace orv

namespace orv::ui {

class AboutForm;
class ColourPanel;
class ImageWindowBase;
class LabGridPanel;
class ReflectanceGridPanel;
class TPlasticCumResFrame;
struct ColourReadout;

struct MainFormOptions {
  // Where configuration, tables, bitmaps and the two records live.
  std::filesystem::path programFolder;
  // The start-up splash with its pause; scripted runs and tests go without.
  bool showSplash = true;
  int splashMilliseconds = 3000;
};

// Windows opened from the menu: created on first use by a factory the owning module registers, then kept and
// shown again.
enum class ToolWindow {
  MainSetup,        // "&Setup" > "&Main"
  TimeResolved,     // "&Setup" > "Time Resolved"
  LightPanel,       // "&Setup" > "Light Panel"
  FilterWheel,      // "&Setup" > "Filter Wheel"
  InkJetSetup,      // "&Setup" > "Ink-Jet Color Matching" (not shown in this edition)
  RoiManager,       // "&Tools" > "Roi Manager"
  SifLabToTifLab,   // "&Tools" > "Sif Lab -> Tif Lab"
  AutoShutterTime,  // "&Tools" > "Auto Shutter Time"
  PlasticAnalysis,  // "&Tools" > "Plastic Analysis"
  TifLabToTifCmyk,  // "&Tools" > "Tif Lab -> Tif CMYK" (not shown in this edition)
  ZoomImage,        // "&Tools" > "Zoom Image" (not shown in this edition)
  SifJoin,          // "&Tools" > "Sif Join" (not shown in this edition)
  XyProbe,          // "&Motor" > "XY Probe"
};

// The open dialog's filter index: what the selected names are taken for.
inline constexpr int kOpenFilterSif = 1;
inline constexpr int kOpenFilterContainer = 2;

// Start-up of the installation files the colour tables come from (see LoadColourTables).
struct ColourTablesOutcome {
  std::string observerPath;    // loaded observer file, empty when none
  std::string illuminantPath;  // loaded illuminant file, empty when none
  struct Message {
    bool error = false;  // an error box, else a warning
    std::string text;
  };
  std::vector<Message> messages;
};

class MainForm : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Orvalen Viewer";
  static constexpr const char* kExitQuestion = " Exit now from Orvalen? ";
  static constexpr const char* kLampQuestion =
      "Exiting without turning off the lamp could result in\nincorrect Life Time calculation. Turn off the lamp?";
  static constexpr const char* kLampResetQuestion = "Resetting lamp life time counter.  Are you sure?";
  static constexpr const char* kNotSpectralImage = " is not a Spectral Image file!";
  static constexpr const char* kViewerOnly = "Viewer only";

  explicit MainForm(MainFormOptions options, QWidget* parent = nullptr);
  ~MainForm() override;

  // False when start-up stopped (an installation file the program cannot run without is missing); the
  // message has been shown and the program ends.
  bool created() const { return created_; }

  // ----- Process state
  const std::filesystem::path& programFolder() const { return options_.programFolder; }
  SettingsRecord& settings() { return *settings_; }
  const SettingsRecord& settings() const { return *settings_; }
  RuntimeSettings& runtime() { return *runtime_; }
  const SystemConfig& systemConfig() const { return *config_; }
  RecentFiles& recentFiles() { return *recent_; }
  const RecentFiles& recentFiles() const { return *recent_; }
  // The process-wide colorimetric tables, loaded at start-up.
  const ColorimetryTables& colourTables();
  // Number of calibration patterns loaded at start-up (0: pattern calibration is not available).
  int patternCount() const { return patternCount_; }
  // The two palettes of the installation ("gray.hdr" and "color.hdr").
  const Palette& greyPalette() const { return greyPalette_; }
  const Palette& colourPalette() const { return colourPalette_; }

  // ----- Spectrum chart (shared with image windows)
  int currentPlot() const;  // 1 .. 5
  void SetCurrentPlot(int k);
  PlotMode plotMode() const;
  // Replaces the current plot with a spectrum.
  void PlotSpectrum(std::span<const double> wavelengths, std::span<const double> values);
  void PlotSpectrum(std::span<const float> wavelengths, std::span<const float> values);
  // Fits the wavelength axis to the plots; true when its range changed.
  bool FitWavelengthAxis();
  // In Multiple mode the next plot becomes current (5 wraps to 1); returns the current plot.
  int AdvancePlotSlot();
  SpectrumPanel* spectrumPanel() const { return spectrum_; }

  // ----- Colour page
  int colourMode() const;  // 0 "CIE L*a*b*", 1 "CIE 1931"
  LabTriple referenceLab() const { return reference_; }
  double DeltaEToReference(const LabTriple& lab) const;
  // Shows a sample in the colour fields (L*, a*, b*, x, y, Y, channel shares), its colour difference to the
  // reference, and adds it to the charts of the colour mode. Returns the colour difference.
  double ShowColourSample(const ColourSample& sample);
  double ShowColourSample(const ColourReadout& sample);
  // Draws the spectral locus of the current colour tables in the chromaticity chart; called again after the
  // illuminant or the observer changes.
  void RefreshChromaticityLocus();
  // Shows or hides the colour-value page ("Show color values").
  void SetColourValuesVisible(bool visible);
  ColourPanel* colourPanel() const { return colour_; }

  // ----- Grids
  // Whether samples with these wavelengths need a wavelength row in the reflectance grid first.
  bool WavelengthRowNeeded(std::span<const double> wavelengths) const;
  // A wavelength row from the current plot's wavelengths, or from the given ones.
  int AddWavelengthRow();
  int AddWavelengthRow(std::span<const double> wavelengths);
  // Adds the wavelength row when WavelengthRowNeeded; true when it did.
  bool AddWavelengthRowIfNeeded(std::span<const double> wavelengths);
  // A reflectance grid row: values already as text, or floats in fixed-point form (`decimals` decimals, at
  // most `precision` significant digits; point readouts use 7 and 3).
  int AddReflectanceRow(const QString& name, const QStringList& values);
  int AddReflectanceRow(const QString& name, std::span<const float> values, int precision = 7, int decimals = 3);
  // An L*a*b* grid row (regions add their standard deviations).
  int AddLabRow(const QString& name, const LabTriple& lab, const std::optional<LabTriple>& stdDev = std::nullopt);
  const LabGrid& labGrid() const;
  const ReflectanceGrid& reflectanceGrid() const;
  LabGridPanel* labGridPanel() const { return labGrid_; }
  ReflectanceGridPanel* reflectanceGridPanel() const { return reflectanceGrid_; }
  // The multi-zone cumulative results in the D2U panel (shown with it, on d2u systems).
  TPlasticCumResFrame* plasticCumResFrame() const { return plasticCumRes_; }

  // ----- Image windows
  // An image window registers itself when it is created; it becomes the current one.
  void RegisterImageWindow(ImageWindowBase* window);
  // Removes a window from the list; the last window left becomes current (none when the list is empty).
  void UnregisterImageWindow(ImageWindowBase* window);
  QList<ImageWindowBase*> imageWindows() const;
  ImageWindowBase* currentImageWindow() const;
  void SetCurrentImageWindow(ImageWindowBase* window);
  // An image window closed: its file goes to the top of the recent files and the Reopen entries follow.
  // Empty names (images without a file of their own) are not listed.
  void ImageWindowClosed(const QString& fileName);
  // True while the exit sequence closes the image windows: they then skip refreshing the main window.
  bool isExiting() const { return exiting_; }

  // ----- Opening
  // The open dialog's state: its selected names and its filter index (kOpenFilterSif or kOpenFilterContainer).
  QStringList& openDialogFiles() { return openFiles_; }
  int openFilterIndex() const { return openFilterIndex_; }
  void SetOpenFilterIndex(int index) { openFilterIndex_ = index; }
  // Opens the selected names as the filter index says. Every way of opening ends here (main_form_open.cpp).
  void OpenSelectedFiles();
  // Names from the command line: appended to the selected names and opened without the dialog, as SIF files.
  void OpenCommandLineFiles(const QStringList& files);
  QString reopenCaption(int k) const;  // k = 1 .. 4

  // ----- Status strip
  void SetStatusText(const QString& text);
  QString statusText() const;
  void SetProgressText(const QString& text);
  QProgressBar* progressBar() const { return progressBar_; }
  // The white calibration waits for a region; Ctrl+Del cancels it.
  bool whiteCalibrationPending() const { return whiteCalibrationPending_; }
  void SetWhiteCalibrationPending(bool pending) { whiteCalibrationPending_ = pending; }

  // ----- Tool windows
  using ToolWindowFactory = std::function<QWidget*(MainForm&)>;
  void SetToolWindowFactory(ToolWindow which, ToolWindowFactory factory);
  // Creates the window on first use, then shows and raises it; nullptr when no module provides it.
  QWidget* ShowToolWindow(ToolWindow which);
  AboutForm* aboutForm() const;

  // ----- Instruments
  // The shutter synchroniser's controller, created at start on merrow systems; nullptr otherwise.
  Dtc410Controller* shutterController() const { return shutterController_.get(); }
  // The main lamp's switch: the Y motor's digital output 0, given by the instruments; it returns the output
  // write's result (> 0 when switched). Without one the lamp cannot be switched.
  using LampSwitch = std::function<std::int32_t(bool on)>;
  void SetLampSwitch(LampSwitch lampSwitch) { lampSwitch_ = std::move(lampSwitch); }
  bool lampOn() const { return lampOn_; }
  // Homing switched the lamp off: the timer stops and the lamp counts as off.
  void LampSwitchedOff();

  // ----- Exit
  // Ends the program without the exit question and without writing the records (a screenshot run).
  void CloseWithoutSaving();

 public slots:
  void OpenMenuClick();
  void ReopenClick(int k);
  void QuitMenuClick();
  void ClearStatusClick();
  void AboutMenuClick();

 signals:
  // The exit sequence ran to its end; the event loop may stop.
  void exitFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Creation, in this order.
  void BuildMenus();
  void BuildCentre();
  void BuildStatusStrip();
  bool CheckPalettes();
  void RefreshReopenCaptions();
  void ShowSplash();
  void ApplySystemType();
  void LoadColourTables();
  ColourTablesOutcome LoadColourTableFiles(const std::string& observerFile, const std::string& illuminantFile);
  void PrepareGrids();
  void LoadPatternProfiles();
  void CreateProfiler();
  void StartInstruments();
  void SwitchToViewer();

  // Exit.
  bool RunExitSequence();
  void CloseImageWindowsForExit();
  void StopInstruments();

  void ShowDeltaEForRow(int gridRow);
  void OnReferenceChosen(const LabTriple& mean);
  void OnSetReferenceButton();
  void ClearColourCharts();
  QAction* AddAction(QMenu* menu, const QString& text, const QString& objectName, bool visible = true);
  QAction* AddToolAction(QMenu* menu, const QString& text, const QString& objectName, ToolWindow which,
                         bool visible = true);
  void WhiteCalibrationClick();
  void LampClick(bool down);
  void LampResetClick();
  void LampTimerTick();

  MainFormOptions options_;
  bool created_ = false;
  bool exiting_ = false;
  bool exitDone_ = false;
  bool closeWithoutSaving_ = false;
  bool lampOn_ = false;
  LampSwitch lampSwitch_;
  QTimer* lampTimer_ = nullptr;
  bool whiteCalibrationPending_ = false;
  int patternCount_ = 0;

  std::unique_ptr<SettingsRecord> settings_;
  std::unique_ptr<RuntimeSettings> runtime_;
  std::unique_ptr<SystemConfig> config_;
  std::unique_ptr<Dtc410Controller> shutterController_;
  std::unique_ptr<RecentFiles> recent_;
  LabTriple reference_;
  Palette greyPalette_{};
  Palette colourPalette_{};

  QStringList openFiles_;
  int openFilterIndex_ = kOpenFilterSif;
  QString openFolder_;

  QList<QPointer<ImageWindowBase>> imageWindows_;
  QPointer<ImageWindowBase> currentImage_;

  std::map<ToolWindow, ToolWindowFactory> toolFactories_;
  std::map<ToolWindow, QPointer<QWidget>> toolWindows_;
  QPointer<AboutForm> about_;
  QSplashScreen* splash_ = nullptr;

  // Menus and commands.
  QMenu* fileMenu_ = nullptr;
  QMenu* reopenMenu_ = nullptr;
  QMenu* setupMenu_ = nullptr;
  QMenu* toolsMenu_ = nullptr;
  QMenu* motorMenu_ = nullptr;
  QMenu* referencesMenu_ = nullptr;
  QMenu* acquisitionMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  std::array<QAction*, 4> reopen_{};
  QAction* startAction_ = nullptr;
  QAction* frameGrabberAction_ = nullptr;
  QAction* xAxisMeasurementAction_ = nullptr;
  QAction* timeResolvedAction_ = nullptr;
  QAction* lightPanelAction_ = nullptr;
  QAction* filterWheelAction_ = nullptr;
  QAction* sifLabToTifLabAction_ = nullptr;
  QAction* autoShutterTimeAction_ = nullptr;
  QAction* plasticAnalysisAction_ = nullptr;
  QAction* autoApplyModelAction_ = nullptr;
  QAction* motorSwitchOnHomeAction_ = nullptr;
  QAction* motorSwitchOnAction_ = nullptr;
  QAction* motorSwitchOffAction_ = nullptr;
  QAction* xyProbeAction_ = nullptr;

  // Top strip.
  QFrame* lampPanel_ = nullptr;
  QToolButton* lampButton_ = nullptr;
  QLabel* lampTime_ = nullptr;
  QToolButton* lampReset_ = nullptr;
  QToolButton* onOffButton_ = nullptr;
  QFrame* devicePanel_ = nullptr;
  QComboBox* deviceSelector_ = nullptr;
  QFrame* xAxisPanel_ = nullptr;
  QFrame* yAxisPanel_ = nullptr;
  QLabel* yAxisLabel_ = nullptr;
  QFrame* acquisitionPanel_ = nullptr;
  QFrame* d2uPanel_ = nullptr;
  TPlasticCumResFrame* plasticCumRes_ = nullptr;

  // Centre.
  QSplitter* chartSplitter_ = nullptr;
  QSplitter* gridSplitter_ = nullptr;
  QSplitter* mainSplitter_ = nullptr;
  bool initialSplit_ = false;
  SpectrumPanel* spectrum_ = nullptr;
  ColourPanel* colour_ = nullptr;
  LabGridPanel* labGrid_ = nullptr;
  ReflectanceGridPanel* reflectanceGrid_ = nullptr;

  // Status strip.
  QLabel* statusText_ = nullptr;
  QLabel* progressText_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
};

}  // namespace orv::ui
