/*
 * A single stay-on-top dialog for the process-wide short-wave correction settings. ShowSettings
 * creates and centres it on first use and otherwise just raises the existing one. The constructor
 * loads the current settings into two lists and two check boxes, choosing in each list the entry
 * nearest the stored value. Every way of closing passes through finished, which writes the choices
 * back with Store and schedules the dialog's deletion. The next ShowSettings then builds a fresh
 * dialog from the stored settings.
 */
#include "colour/ui/shortwave_settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "colour/shortwave_correction.h"
#include "common/number_format.h"

namespace orv::ui {
namespace {

// The QPointer becomes null once the dialog is deleted, so instance() then returns nullptr and
// ShowSettings creates a new dialog.
QPointer<TShortWaveSettingsForm> g_instance;

}  // namespace

QStringList TShortWaveSettingsForm::WavelengthEntries() { return {"410", "420", "430", "440", "450", "460"}; }
QStringList TShortWaveSettingsForm::DegreeEntries() { return {"1", "2", "3", "4", "5"}; }

// A linear scan. Unparsable entries are skipped, ties keep the earlier entry, and 0 is returned
// when nothing parses. For example, 445 nm is 5 away from both 440 and 450, so it picks 440 (index
// 3).
int TShortWaveSettingsForm::NearestEntry(const QStringList& entries, double value) {
  int best = 0;
  // Starting at infinity lets the first parsable entry always become the best so far.
  double bestDistance = INFINITY;
  for (int i = 0; i < entries.size(); ++i) {
    const auto number = ParseFloat(entries[i].toStdString());
    if (!number) continue;
    const double distance = std::fabs(*number - value);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

TShortWaveSettingsForm* TShortWaveSettingsForm::instance() { return g_instance.data(); }

TShortWaveSettingsForm* TShortWaveSettingsForm::ShowSettings() {
  if (!g_instance) {
    g_instance = new TShortWaveSettingsForm;
    g_instance->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      // adjustSize runs first so that the frame has its final size. Centring the frame, rather
      // than the client area, includes the title bar.
      QRect frame = g_instance->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      g_instance->move(frame.topLeft());
    }
  }
  g_instance->show();
  g_instance->raise();
  g_instance->activateWindow();
  return g_instance.data();
}

TShortWaveSettingsForm::TShortWaveSettingsForm() : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("shortWaveSettingsForm");
  setWindowTitle(kTitle);
  const ShortWaveSettings settings = CurrentShortWaveSettings();

  first_ = new QComboBox(this);
  first_->setObjectName("firstWavelengthBox");
  first_->addItems(WavelengthEntries());
  first_->setCurrentIndex(NearestEntry(WavelengthEntries(), settings.firstWavelength));
  degree_ = new QComboBox(this);
  degree_->setObjectName("curveDegreeBox");
  degree_->addItems(DegreeEntries());
  degree_->setCurrentIndex(NearestEntry(DegreeEntries(), settings.curveDegree));
  smooth_ = new QCheckBox(kSmoothText, this);
  smooth_->setObjectName("smoothBox");
  smooth_->setChecked(settings.smooth);
  full_ = new QCheckBox(kFullSpectrumText, this);
  full_->setObjectName("fullSpectrumBox");
  full_->setChecked(settings.fullSpectrum);
  // The full-spectrum box is only enabled while smoothing is on, following the smooth box. Its
  // checked state is kept while disabled, and Store writes that state regardless.
  full_->setEnabled(settings.smooth);
  connect(smooth_, &QCheckBox::toggled, full_, &QWidget::setEnabled);
  auto* ok = new QPushButton(kOkText, this);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* form = new QFormLayout;
  form->addRow(kFirstWavelengthLabel, first_);
  form->addRow(kCurveDegreeLabel, degree_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(smooth_);
  layout->addWidget(full_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);

  // Every way of closing ends in finished(): OK, Escape and the title bar's close button alike.
  connect(this, &QDialog::finished, this, [this] {
    // Store runs on OK, Escape and the close button alike, so there is no cancel path that
    // discards the edits.
    Store();
    // deleteLater rather than delete, because this runs inside a signal emitted by the dialog
    // itself.
    deleteLater();
  });
}

TShortWaveSettingsForm::~TShortWaveSettingsForm() = default;

void TShortWaveSettingsForm::Store() {
  // Starting from the current settings means that a list text which fails to parse keeps the old
  // value instead of resetting it.
  ShortWaveSettings settings = CurrentShortWaveSettings();
  if (const auto first = ParseFloat(first_->currentText().toStdString())) settings.firstWavelength = static_cast<float>(*first);
  if (const auto degree = ParseInt(degree_->currentText().toStdString())) settings.curveDegree = *degree;
  settings.smooth = smooth_->isChecked();
  settings.fullSpectrum = full_->isChecked();
  SetCurrentShortWaveSettings(settings);
}

}  // namespace orv::ui
