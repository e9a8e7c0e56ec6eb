/*
 * Builds a dialog that shows a SIF header's acquisition time, line and column counts and size as
 * read-only labels, with the name and comments editable. OK converts both texts back to the
 * header's 8-bit form, passes them to the store callback and closes. Cancel only closes. Because
 * the dialog deletes itself on close, either button ends its life. Header text is treated as
 * Latin-1 in both directions.
 */
#include "sif/ui/image_info_form.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "image/readout_text.h"
#include "shell/ui/window_placement.h"

namespace orv::ui {

namespace {

// The object name identifies the label for lookups. The colour goes into the label's own palette
// copy, so other widgets keep theirs.
QLabel* ValueLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  // The values stand out from their captions in blue.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(palette);
  return label;
}

// Returns empty text when the day count cannot be turned into a calendar time.
QString DateTimeText(double days) {
  const auto t = CalendarTimeFromDays(days);
  if (!t) return {};
  const QDateTime when(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute, t->second, t->millisecond));
  const QLocale system = QLocale::system();
  // The stored time has no time zone: the system's long time format without its zone name.
  QString timeFormat = system.timeFormat(QLocale::LongFormat);
  // Drops each run of t letters together with the whitespace before it, so h:mm:ss t becomes
  // h:mm:ss; trimmed then removes any space left at the ends.
  timeFormat.remove(QRegularExpression("\\s*t+"));
  return system.toString(when.date(), QLocale::ShortFormat) + " " + system.toString(when.time(), timeFormat.trimmed());
}

}  // namespace

// Latin-1 maps each byte to the character of the same code, so every byte value survives a round
// trip through ToHeaderText.
QString TImageInfoForm::FromHeaderText(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps the first maxChars UTF-16 units and maps each code below 256 to that byte and anything
// else to '?'. For example, é stays one byte, € becomes '?', and a character outside the basic
// plane becomes two '?'.
std::string TImageInfoForm::ToHeaderText(const QString& text, int maxChars) {
  std::string out;
  for (const QChar ch : text.left(maxChars)) {
    const char16_t u = ch.unicode();
    out.push_back(u < 256 ? static_cast<char>(u) : '?');
  }
  return out;
}

TImageInfoForm::TImageInfoForm(QWidget* owner, const SifHeader& header, StoreFunction store)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), store_(std::move(store)) {
  setObjectName("imageInfoForm");
  setWindowTitle(kTitle);
  // The dialog frees itself when closed, so no pointer to it may be used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);

  name_ = new QLineEdit(FromHeaderText(header.name()), this);
  name_->setObjectName("nameEdit");
  // The name field refuses typing beyond the header's limit. Comments have no such limit in the
  // editor and are cut in OkClick instead.
  name_->setMaxLength(static_cast<int>(SifHeader::kNameMaxChars));
  dateTime_ = ValueLabel(this, "dateTimeValue", DateTimeText(header.acquiredAt));
  lines_ = ValueLabel(this, "linesValue", QString::number(header.lines));
  columns_ = ValueLabel(this, "columnsValue", QString::number(header.samples));
  size_ = ValueLabel(this, "sizeValue", QString::fromStdString(ImageSizeText(header.widthMm, header.lengthMm)));
  comments_ = new QPlainTextEdit(FromHeaderText(header.comments()), this);
  comments_->setObjectName("commentsMemo");
  comments_->setFixedHeight(80);

  auto* form = new QFormLayout;
  // Added without a caption, so the name and date rows span the form.
  form->addRow(name_);
  form->addRow(dateTime_);
  form->addRow(kLinesLabel, lines_);
  form->addRow(kColumnsLabel, columns_);
  form->addRow(kSizeLabel, size_);

  auto* ok = new QPushButton(kOkText, this);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton(kCancelText, this);
  cancel->setObjectName("cancelButton");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(comments_);
  layout->addLayout(buttons);
  setMinimumWidth(320);

  connect(ok, &QPushButton::clicked, this, &TImageInfoForm::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);

  // Placed at an offset from the owner's frame only when there is an owner.
  if (owner != nullptr) PlaceFromOwnerFrame(*this, *owner, QPoint(kOffset, kOffset));
}

// Return the texts shown in the value labels, as built in the constructor.
QString TImageInfoForm::dateTimeText() const { return dateTime_->text(); }
QString TImageInfoForm::linesText() const { return lines_->text(); }
QString TImageInfoForm::columnsText() const { return columns_->text(); }
QString TImageInfoForm::sizeText() const { return size_->text(); }

void TImageInfoForm::OkClick() {
  // Without a store callback, OK only closes, like Cancel.
  if (store_) {
    store_(ToHeaderText(name_->text(), static_cast<int>(SifHeader::kNameMaxChars)),
           ToHeaderText(comments_->toPlainText(), static_cast<int>(SifHeader::kCommentsMaxChars)));
  }
  close();
}

}  // namespace orv::ui
