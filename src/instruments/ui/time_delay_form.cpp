/*
 * Builds the "Time delay configuration" window around the controller's ShutPar block: seven number
 * fields, each bound to a block member through kFields, a bypass check box, command buttons, a
 * status label with the last result code, and a three-trace timing chart. On creation the stored
 * block is sent, and the stored values appear after a pause in which commands are disabled and
 * ignored. Set and the bypass box read the fields into the controller's block and send it;
 * Reconnect reopens the link. Each change redraws the chart, and closing writes the block to the
 * sync file.
 */
#include "instruments/ui/time_delay_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

#include "instruments/dtc410.h"
#include "instruments/timing_diagram.h"
#include "instruments/ui/instrument_windows.h"
#include "shell/ui/main_form.h"

namespace orv::ui {
namespace {

// Binds one edit field to a ShutPar member through a pointer-to-member, so ReadFields and
// FillFields copy in both directions with one loop.
struct FieldSpec {
  const char* caption;
  const char* objectName;
  std::uint16_t ShutPar::*member;
};
// The order gives each field its grid row and its index in fields_; reading and filling both
// depend on it.
constexpr FieldSpec kFields[7] = {
    {"ShutterDelay", "shutterDelayEdit", &ShutPar::ShutDelay},
    {"ShutterRaise", "shutterRaiseEdit", &ShutPar::ShutRaiseDelay},
    {"ShutterTime", "shutterTimeEdit", &ShutPar::ShutTime},
    {"ShutterDown", "shutterDownEdit", &ShutPar::ShutDownDelay},
    {"AcquisitionDelay", "acquisitionDelayEdit", &ShutPar::acqDelay},
    {"AcquisitionTime", "acquisitionTimeEdit", &ShutPar::acqTime},
    {"Trigger Time", "triggerTimeEdit", &ShutPar::triggerTime},
};
// The fields that show the placeholder while the stored values are on their way.
constexpr int kPlaceholderFields[] = {0, 2, 4, 5};

// Indexed like the diagram's traces, k from 0 to 2.
const QColor kTraceColours[3] = {QColor(200, 30, 30), QColor(20, 90, 200), QColor(20, 140, 60)};

}  // namespace

TTimeDelayForm::TTimeDelayForm(Dtc410Controller* controller, QString shutSyncFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), controller_(controller),
      shutSyncFile_(std::move(shutSyncFile)) {
  setObjectName("timeDelayForm");
  setWindowTitle(kTitle);
  setAttribute(Qt::WA_DeleteOnClose);

  auto* fieldsBox = new QGroupBox(this);
  auto* grid = new QGridLayout(fieldsBox);
  for (int i = 0; i < 7; ++i) {
    auto* label = new QLabel(kFields[i].caption, fieldsBox);
    auto* edit = new QLineEdit("0", fieldsBox);
    edit->setObjectName(kFields[i].objectName);
    // The range matches the 16-bit members; ReadFields checks again, since the validator still
    // lets intermediate text such as an empty field stand.
    edit->setValidator(new QIntValidator(0, 65535, edit));
    edit->setMaximumWidth(90);
    label->setBuddy(edit);
    grid->addWidget(label, i, 0);
    grid->addWidget(edit, i, 1);
    fields_[static_cast<std::size_t>(i)] = edit;
  }
  bypass_ = new QCheckBox("Bypass mode", fieldsBox);
  bypass_->setObjectName("bypassModeCheck");
  grid->addWidget(bypass_, 7, 0, 1, 2);

  setButton_ = new QPushButton("SET PARAMETERS", this);
  setButton_->setObjectName("setParametersButton");
  reconnectButton_ = new QPushButton("Reconnect", this);
  reconnectButton_->setObjectName("reconnectButton");
  getButton_ = new QPushButton("Get", this);
  getButton_->setObjectName("getButton");
  status_ = new QLabel(this);
  status_->setObjectName("statusLabel");
  status_->setMinimumWidth(60);
  status_->setFrameShape(QFrame::Panel);
  status_->setFrameShadow(QFrame::Sunken);

  // Read but not used: the controller's link comes from its settings.
  ports_ = new QComboBox(this);
  ports_->setObjectName("portCombo");
  // Both %1 take i, giving "COM1-Ch1" up to "COM10-Ch10".
  for (int i = 1; i <= 10; ++i) ports_->addItem(QString("COM%1-Ch%1").arg(i));
  auto* linkBox = new QGroupBox("Link", this);
  linkBox->setObjectName("linkGroup");
  auto* linkLayout = new QHBoxLayout(linkBox);
  auto* rs232 = new QRadioButton("RS232", linkBox);
  auto* usb = new QRadioButton("USB", linkBox);
  usb->setChecked(true);
  linkLayout->addWidget(rs232);
  linkLayout->addWidget(usb);
  // Built but hidden, and nothing reads its choice.
  linkBox->setVisible(false);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(setButton_);
  buttons->addWidget(getButton_);
  buttons->addWidget(ports_);
  buttons->addWidget(reconnectButton_);
  buttons->addWidget(linkBox);
  buttons->addStretch(1);
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(new QLabel("Status", this));
  statusRow->addWidget(status_);
  buttons->addLayout(statusRow);

  chart_ = new QChart();
  chart_->setObjectName("timeDelayChart");
  chart_->setTitle(kTimingDiagramTitle);
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->legend()->setAlignment(Qt::AlignBottom);
  axisX_ = new QValueAxis(chart_);
  axisX_->setTitleText(kTimingDiagramAxis);
  axisY_ = new QValueAxis(chart_);
  // The Y range is set only here; Redraw rescales only X.
  axisY_->setRange(-0.1, 1.6);
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  // The default block serves only to name the traces; Redraw fills their points.
  const auto traces = TimingDiagram(ShutPar{});
  for (std::size_t k = 0; k < 3; ++k) {
    auto* s = new QLineSeries(chart_);
    s->setName(traces[k].name);
    s->setPen(QPen(kTraceColours[k], 2.0));
    chart_->addSeries(s);
    s->attachAxis(axisX_);
    s->attachAxis(axisY_);
    series_[k] = s;
  }
  auto* chartView = new QChartView(chart_, this);
  chartView->setObjectName("timeDelayChartView");
  chartView->setRenderHint(QPainter::Antialiasing);
  chartView->setMinimumSize(420, 280);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("timeDelayStatusBar");
  statusBar_->setSizeGripEnabled(false);

  auto* top = new QHBoxLayout;
  top->addWidget(fieldsBox);
  top->addLayout(buttons);
  top->addWidget(chartView, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top, 1);
  outer->addWidget(statusBar_);

  connect(setButton_, &QPushButton::clicked, this, &TTimeDelayForm::SetParametersClick);
  connect(bypass_, &QCheckBox::clicked, this, &TTimeDelayForm::BypassModeClick);
  connect(reconnectButton_, &QPushButton::clicked, this, &TTimeDelayForm::ReconnectClick);
  connect(getButton_, &QPushButton::clicked, this, &TTimeDelayForm::GetClick);

  // On creation: the block as stored goes out in the layout its bypass mode asks for.
  if (controller_ != nullptr) {
    status_->setText(QString::number(controller_->SendStoredLayout()));
    statusBar_->showMessage(controller_->open() ? kConnected + QString::fromStdString(controller_->Version())
                                                : QString(kNotConnected));
  } else {
    status_->setText(QString::number(kShutterNotReady));
    statusBar_->showMessage(kNotConnected);
  }
  // Redraw runs at once on the current block, and the delayed fill redraws again.
  ShowStoredParameters();
  Redraw();
}

QString TTimeDelayForm::statusCode() const { return status_->text(); }

// Covers every control that starts a command; the port box is not included.
void TTimeDelayForm::SetBusy(bool busy) {
  for (QWidget* w : std::initializer_list<QWidget*>{setButton_, reconnectButton_, getButton_, bypass_}) {
    w->setEnabled(!busy);
  }
}

// Works on a copy, so `par` changes only when all seven fields parse. The first bad field gets
// focus with its text selected. Example: "70000" parses but exceeds 65535 and fails, while " 12 "
// is trimmed and gives 12.
bool TTimeDelayForm::ReadFields(ShutPar& par) {
  ShutPar p = par;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    bool ok = false;
    const uint v = fields_[i]->text().trimmed().toUInt(&ok);
    if (!ok || v > 65535) {
      fields_[i]->setFocus();
      fields_[i]->selectAll();
      return false;
    }
    p.*(kFields[i].member) = static_cast<std::uint16_t>(v);
  }
  p.bpmode = bypass_->isChecked();
  par = p;
  return true;
}

