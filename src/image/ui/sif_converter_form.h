// "Sif to Tif Converter": turns an L*a*b* spectral image file into an L*a*b* TIFF on a worker thread below
// normal priority, with a progress bar and an estimate of the time left. Opened from "&Tools" > "Sif Lab -> Tif
// Lab"; the main window makes it on first use and shows the same window again later.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <memory>
#include <thread>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv {
struct SifLabToTifResult;
}

namespace orv::ui {

class MainForm;
class SifConverterProgress;

class TSifConverterForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Sif to Tif Converter";
  static constexpr const char* kTimeLeftText = "Converting... Time left: ";
  static constexpr const char* kInputFilter = "Sif L*a*b* file (*.sif)";
  static constexpr const char* kOutputFilter = "Tif L*a*b* File (*.tif)";
  static constexpr int kTimerMs = 1000;

  explicit TSifConverterForm(QWidget* parent = nullptr);
  // A conversion still running is stopped (its output is not written) before the window goes.
  ~TSifConverterForm() override;

  bool running() const { return running_; }
  // The full paths last chosen in the two dialogs (the edits show the names only).
  const QString& inputPath() const { return inputPath_; }
  const QString& outputPath() const { return outputPath_; }

 signals:
  // The conversion has ended and the window is back in its resting state (`ok` false after an error box).
  void conversionEnded(bool ok);

 public slots:
  void InputBrowseClick();
  void OutputBrowseClick();
  void StartClick();
  void TimerTick();

 private:
  void UpdateStartButton();
  void SetMaximum(int lines);
  void Progress(int line);
  void Finished(const SifLabToTifResult& result);

  QLineEdit* inputEdit_ = nullptr;
  QLineEdit* outputEdit_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QLabel* timeLeftLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QTimer* timer_ = nullptr;

  QString inputPath_;
  QString outputPath_;
  bool running_ = false;
  QElapsedTimer started_;
  // The worker reports through `progress_`; the worker goes first when the window does.
  std::unique_ptr<SifConverterProgress> progress_;
  std::jthread worker_;
};

// Gives the main window the factory of this window ("Sif Lab -> Tif Lab").
void RegisterSifConverterWindow(MainForm& form);

}  // namespace orv::ui
