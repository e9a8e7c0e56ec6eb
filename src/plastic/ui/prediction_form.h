// The plastic analysis window ("Plastic Analysis "): on its first page the engine selector "Mode", the KQ and EV
// pages with their steps, the class grid and the memo; then the mask defaults page and the (inactive) multi-zone
// page; a status bar with the status of the last engine call. One for the whole program; its engine is the one
// Apply Model classifies with.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <span>

#include "plastic/engine_classifier.h"
#include "plastic/prediction_engine.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace orv {
class SpectralImage;
}

namespace orv::ui {

class MainForm;

class TPredictionForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Plastic Analysis ";

  // Loads the first EV engine and its automatic calibration, as the window's creation does.
  TPredictionForm(MainForm& main, const std::filesystem::path& programFolder, QWidget* parent = nullptr);
  ~TPredictionForm() override;

  // The window, if it exists.
  static TPredictionForm* Instance();

  // Engine selection (a click of "Mode"): Free, the item's library, its page, the automatic Init && Load.
  void SelectEngine(int item);
  void InitAndLoadClick(bool fromButton);
  void FreeClick();
  void GetParNumClick();
  void GetParNameClick();
  void SetElabDtFmtClick();
  // KQ: one prediction of the spectral line into column 2 of the class grid; EV: Get Probs.
  void PredictClick();
  void GetProbsClick();
  void GetAllClick();
  // A pixel clicked in an image window: with a ready engine, the image is prepared, its spectrum handed over and
  // predicted as the "Predict" button does. Nothing when the engine cannot take the image.
  void PredictPixel(const SpectralImage& image, std::span<const float> spectrum);
  // Asks for a "*.dat" file and leaves it at that.
  void LoadLineClick();
  void SetGlobalRatioMask();
  void SetGlobalThresholdMask();
  // The mask page's "Mode": shows the page of the mode and stores it.
  void SelectMaskMode(int mode);
  // The mask page's lists from the active image's wavelengths.
  void FillMaskLists(const std::vector<float>& wavelengths);

  PredictionEngine& engine() { return *engine_; }
  PixelClassifier* classifier();
  QString statusText() const;
  QTabWidget* tabs() const { return tabs_; }
  QTableWidget* classGrid() const { return grid_; }
  // The engine pages: 0 KQ, 1 EV.
  QStackedWidget* pages() const { return pages_; }
  // The mask page's pages: 0 ratio mode, 1 threshold mode.
  QStackedWidget* maskPages() const { return maskPages_; }
  QCheckBox* normalizeBox() const { return normalize_; }
  QPlainTextEdit* memo() const { return evMemo_; }

  // The class grid shows ten rows, more when the model has more classes.
  static constexpr int kGridRows = 10;

 protected:
  // The mask page lists the wavelengths of the active image window whenever the window is shown.
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* MakeEnginePage();
  QWidget* MakeKqPage();
  QWidget* MakeEvPage();
  QWidget* MakeMaskPage();
  QWidget* MakeMultiZonePage();
  void ShowStatus(std::int32_t status);
  // Shows why the engine refused an answer or a setting, when it says so.
  void ReportRefusal();
  // The enabling of the steps after Free and after a model has loaded.
  void EnableAfterFree();
  void EnableAfterKqLoad();
  void EnableAfterEvLoad();
  // Column 0 ("0", "1", ...) and column 1 (the names) for the engine's classes; the other cells are emptied.
  void FillGrid();
  // Column 2 and the row of the best class from the last prediction, as "Normalize" wants them.
  void ShowPrediction();
  void EnsureGridRows(int rows);
  std::optional<KqAxisFields> ReadAxisFields();

  MainForm& main_;
  std::unique_ptr<PredictionEngine> engine_;
  std::unique_ptr<EngineClassifier> classifier_;
  std::vector<float> maskWavelengths_;
  std::optional<EnginePrediction> shown_;  // the last prediction of the button, for the grid
  QTabWidget* tabs_ = nullptr;
  QButtonGroup* mode_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QLineEdit* first_ = nullptr;
  QLineEdit* last_ = nullptr;
  QLineEdit* step_ = nullptr;
  QCheckBox* autoSetting_ = nullptr;
  QCheckBox* normalize_ = nullptr;
  QPlainTextEdit* evMemo_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* kqInit_ = nullptr;
  QPushButton* evInit_ = nullptr;
  QPushButton* kqFree_ = nullptr;
  QPushButton* evFree_ = nullptr;
  QPushButton* parNum_ = nullptr;
  QPushButton* parName_ = nullptr;
  QPushButton* elab_ = nullptr;
  QPushButton* loadLine_ = nullptr;
  QPushButton* getAll_ = nullptr;
  QPushButton* getProbs_ = nullptr;
  QButtonGroup* maskMode_ = nullptr;
  QStackedWidget* maskPages_ = nullptr;
  QComboBox* maskA_ = nullptr;
  QComboBox* maskB_ = nullptr;
  QComboBox* maskT_ = nullptr;
  QLineEdit* maskRatio_ = nullptr;
  QLineEdit* maskThreshold_ = nullptr;
};

// Gives the main window the plastic analysis window for "&Tools" > "Plastic Analysis", and Apply Model its engine.
void RegisterPlasticAnalysisWindow(MainForm& form);

}  // namespace orv::ui