// `par` is the controller's own block, so valid fields update it even if the send then fails;
// without a controller they go into a local block that is dropped. Invalid fields leave the block
// and the chart as they were and set kShutterNothingSent.
void TTimeDelayForm::SendFromFields() {
  if (showPending_) return;
  ShutPar fallback;
  ShutPar& par = controller_ != nullptr ? controller_->parameters() : fallback;
  if (!ReadFields(par)) {
    status_->setText(QString::number(kShutterNothingSent));
    return;
  }
  if (controller_ == nullptr) {
    status_->setText(QString::number(kShutterNotReady));
  } else {
    // While the send runs, the command controls are disabled and a wait cursor is shown; each
    // setOverrideCursor is paired with a restore.
    SetBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The bypass flag just read from the check box picks the sending layout.
    const int r = par.bpmode ? controller_->SendParameters() : controller_->SendParametersNormal();
    QApplication::restoreOverrideCursor();
    SetBusy(false);
    status_->setText(QString::number(r));
  }
  Redraw();
}

void TTimeDelayForm::SetParametersClick() { SendFromFields(); }
// Clicking the box sends at once, with its new state as the mode.
void TTimeDelayForm::BypassModeClick() { SendFromFields(); }

// With no controller no reconnection is tried and the not-ready code is shown; in every case the
// stored values are shown again after the usual pause.
void TTimeDelayForm::ReconnectClick() {
  if (showPending_) return;
  if (controller_ != nullptr) {
    SetBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    controller_->Reconnect();
    QApplication::restoreOverrideCursor();
    SetBusy(false);
  }
  const bool open = controller_ != nullptr && controller_->open();
  if (open) {
    statusBar_->showMessage(kConnected + QString::fromStdString(Dtc410Controller::Version()));
    status_->setText("0");
  } else {
    statusBar_->showMessage(kNotConnected);
    status_->setText(QString::number(kShutterNotReady));
  }
  ShowStoredParameters();
  Redraw();
}

