// The plastic analysis window ("Plastic Analysis "): the engine selector "Mode", the KQ and EV pages with their
// steps, the class grid, the status bar, the mask defaults page; one for the whole program. Its engine is the one
// Apply Model classifies with.
#pragma once

#include <QWidget>
#include <memory>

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
class QTableWidget;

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

  void SelectEngine(int item);
  void InitAndLoadClick(bool fromButton);
  void FreeClick();
  void GetParNumClick();
  void GetParNameClick();
  void SetElabDtFmtClick();
  void PredictClick();
  void GetProbsClick();
  void GetAllClick();
  void SetGlobalRatioMask();
  void SetGlobalThresholdMask();
  // The mask page's lists from the active image's wavelengths.
  void FillMaskLists(const std::vector<float>& wavelengths);

  PredictionEngine& engine() { return *engine_; }
  PixelClassifier* classifier();
  QString statusText() const;
  QTableWidget* classGrid() const { return grid_; }
  QStackedWidget* pages() const { return pages_; }

 protected:
  // The mask page lists the wavelengths of the active image window whenever the window is shown.
  void showEvent(QShowEvent* event) override;

 private:
  void ShowStatus(std::int32_t status);
  void UpdateButtons();
  void FillGrid();

  MainForm& main_;
  std::unique_ptr<PredictionEngine> engine_;
  std::unique_ptr<EngineClassifier> classifier_;
  std::vector<float> maskWavelengths_;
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
  std::vector<QPushButton*> loadedButtons_;
  QComboBox* maskA_ = nullptr;
  QComboBox* maskB_ = nullptr;
  QComboBox* maskT_ = nullptr;
  QLineEdit* maskRatio_ = nullptr;
  QLineEdit* maskThreshold_ = nullptr;
};

// Gives the main window the plastic analysis window for "&Tools" > "Plastic Analysis", and Apply Model its engine.
void RegisterPlasticAnalysisWindow(MainForm& form);

}  // namespace orv::ui
