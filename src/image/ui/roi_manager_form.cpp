/*
 * A tool window that lists the regions of one image window, one row each with a show button, a
 * select box and a caption edit, and passes selection, copy, paste, delete, save and load to that
 * window's ImageRois. One instance is kept in a file-level pointer and handed out by the factory
 * registered with the main form. ShowImage binds the form to a window and connects that window's
 * changed signal to Rebuild, which recreates every row. ImageGone unbinds it when the window's
 * regions go. The window is held by QPointer, so a destroyed window reads as none.
 */
#include "image/ui/roi_manager_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/atomic_file.h"
#include "image/roi_set_file.h"
#include "image/ui/image_form.h"
#include "image/ui/image_roi.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {

namespace {

// The pointer clears itself when the form is destroyed, so Current() then returns null and the
// factory builds a new form.
QPointer<TRoiManagerForm> current;

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(name.toLocal8Bit().toStdString()); }

constexpr const char* kRoiFilter = ".roi (*.roi)";

QPushButton* Button(QWidget* parent, const char* text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

TRoiManagerForm::TRoiManagerForm(MainForm& main)
    : QWidget(&main, Qt::Tool | Qt::WindowStaysOnTopHint), main_(main) {
  setObjectName("roiManagerForm");
  setWindowTitle(kTitle);
  current = this;

  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QGridLayout;
  const std::pair<const char*, const char*> names[] = {
      {"Save", "roiSaveButton"},    {"Select All", "roiSelectAllButton"}, {"Select None", "roiSelectNoneButton"},
      {"Copy", "roiCopyButton"},    {"Paste", "roiPasteButton"},          {"Delete", "roiDeleteButton"},
      {"Load", "roiLoadButton"}};
  // Parallel to names: entry i of each belongs to button i, and the loop bound of 7 must match
  // both arrays.
  void (TRoiManagerForm::*const handlers[])() = {&TRoiManagerForm::SaveClick,  &TRoiManagerForm::SelectAllClick,
                                                 &TRoiManagerForm::SelectNoneClick, &TRoiManagerForm::CopyClick,
                                                 &TRoiManagerForm::PasteClick, &TRoiManagerForm::DeleteClick,
                                                 &TRoiManagerForm::LoadClick};
  for (int i = 0; i < 7; ++i) {
    QPushButton* b = Button(this, names[i].first, names[i].second);
    connect(b, &QPushButton::clicked, this, handlers[i]);
    // Two columns, row i / 2 and column i % 2. For example, Load (i = 6) goes in row 3, column 0.
    buttons->addWidget(b, i / 2, i % 2);
  }
  layout->addLayout(buttons);
  status_ = new QLabel(kSelectImage, this);
  status_->setObjectName("roiStatusLabel");
  status_->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(status_);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("roiList");
  // The list widget is sized by Rebuild rather than by the scroll area.
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setMinimumHeight(240);
  scroll_->setFixedWidth(kGroupWidth + 40);
  layout->addWidget(scroll_, 1);
  list_ = new QWidget;
  list_->setObjectName("roiListContents");
  scroll_->setWidget(list_);

  ShowImage(qobject_cast<TImageForm*>(main_.currentImageWindow()));
}

TRoiManagerForm::~TRoiManagerForm() = default;

TRoiManagerForm* TRoiManagerForm::Current() { return current.data(); }

void TRoiManagerForm::showEvent(QShowEvent* event) {
  // Placed only on the first show: sized first so frameGeometry has its final width, then moved
  // kRightMargin from the screen's right edge and 120 pixels below its top. If there is no screen,
  // a 1280 × 1024 area is used.
  if (!placed_) {
    placed_ = true;
    adjustSize();
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1280, 1024);
    move(area.right() + 1 - kRightMargin - frameGeometry().width(), area.top() + 120);
  }
  // Opening it shows the current image's regions.
  if (image_.isNull()) ShowImage(qobject_cast<TImageForm*>(main_.currentImageWindow()));
  QWidget::showEvent(event);
}

ImageRois* TRoiManagerForm::rois() const { return image_.isNull() ? nullptr : image_->rois(); }

void TRoiManagerForm::ShowImage(TImageForm* window) {
  // Drops the previous window's connection, so its changes no longer rebuild this list.
  disconnect(changed_);
  image_ = window;
  if (ImageRois* r = rois()) changed_ = connect(r, &ImageRois::changed, this, &TRoiManagerForm::Rebuild);
  Rebuild();
}

void TRoiManagerForm::ImageGone(const ImageRois* gone) {
  // Unbinds when the departing regions are the ones shown, or when nothing usable is bound; a
  // different window closing leaves the list as it is.
  if (image_.isNull() || rois() == gone || rois() == nullptr) {
    disconnect(changed_);
    image_ = nullptr;
    Rebuild();
  }
}

QString TRoiManagerForm::statusText() const { return status_->text(); }
TImageForm* TRoiManagerForm::image() const { return image_.data(); }

