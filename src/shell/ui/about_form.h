// The About window and the version text it shares with the splash window.
#pragma once

#include <QDialog>
#include <QString>

namespace orv::ui {

// The executable's file version as "major.minor.patch.build", " beta" for a pre-release build, then the
// product version: "1.0.0.0 (1.0)".
QString VersionText();

class AboutForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "About Orvalen";

  explicit AboutForm(QWidget* parent = nullptr);
};

}  // namespace orv::ui
