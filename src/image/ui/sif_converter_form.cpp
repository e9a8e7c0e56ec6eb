/*
 * Converts a Sif L*a*b* file to a TIFF on a worker thread while keeping the window responsive. The
 * browse buttons fill inputPath_ and outputPath_, and UpdateStartButton enables Start only when
 * both are set and nothing is running. StartClick launches StartSifLabToTif with a
 * SifConverterProgress. Its reports become queued signals handled by SetMaximum and Progress, and
 * a one-second timer drives TimerTick's estimate. The completion callback queues Finished onto
 * this window. Finished resets the controls and emits conversionEnded.
 */
#include "image/ui/sif_converter_form.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "common/time_left.h"
#include "image/sif_lab_to_tif.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::ui {

// The worker's reports, carried to the window's thread by queued signals.
class SifConverterProgress : public QObject, public SifLabProgress {
  Q_OBJECT

 public:
  // Called from the worker's thread: these only emit, and the queued connections in the window's
  // constructor deliver the values to SetMaximum and Progress on the window's thread.
  void OnMaximum(int count) override { emit maximum(count); }
  void OnLine(int index) override { emit line(index); }

 signals:
  void maximum(int lines);
  void line(int line);
};

namespace {

// The caller receives the edit and the "..." button through the reference parameters so it can
// keep one and connect the other; object names come from `name`, e.g. "input" gives inputGroup,
// inputEdit and inputBrowseButton.
QGroupBox* FileGroup(const QString& title, const QString& name, QLineEdit*& edit, QPushButton*& browse,
                     QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(name + "Group");
  auto* layout = new QHBoxLayout(group);
  edit = new QLineEdit(group);
  edit->setObjectName(name + "Edit");
  edit->setReadOnly(true);
  edit->setMinimumWidth(260);
  browse = new QPushButton("...", group);
  browse->setObjectName(name + "BrowseButton");
  browse->setFixedWidth(32);
  layout->addWidget(edit);
  layout->addWidget(browse);
  return group;
}

}  // namespace