void TRoiManagerForm::Rebuild() {
  for (QObject* child : list_->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) {
      w->hide();
      // Rows are hidden now but deleted later, because Rebuild can run from a signal sent by a
      // row's own widget (toggling a show button calls SetRegionVisible, which changes the list),
      // and deleting the sender immediately would destroy it inside its own signal.
      w->deleteLater();
    }
  }
  ImageRois* r = rois();
  const SpectralImage* image = image_.isNull() ? nullptr : image_->image();
  status_->setText(r != nullptr && image != nullptr ? ToQt(image->header().name()) : QString(kSelectImage));
  int k = 0;
  if (r != nullptr) {
    for (const Roi& roi : r->list().rois()) {
      const int number = roi.number;
      // Region numbers are shown 1-based: number 0 appears as "ROI 1".
      auto* group = new QGroupBox(QString("ROI %1").arg(number + 1), list_);
      group->setObjectName(QString("roiGroup%1").arg(number + 1));
      // Rows are placed by their position k, not by region number, so gaps in the numbering leave
      // no gaps in the list.
      group->setGeometry(0, kGroupTop + kGroupHeight * k, kGroupWidth, kGroupHeight);
      auto* row = new QHBoxLayout(group);
      row->setContentsMargins(4, 2, 4, 2);
      auto* show = new QToolButton(group);
      show->setObjectName("roiShowButton");
      show->setCheckable(true);
      show->setChecked(roi.visible);
      // A filled eye while shown, an empty ring while hidden.
      auto glyph = [show](bool on) { show->setText(QString::fromUtf8(on ? "\u25C9" : "\u25CB")); };
      glyph(roi.visible);
      connect(show, &QToolButton::toggled, show, glyph);
      show->setToolTip(kShowHint);
      auto* select = new QCheckBox(group);
      select->setObjectName("roiSelectBox");
      select->setChecked(roi.selected);
      select->setToolTip(kSelectHint);
      auto* caption = new QLineEdit(ToQt(roi.caption), group);
      caption->setObjectName("roiCaptionEdit");
      row->addWidget(show);
      row->addWidget(select);
      row->addWidget(caption, 1);
      connect(show, &QToolButton::toggled, this, [r, number](bool on) { r->SetRegionVisible(number, on); });
      connect(select, &QCheckBox::toggled, this, [r, number](bool on) { r->SetSelected(number, on); });
      // textEdited fires only on typing, so filling in the caption above does not call SetCaption.
      connect(caption, &QLineEdit::textEdited, this,
              [r, number](const QString& text) { r->SetCaption(number, text); });
      group->show();
      ++k;
    }
  }
  // At least one row high, so an empty list still has a size.
  list_->resize(kGroupWidth, kGroupTop + kGroupHeight * std::max(1, k));
}

// Reads the selected flags from the region list, not from the boxes; the boxes write those flags
// through SetSelected.
std::vector<int> TRoiManagerForm::Checked() const {
  std::vector<int> numbers;
  if (ImageRois* r = rois()) {
    for (const Roi& roi : r->list().rois())
      if (roi.selected) numbers.push_back(roi.number);
  }
  return numbers;
}

void TRoiManagerForm::SelectAllClick() {
  if (ImageRois* r = rois()) r->SetAllSelected(true);
  // Rebuilt afterwards so the boxes show the new selection.
  Rebuild();
}

void TRoiManagerForm::SelectNoneClick() {
  if (ImageRois* r = rois()) r->SetAllSelected(false);
  Rebuild();
}

void TRoiManagerForm::DeleteClick() {
  ImageRois* r = rois();
  if (r == nullptr) return;
  r->Remove(Checked());
  // Redraws the outlines so the deleted regions disappear from the picture.
  if (!image_.isNull()) image_->RefreshOverlays();
}

void TRoiManagerForm::CopyClick() {
  ImageRois* r = rois();
  if (r == nullptr) return;
  // Only the selected regions are copied; with none selected, the text is that of an empty list.
  QApplication::clipboard()->setText(ToQt(r->ClipboardText(Checked())));
}

void TRoiManagerForm::PasteClick() {
  ImageRois* r = rois();
  if (r == nullptr) return;
  // Goes through the same path as Ctrl+T, so only a region set on the clipboard is taken.
  r->PasteShortcut();
}

void TRoiManagerForm::SaveClick() {
  ImageRois* r = rois();
  // With no regions the file dialog is not shown.
  if (r == nullptr || r->list().rois().empty()) return;
  FileDialogRequest request;
  request.filters = {kRoiFilter};
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  const std::filesystem::path path = RoiSetSaveName(LocalPath(chosen.files.front()));
  const std::vector<int> numbers = Checked();
  std::vector<const Roi*> rois;
  for (const Roi& roi : r->list().rois())
    if (std::find(numbers.begin(), numbers.end(), roi.number) != numbers.end()) rois.push_back(&roi);
  const std::string text = RoiSetText(rois, true);
  // A failed write shows the target path in an error box.
  if (!WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
    Messages::Error("Cannot write file " + QString::fromLocal8Bit(path.string().c_str()));
  }
}

void TRoiManagerForm::LoadClick() {
  ImageRois* r = rois();
  if (r == nullptr) return;
  FileDialogRequest request;
  request.filters = {kRoiFilter};
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  if (!chosen.accepted()) return;
  std::string why;
  const std::optional<std::string> text = ReadRoiSetFile(LocalPath(chosen.files.front()), why);
  if (!text) {
    // A file that cannot be read shows its reason under the region-file caption, and nothing is
    // added.
    Messages::Error(ToQt(why), ToQt(kRoiFileErrorCaption));
    return;
  }
  // AddSet reports its own parse errors and evaluates each region it adds.
  r->AddSet(*text);
}

void RegisterRoiManagerWindow(MainForm& form) {
  form.SetToolWindowFactory(ToolWindow::RoiManager, [](MainForm& main) -> QWidget* {
    // The open form is reused, so at most one manager exists through this factory.
    if (TRoiManagerForm* open = TRoiManagerForm::Current()) return open;
    return new TRoiManagerForm(main);
  });
}

}  // namespace orv::ui