void TTimeDelayForm::GetClick() {
  // Ten times the acquisition device's integration time; this edition has no acquisition device.
}

// Sets the pending flag and disables commands. The timer's context is `this`, so the delayed fill
// is dropped if the window is deleted first.
void TTimeDelayForm::ShowStoredParameters() {
  for (int i : kPlaceholderFields) fields_[static_cast<std::size_t>(i)]->setText(kPlaceholder);
  showPending_ = true;
  SetBusy(true);
  QTimer::singleShot(kShowDelayMs, this, [this] {
    showPending_ = false;
    SetBusy(false);
    FillFields();
    Redraw();
  });
}

void TTimeDelayForm::FillFields() {
  // Shows the controller's block, or a default block when there is none.
  const ShutPar par = controller_ != nullptr ? controller_->parameters() : ShutPar{};
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(QString::number(par.*(kFields[i].member)));
  bypass_->setChecked(par.bpmode);
}

// The X axis runs from 0 to 5% past the last point, and at least to 1.05. Example: a last point at
// x 200 gives 0 to 210 before applyNiceNumbers rounds the ends.
void TTimeDelayForm::Redraw() {
  const ShutPar par = controller_ != nullptr ? controller_->parameters() : ShutPar{};
  const auto traces = TimingDiagram(par);
  double end = 1;
  for (std::size_t k = 0; k < 3; ++k) {
    QList<QPointF> points;
    for (const auto& [x, y] : traces[k].points) {
      points.append(QPointF(x, y));
      end = std::max(end, x);
    }
    series_[k]->replace(points);
  }
  axisX_->setRange(0, end * 1.05);
  axisX_->applyNiceNumbers();
}

// The block is saved only when there is a controller. If the write fails the message is shown, but
// the close still goes ahead, and WA_DeleteOnClose deletes the form.
void TTimeDelayForm::closeEvent(QCloseEvent* event) {
  if (controller_ != nullptr && !SaveShutPar(shutSyncFile_.toStdString(), controller_->parameters())) {
    statusBar_->showMessage(QString("%1 could not be written").arg(shutSyncFile_));
  }
  event->accept();
}

// Each use of the factory builds a new form on the main window's controller, which may be null,
// with the sync file in the program folder, placed clear of the windows already shown.
void RegisterTimeDelayWindow(MainForm& form) {
  form.SetToolWindowFactory(ToolWindow::TimeResolved, [](MainForm& main) -> QWidget* {
    const QString file = QString::fromStdString((main.programFolder() / kShutSyncFileName).string());
    auto* w = new TTimeDelayForm(main.shutterController(), file, &main);
    PlaceClear(w, &main);
    return w;
  });
}

}  // namespace orv::ui
