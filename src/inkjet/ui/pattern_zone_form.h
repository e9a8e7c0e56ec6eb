// "Pattern Zone": the rows and columns of the part of the profiling pattern that is marked on the image.
#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace orv::ui {

class TPatternZoneForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Pattern Zone";
  explicit TPatternZoneForm(QWidget* parent = nullptr);

  // Shows the window; the first time, with a profiling pattern loaded, the edits start from the working
  // pattern's first patch and the loaded pattern's last patch, and that zone is applied.
  void Open();
  // "OK": the zone is checked against the loaded pattern; refused with "Parameter out of range" (the window stays
  // open), else applied to the working pattern and the window closes.
  void OkClick();

  QLineEdit* topRowEdit() const { return edits_[0]; }
  QLineEdit* leftColumnEdit() const { return edits_[1]; }
  QLineEdit* bottomRowEdit() const { return edits_[2]; }
  QLineEdit* rightColumnEdit() const { return edits_[3]; }

 private:
  QLineEdit* edits_[4] = {};
  bool opened_ = false;
};

}  // namespace orv::ui
