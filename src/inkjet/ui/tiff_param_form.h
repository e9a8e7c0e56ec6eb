// "Ink-Jet Color Matching - Setup": the colour table file, the pattern file of a table being built, the view of
// the table, and the seven conversion parameters with the options. Opened from "&Setup" > "Ink-Jet Color
// Matching"; made on first use and shown again later.
#pragma once

#include <QWidget>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv::ui {

class MainForm;
class TViewCMYKForm;

class TTiffParamForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Ink-Jet Color Matching - Setup";
  static constexpr const char* kTableFilter = "Color Table File (*.clm)";
  static constexpr const char* kPatternFilter = "Pattern File (*.tpm)";
  static constexpr const char* kThresholdHint =
      "Colors with L* > of this value will be set to C=0, M=0, Y=0, K=0";
  static constexpr const char* kDeHint =
      "Estimate that a color in the image is reproducible if at least a color wit DE < of this value is present in "
      "the test chart";

  explicit TTiffParamForm(MainForm& main);

  // The edits in the order kL, ka, kb, threshold, radius, beta, DE.
  enum Edit { kL, ka, kb, kThreshold, kRadius, kBeta, kDe, kEditCount };
  QLineEdit* edit(Edit which) const { return edits_[which]; }
  // The viewer of the table, once "View Map" made it.
  TViewCMYKForm* viewer() const { return viewer_; }

 public slots:
  void TableBrowseClick();
  void ViewMapClick();
  void OkClick();
  // Loads a table as the "..." of "Color Table File" does once a file is chosen.
  void LoadTable(const QString& path);
  void PatternBrowseClick();
  // Loads a profiling pattern as the "..." of "Pattern File" does once a file is chosen.
  void LoadPattern(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillEdits();
  void EditChanged(Edit which, const QString& text);
  void EditFinished(Edit which);
  QString StoredText(Edit which) const;
  void UpdateEnabling();

  MainForm& main_;
  std::array<QLineEdit*, kEditCount> edits_{};
  QLineEdit* tableEdit_ = nullptr;
  QLineEdit* patternEdit_ = nullptr;
  QCheckBox* interpolation_ = nullptr;
  QCheckBox* preview_ = nullptr;
  QCheckBox* reproducibility_ = nullptr;
  QCheckBox* gamut_ = nullptr;
  QGroupBox* parameters_ = nullptr;
  QGroupBox* reproducibilityGroup_ = nullptr;
  TViewCMYKForm* viewer_ = nullptr;
};

}  // namespace orv::ui
