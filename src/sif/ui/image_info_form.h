// The "Image Info" dialog: a copy of an image's header, with its name and comments editable. "&OK" hands the edited
// name (at most 10 characters) and comments (at most 100) back to the window that opened it; "&Cancel" changes nothing.
// Stays on top, 30 pixels right of and below its owner's top-left corner.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "sif/sif_header.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace orv::ui {

class TImageInfoForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Image Info";
  static constexpr const char* kLinesLabel = "Lines:";
  static constexpr const char* kColumnsLabel = "Columns:";
  static constexpr const char* kSizeLabel = "Size:";
  static constexpr const char* kOkText = "&OK";
  static constexpr const char* kCancelText = "&Cancel";
  static constexpr int kOffset = 30;

  // Receives the name and comments as the header stores them (one byte per character).
  using StoreFunction = std::function<void(const std::string& name, const std::string& comments)>;

  TImageInfoForm(QWidget* owner, const SifHeader& header, StoreFunction store);

  // The texts shown (for tests and the window).
  QString dateTimeText() const;
  QString linesText() const;
  QString columnsText() const;
  QString sizeText() const;

  // Header text to and from the dialog: the header holds single-byte characters.
  static QString FromHeaderText(const std::string& text);
  // The first `maxChars` characters, each stored as one byte ('?' for a character the header cannot hold).
  static std::string ToHeaderText(const QString& text, int maxChars);

 private:
  void OkClick();

  StoreFunction store_;
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* comments_ = nullptr;
  QLabel* dateTime_ = nullptr;
  QLabel* lines_ = nullptr;
  QLabel* columns_ = nullptr;
  QLabel* size_ = nullptr;
};

}  // namespace orv::ui
