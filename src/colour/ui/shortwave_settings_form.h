// "V400i2 Correction Settings": the four short-wave correction settings. Stays on top, centred on the screen; one
// such window at a time, created on first use and freed when closed. Closing it in any way ("OK", the title bar,
// Escape) stores the settings from its controls.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;

namespace orv::ui {

class TShortWaveSettingsForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "V400i2 Correction Settings";
  static constexpr const char* kFirstWavelengthLabel = "First Wavelength";
  static constexpr const char* kCurveDegreeLabel = "Curve Degree";
  static constexpr const char* kSmoothText = "Smooth";
  static constexpr const char* kFullSpectrumText = "Full Spectrum";
  static constexpr const char* kOkText = "OK";

  static QStringList WavelengthEntries();  // "410" .. "460"
  static QStringList DegreeEntries();      // "1" .. "5"
  // The entry whose number is nearest to `value`; the first of equally near ones (0 for an empty list).
  static int NearestEntry(const QStringList& entries, double value);

  // Shows the settings window, creating it when none is open, and returns it.
  static TShortWaveSettingsForm* ShowSettings();
  // The open settings window, or nullptr.
  static TShortWaveSettingsForm* instance();

  ~TShortWaveSettingsForm() override;

 private:
  TShortWaveSettingsForm();
  void Store();

  QComboBox* first_ = nullptr;
  QComboBox* degree_ = nullptr;
  QCheckBox* smooth_ = nullptr;
  QCheckBox* full_ = nullptr;
};

}  // namespace orv::ui