// The flags give a stay-on-top window whose title bar offers only minimize and close.
TSifConverterForm::TSifConverterForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      progress_(std::make_unique<SifConverterProgress>()) {
  setObjectName("sifConverterForm");
  setWindowTitle(kTitle);

  auto* layout = new QVBoxLayout(this);
  QPushButton* inputBrowse = nullptr;
  QPushButton* outputBrowse = nullptr;
  layout->addWidget(FileGroup("Input File", "input", inputEdit_, inputBrowse, this));
  layout->addWidget(FileGroup("Output File", "output", outputEdit_, outputBrowse, this));

  auto* row = new QHBoxLayout;
  startButton_ = new QPushButton("Start Conversion", this);
  startButton_->setObjectName("startButton");
  timeLeftLabel_ = new QLabel(kTimeLeftText, this);
  timeLeftLabel_->setObjectName("timeLeftLabel");
  timeLeftLabel_->setMinimumWidth(230);
  timeLeftLabel_->hide();
  row->addWidget(startButton_);
  row->addWidget(timeLeftLabel_, 1);
  layout->addLayout(row);

  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("progressBar");
  // A 0..1 range at value 0 shows an empty bar until the worker reports its line count.
  progressBar_->setRange(0, 1);
  progressBar_->setValue(0);
  layout->addWidget(progressBar_);
  // A fixed border: the window keeps the size of its controls.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  timer_ = new QTimer(this);
  timer_->setObjectName("timeLeftTimer");
  timer_->setInterval(kTimerMs);

  connect(inputBrowse, &QPushButton::clicked, this, &TSifConverterForm::InputBrowseClick);
  connect(outputBrowse, &QPushButton::clicked, this, &TSifConverterForm::OutputBrowseClick);
  connect(startButton_, &QPushButton::clicked, this, &TSifConverterForm::StartClick);
  connect(timer_, &QTimer::timeout, this, &TSifConverterForm::TimerTick);
  // Queued, so these slots always run on the window's thread, whichever thread emits.
  connect(progress_.get(), &SifConverterProgress::maximum, this, &TSifConverterForm::SetMaximum,
          Qt::QueuedConnection);
  connect(progress_.get(), &SifConverterProgress::line, this, &TSifConverterForm::Progress, Qt::QueuedConnection);
  // Both paths start empty, so Start begins disabled.
  UpdateStartButton();

  // adjustSize first gives the window its final size, so the centring below uses the real rect.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TSifConverterForm::~TSifConverterForm() {
  // Stops the worker at its next line and waits for it; the reports it still sends go nowhere.
  disconnect(progress_.get(), nullptr, this, nullptr);
  // join blocks the window thread until the worker returns, so the worker never reports into a
  // progress_ that is being destroyed.
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void TSifConverterForm::UpdateStartButton() {
  // Start is enabled only when both paths are set and no conversion runs.
  startButton_->setEnabled(!running_ && !inputPath_.isEmpty() && !outputPath_.isEmpty());
}

void TSifConverterForm::InputBrowseClick() {
  FileDialogRequest request;
  request.filters = QStringList{kInputFilter};
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  // A cancelled dialog keeps the previous path and the edit's text.
  if (!chosen.accepted()) return;
  inputPath_ = chosen.files.front();
  // The edit shows only the file name; the full path is kept in inputPath_.
  inputEdit_->setText(QFileInfo(inputPath_).fileName());
  UpdateStartButton();
}

void TSifConverterForm::OutputBrowseClick() {
  FileDialogRequest request;
  request.filters = QStringList{kOutputFilter};
  request.defaultSuffix = "tif";
  // The dialog asks before an existing file is overwritten.
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  outputPath_ = chosen.files.front();
  outputEdit_->setText(QFileInfo(outputPath_).fileName());
  UpdateStartButton();
}

void TSifConverterForm::StartClick() {
  // The input must be an existing file when Start is clicked; otherwise the click does nothing,
  // with no message.
  if (running_ || !QFileInfo(inputPath_).isFile() || outputPath_.isEmpty()) return;
  if (worker_.joinable()) worker_.join();  // the previous one has ended: its result has arrived
  running_ = true;
  UpdateStartButton();
  timeLeftLabel_->setText(kTimeLeftText);
  timeLeftLabel_->show();
  setCursor(Qt::WaitCursor);
  // No progress shown until the worker reports its first line.
  progressBar_->reset();

  // The result arrives through a queued call on this window; a window already gone receives nothing.
  QPointer<TSifConverterForm> self(this);
  worker_ = StartSifLabToTif(inputPath_.toStdString(), outputPath_.toStdString(), *progress_,
                             [self](const SifLabToTifResult& result) {
                               // This runs on the worker's thread: `result` is copied into the
                               // queued lambda, and `self` is checked again when it runs, because
                               // the window can be destroyed after the call is queued.
                               QMetaObject::invokeMethod(
                                   self.data(), [self, result] {
                                     if (self) self->Finished(result);
                                   },
                                   Qt::QueuedConnection);
                             });
  // The clock starts after the launch; the first estimate comes one kTimerMs (1000 ms) later.
  started_.start();
  timer_->start();
}

void TSifConverterForm::SetMaximum(int lines) {
  progressBar_->setMaximum(lines);
}

void TSifConverterForm::Progress(int line) {
  // A report that arrives after Finished is dropped, so the bar stays at its minimum.
  if (!running_) return;
  progressBar_->setValue(line);
  // repaint paints the bar at once instead of waiting for a later update.
  progressBar_->repaint();
}

void TSifConverterForm::TimerTick() {
  const std::int64_t elapsed = ElapsedSeconds(started_.elapsed());
  // When SecondsLeft gives no estimate, the label keeps its last text.
  const auto left = SecondsLeft(elapsed, progressBar_->maximum(), progressBar_->value());
  if (!left) return;
  timeLeftLabel_->setText(QString(kTimeLeftText) + QString::fromStdString(FormatTimeLeft(*left)));
}

void TSifConverterForm::Finished(const SifLabToTifResult& result) {
  // The error box comes before the reset; conversionEnded is emitted last, so listeners already
  // see running() false.
  if (!result.ok) Messages::Error(QString::fromStdString(result.message));
  timer_->stop();
  running_ = false;
  UpdateStartButton();
  timeLeftLabel_->hide();
  unsetCursor();
  progressBar_->setValue(progressBar_->minimum());
  emit conversionEnded(result.ok);
}

void RegisterSifConverterWindow(MainForm& form) {
  // The main window calls this factory to create the window, parented to the main window.
  form.SetToolWindowFactory(ToolWindow::SifLabToTifLab,
                            [](MainForm& main) -> QWidget* { return new TSifConverterForm(&main); });
}

}  // namespace orv::ui

#include "sif_converter_form.moc"
