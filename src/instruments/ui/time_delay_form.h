// "Time delay configuration": edits the shutter synchroniser's parameter block, sends it and draws the timing
// diagram. The window works on the program's controller, which the main window creates at start on merrow
// systems; without one it shows the controller as not connected.
#pragma once

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QChart;
class QLineSeries;
class QValueAxis;

namespace orv {
class Dtc410Controller;
struct ShutPar;
}  // namespace orv

namespace orv::ui {

class MainForm;

class TTimeDelayForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Time delay configuration";
  static constexpr const char* kPlaceholder = "-----";
  static constexpr const char* kConnected = " connected; ";
  static constexpr const char* kNotConnected = " not connected";
  // The pause between the placeholders and the stored values.
  static constexpr int kShowDelayMs = 1000;

  // `controller` may be null; `programFolder` is where "ShutSync.ini" is written on closing.
  TTimeDelayForm(Dtc410Controller* controller, QString shutSyncFile, QWidget* parent = nullptr);

  // The status label's text: the last result code.
  QString statusCode() const;
  // True while the stored values are about to be shown; commands wait until then.
  bool showingStoredValues() const { return showPending_; }
  // The diagram's traces: 0 "Shutter", 1 "Camera IT", 2 "Trigger".
  const QLineSeries* trace(int k) const { return series_.at(static_cast<std::size_t>(k)); }

 public slots:
  void SetParametersClick();
  void BypassModeClick();
  void ReconnectClick();
  void GetClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Fields to block; false (nothing changed) when a field is not a whole number from 0 to 65535.
  bool ReadFields(ShutPar& par);
  void SendFromFields();
  void ShowStoredParameters();
  void FillFields();
  void Redraw();
  void SetBusy(bool busy);

  Dtc410Controller* controller_;
  QString shutSyncFile_;
  std::array<QLineEdit*, 7> fields_{};
  QCheckBox* bypass_ = nullptr;
  QLabel* status_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QComboBox* ports_ = nullptr;
  QPushButton* setButton_ = nullptr;
  QPushButton* reconnectButton_ = nullptr;
  QPushButton* getButton_ = nullptr;
  QChart* chart_ = nullptr;
  std::array<QLineSeries*, 3> series_{};
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  bool showPending_ = false;
};

// Gives the main window the factory of "Time delay configuration".
void RegisterTimeDelayWindow(MainForm& form);

}  // namespace orv::ui
