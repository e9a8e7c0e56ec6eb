// "Main Setup" ("&Setup" > "&Main"): fills its controls from the settings record and the process values, greys what
// cannot be changed, acts at once on the observer, illuminant and region-file "..." buttons, and on "&OK" runs the
// core's confirmation (shell/main_setup), which checks everything before it stores anything.
#pragma once

#include <QDialog>

#include "shell/main_setup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace orv::ui {

class MainForm;

class TMainSetupForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Main Setup";
  static constexpr const char* kObserverFilter = "Standard colorimetric Observer (*.tv)";
  static constexpr const char* kIlluminantFilter = "Illuminant relative spectral power distribution (*.lpd)";
  static constexpr const char* kRoiFileFilter = "ROI Set File (*.roi)";
  static constexpr const char* kBusyText = "Wait for the image reconstruction to end before changing the colour tables.";

  explicit TMainSetupForm(MainForm& main);

  // The controls as the user sees them now.
  MainSetupControls controls() const;

  void OkClick();
  void ObserverClick();
  void IlluminantClick();
  void RoiFileClick();

 private:
  void Show(const MainSetupControls& c);
  void UpdateEnabled();
  void ShowMessages(const std::vector<SetupMessage>& messages);
  void ChooseTable(SetupTable which);

  MainForm& main_;
  MainSetupControls filled_;

  QComboBox* spectralRes_ = nullptr;
  QComboBox* smoothing_ = nullptr;
  QCheckBox* rotation_ = nullptr;
  QCheckBox* edgeIncluded_ = nullptr;
  QLineEdit* limit_ = nullptr;
  QLineEdit* secondLimit_ = nullptr;
  QCheckBox* autoRoi_ = nullptr;
  QLineEdit* roi_[4]{};   // left, top, right, bottom
  QLabel* roiLabel_[4]{};
  QCheckBox* autoRoiFile_ = nullptr;
  QLineEdit* roiFile_ = nullptr;
  QPushButton* roiFileButton_ = nullptr;
  QCheckBox* calcSpeed_ = nullptr;
  QRadioButton* noOverlap_ = nullptr;
  QRadioButton* squarePixel_ = nullptr;
  QLineEdit* sensorWidth_ = nullptr;
  QLineEdit* slitWidth_ = nullptr;
  QLineEdit* frameRate_ = nullptr;
  QLineEdit* shutter_ = nullptr;
  QLineEdit* resolution_ = nullptr;
  QComboBox* sizeSpeed_ = nullptr;
  QComboBox* acquisitionResolution_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLineEdit* temporaryFolder_ = nullptr;
  QCheckBox* acquisitionToDisk_ = nullptr;
  QLineEdit* startOffset_ = nullptr;
  QLineEdit* xAxis_ = nullptr;
  QLineEdit* framesBlack_ = nullptr;
  QLineEdit* framesWhite_ = nullptr;
  QCheckBox* moveWhite_ = nullptr;
  QLineEdit* virtualWhite_ = nullptr;
  QLineEdit* virtualBlack_ = nullptr;
  QLineEdit* observer_ = nullptr;
  QLineEdit* illuminant_ = nullptr;
  QCheckBox* stretch_ = nullptr;
  QCheckBox* rgbToDisk_ = nullptr;
  QComboBox* serialPort_ = nullptr;
  QLineEdit* min_ = nullptr;
  QLineEdit* max_ = nullptr;
  QCheckBox* showColour_ = nullptr;
  QCheckBox* show3d_ = nullptr;
};

// Gives the main window the factory of the setup window.
void RegisterMainSetupWindow(MainForm& main);

}  // namespace orv::ui
