/*
 * Implements the "Acquisition Join" tool window. On the first tab, open image windows are picked
 * into a join list. On the second tab, each entry gets a top-left origin, and the entries are
 * handed to TSifContainerList as one container, whose unions appear in a tree and can be written
 * to a header file. join_ and origins_ are parallel lists that every add, remove and prune changes
 * at the same index. Rebuild resynchronises everything with the main window and runs on show,
 * activation, container changes, window destruction and before most commands. Picking an origin is
 * a handshake: the toggle sets waiting_, then that window's readout calls TakeTopLeftPoint.
 */
#include "sif/ui/join_form.h"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "common/number_format.h"
#include "image/readout_text.h"
#include "image/ui/image_container.h"
#include "image/ui/image_form.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {
namespace {

// A QPointer, so it turns null once the form is deleted on close; Current() then returns nullptr
// and the factory builds a new form.
QPointer<TSifJoinForm> g_current;

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Millimetres(float mm) { return ToQt(FormatFixed(mm, 7, 2)); }

QListWidget* NamedList(const char* name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setMinimumSize(220, 160);
  return list;
}

QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

// The label is parented to the widget's parent so it lives on the same page; the returned layout
// stays unparented until the caller adds it.
QVBoxLayout* Titled(const QString& title, QWidget* widget) {
  auto* column = new QVBoxLayout;
  column->addWidget(new QLabel(title, widget->parentWidget()));
  column->addWidget(widget);
  return column;
}

}  // namespace

TSifJoinForm::TSifJoinForm(MainForm& main)
    : QWidget(&main, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      main_(main) {
  setObjectName("sifJoinForm");
  setWindowTitle(kTitle);
  // Closing deletes the form, which clears g_current.
  setAttribute(Qt::WA_DeleteOnClose);
  g_current = this;

  auto* layout = new QVBoxLayout(this);
  // The window takes its size from the layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("joinPages");
  layout->addWidget(pages_);

  // "Select Images"
  auto* select = new QWidget(pages_);
  select->setObjectName("selectImagesPage");
  images_ = NamedList("imagesList", select);
  joinSelect_ = NamedList("joinListSelect", select);
  auto* selectRow = new QHBoxLayout;
  selectRow->addLayout(Titled(kImagesLabel, images_));
  selectRow->addLayout(Titled(kJoinListLabel, joinSelect_));
  auto* selectButtons = new QHBoxLayout;
  QPushButton* add = NamedButton("Add", "addButton", select);
  QPushButton* remove = NamedButton("Remove", "removeButton", select);
  QPushButton* next = NamedButton("Next", "nextButton", select);
  selectButtons->addWidget(add);
  selectButtons->addWidget(remove);
  selectButtons->addStretch(1);
  selectButtons->addWidget(next);
  auto* selectLayout = new QVBoxLayout(select);
  selectLayout->addLayout(selectRow);
  selectLayout->addLayout(selectButtons);
  pages_->addTab(select, kSelectPage);

  // "Set Offset"
  auto* offset = new QWidget(pages_);
  offset->setObjectName("setOffsetPage");
  joinOffset_ = NamedList("joinListOffset", offset);
  setTopLeft_ = new QToolButton(offset);
  setTopLeft_->setObjectName("setTopLeftButton");
  setTopLeft_->setText(kSetTopLeftText);
  setTopLeft_->setToolTip(kSetTopLeftHint);
  setTopLeft_->setCheckable(true);
  auto* panel = new QGroupBox(offset);
  panel->setObjectName("entryPanel");
  auto* panelLayout = new QGridLayout(panel);
  imageSize_ = new QLabel(kNoValue, panel);
  imageSize_->setObjectName("imageSizeValue");
  topLeft_ = new QLabel(kNoValue, panel);
  topLeft_->setObjectName("topLeftValue");
  panelLayout->addWidget(new QLabel(kImageSizeLabel, panel), 0, 0, Qt::AlignTop);
  panelLayout->addWidget(imageSize_, 0, 1);
  panelLayout->addWidget(new QLabel(kTopLeftLabel, panel), 1, 0, Qt::AlignTop);
  panelLayout->addWidget(topLeft_, 1, 1);
  panelLayout->setColumnMinimumWidth(1, 160);
  QPushButton* join = NamedButton("Join", "joinButton", offset);
  QPushButton* save = NamedButton("Save union", "saveUnionButton", offset);
  tree_ = new QTreeWidget(offset);
  tree_->setObjectName("unionTree");
  tree_->setHeaderHidden(true);
  tree_->setMinimumSize(220, 160);

  auto* left = Titled(kJoinListLabel, joinOffset_);
  auto* middle = new QVBoxLayout;
  middle->addWidget(setTopLeft_);
  middle->addWidget(panel);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(join);
  buttons->addWidget(save);
  middle->addLayout(buttons);
  middle->addStretch(1);
  auto* offsetLayout = new QHBoxLayout(offset);
  offsetLayout->addLayout(left);
  offsetLayout->addLayout(middle);
  offsetLayout->addLayout(Titled(kTreeLabel, tree_));
  pages_->addTab(offset, kOffsetPage);

  connect(add, &QPushButton::clicked, this, &TSifJoinForm::AddClick);
  connect(remove, &QPushButton::clicked, this, &TSifJoinForm::RemoveClick);
  connect(next, &QPushButton::clicked, this, &TSifJoinForm::NextClick);
  connect(setTopLeft_, &QToolButton::toggled, this, &TSifJoinForm::SetTopLeftClick);
  connect(join, &QPushButton::clicked, this, &TSifJoinForm::JoinClick);
  connect(save, &QPushButton::clicked, this, &TSifJoinForm::SaveUnionClick);
  // A new current row goes through EntryChosen, which cancels any pending top-left pick before
  // showing that entry.
  connect(joinOffset_, &QListWidget::currentRowChanged, this, &TSifJoinForm::EntryChosen);
  // The tree follows joins and writes made through the container list, whoever makes them.
  connect(&TSifContainerList::Of(main_), &TSifContainerList::changed, this, &TSifJoinForm::Rebuild);

  // Fills the lists before the first show.
  Rebuild();
}

TSifJoinForm::~TSifJoinForm() = default;

TSifJoinForm* TSifJoinForm::Current() { return g_current.data(); }

// Returns false unless the open form waits for exactly this window. Example: waiting for window W
// at row 1, a click at (120, 45) sets origins_[1] to (120, 45) and releases the toggle; if row 1
// is current, the label reads "X: 120 - Y: 45".
bool TSifJoinForm::TakeTopLeftPoint(TImageForm& window, int s, int l) {
  TSifJoinForm* form = Current();
  if (form == nullptr || form->waiting_.data() != &window) return false;
  form->waiting_.clear();
  for (qsizetype i = 0; i < form->join_.size(); ++i)
    if (form->join_[i].data() == &window) form->origins_[i] = QPoint(s, l);
  {
    // Blocked so that unchecking does not emit toggled back into SetTopLeftClick.
    const QSignalBlocker block(form->setTopLeft_);
    form->setTopLeft_->setChecked(false);
  }
  const int row = form->joinOffset_->currentRow();
  if (row >= 0 && row < form->join_.size() && form->join_[row].data() == &window) form->ShowEntry(row);
  return true;
}

// Returns the text between the first '[' and the last ']'; "Image Reconstruction [scan.sif]" gives
// "scan.sif". A title without brackets, or with ']' before '[', is returned whole.
QString TSifJoinForm::ListText(const TImageForm& window) {
  const QString title = window.windowTitle();
  const qsizetype open = title.indexOf('[');
  const qsizetype close = title.lastIndexOf(']');
  if (open < 0 || close <= open) return title;
  return title.mid(open + 1, close - open - 1);
}

TImageForm* TSifJoinForm::waitingForTopLeft() const { return waiting_.data(); }

QList<TImageForm*> TSifJoinForm::joinList() const {
  QList<TImageForm*> list;
  for (const QPointer<TImageForm>& w : join_) list.append(w.data());
  return list;
}

void TSifJoinForm::Rebuild() {
  // Drops nested calls: clearing and refilling the widgets, and the queued destroyed connections,
  // can call back into Rebuild while it runs.
  if (rebuilding_) return;
  rebuilding_ = true;
  // Entries whose window has closed go; the others keep their order.
  for (qsizetype i = join_.size() - 1; i >= 0; --i) {
    if (join_[i].isNull() || join_[i]->released()) {
      join_.removeAt(i);
      origins_.removeAt(i);
    }
  }
  // A pending pick whose window was pruned is cancelled.
  if (!waiting_.isNull() && !join_.contains(waiting_)) ClearTopLeft();

  // Selections are kept by row index and restored only while in range, so after a window closes
  // the same row may point at a different image.
  const int imagesRow = images_->currentRow();
  shownImages_.clear();
  images_->clear();
  for (ImageWindowBase* base : main_.imageWindows()) {
    auto* w = qobject_cast<TImageForm*>(base);
    if (w == nullptr || w->released()) continue;
    shownImages_.append(w);
    images_->addItem(ListText(*w));
    // The join list follows a window that closes: once it has gone (while it is being destroyed neither it nor,
    // at the end of the program, the main window can be asked anything).
    connect(w, &QObject::destroyed, this, &TSifJoinForm::Rebuild,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
  }
  if (imagesRow >= 0 && imagesRow < images_->count()) images_->setCurrentRow(imagesRow);

  const int selectRow = joinSelect_->currentRow();
  const int offsetRow = joinOffset_->currentRow();
  joinSelect_->clear();
  {
    // Blocked so that clearing and restoring the row do not reach EntryChosen, which would cancel
    // a pending top-left pick.
    const QSignalBlocker block(joinOffset_);
    joinOffset_->clear();
    for (const QPointer<TImageForm>& w : join_) {
      joinSelect_->addItem(ListText(*w));
      joinOffset_->addItem(ListText(*w));
    }
    if (selectRow >= 0 && selectRow < joinSelect_->count()) joinSelect_->setCurrentRow(selectRow);
    if (offsetRow >= 0 && offsetRow < joinOffset_->count()) joinOffset_->setCurrentRow(offsetRow);
  }
  // Called directly because currentRowChanged was blocked above.
  if (joinOffset_->currentRow() >= 0) {
    ShowEntry(joinOffset_->currentRow());
  } else {
    imageSize_->setText(kNoValue);
    topLeft_->setText(kNoValue);
  }

  // The chosen union stays chosen while the list of unions keeps its length (a save that failed, a rename).
  int chosenRoot = -1, chosenChild = -1;
  if (QTreeWidgetItem* item = tree_->currentItem(); item != nullptr && item->isSelected()) {
    QTreeWidgetItem* parent = item->parent();
    chosenRoot = tree_->indexOfTopLevelItem(parent != nullptr ? parent : item);
    chosenChild = parent != nullptr ? parent->indexOfChild(item) : -1;
  }
  const int rootsBefore = tree_->topLevelItemCount();
  tree_->clear();
  const TSifContainerList& containers = TSifContainerList::Of(main_);
  for (int k = 0; k < containers.count(); ++k) {
    auto* root = new QTreeWidgetItem(tree_);
    root->setText(0, QString::number(k + 1) + ") " + ToQt(containers.container(k).name()));
    // Roots and children both carry the container index k, so SaveUnionClick works whichever kind
    // of item is chosen.
    root->setData(0, Qt::UserRole, k);
    for (TImageForm* w : containers.members(k)) {
      // Members without an image are skipped, so child positions need not match positions in
      // members(k).
      if (w == nullptr || w->image() == nullptr) continue;
      auto* child = new QTreeWidgetItem(root);
      // The file the member was saved as, else the name its header holds.
      child->setText(0, w->saved() ? ToQt(FileNameOnly(w->fileName().toStdString()))
                                   : ToQt(w->image()->header().name()));
      child->setData(0, Qt::UserRole, k);
    }
    root->setExpanded(true);
  }
  // Example: child 1 of root 2 chosen, a save fails and there are still 3 roots, so that child is
  // chosen again; if root 2 has fewer children now, the root itself is chosen. If a join added a
  // root, nothing is chosen.
  if (chosenRoot >= 0 && rootsBefore == tree_->topLevelItemCount()) {
    QTreeWidgetItem* root = tree_->topLevelItem(chosenRoot);
    QTreeWidgetItem* item = chosenChild >= 0 && chosenChild < root->childCount() ? root->child(chosenChild) : root;
    tree_->setCurrentItem(item);
  }
  rebuilding_ = false;
}

void TSifJoinForm::showEvent(QShowEvent* event) {
  Rebuild();
  // Only a show the program asked for recentres the window on the primary screen; a show from the
  // window system, such as restoring it, keeps its place.
  if (!event->spontaneous()) {
    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}

void TSifJoinForm::changeEvent(QEvent* event) {
  // Images opened or closed while the dialog was in the background show up when it comes back.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Rebuild();
  QWidget::changeEvent(event);
}

void TSifJoinForm::AddClick() {
  // Rebuilt first so that shownImages_ matches the rows of images_ and closed windows are gone.
  Rebuild();
  const QList<QListWidgetItem*> selected = images_->selectedItems();
  if (selected.isEmpty()) return;
  const int row = images_->row(selected.front());
  if (row < 0 || row >= shownImages_.size() || shownImages_[row].isNull()) return;
  TImageForm* window = shownImages_[row].data();
  if (join_.contains(window)) {
    Messages::Error(kAlreadyInListText);
    return;
  }
  // A window already in a container cannot join another.
  if (LinkedToContainer(*window)) {
    Messages::Error(kAlreadyJoinedText);
    return;
  }
  join_.append(window);
  // Each new entry starts at origin (0, 0) until a point is picked.
  origins_.append(QPoint(0, 0));
  Rebuild();
}

void TSifJoinForm::RemoveClick() {
  const int row = joinSelect_->currentRow();
  // Needs a selected item, not just a current row.
  if (row < 0 || row >= join_.size() || joinSelect_->selectedItems().isEmpty()) return;
  if (waiting_ == join_[row]) ClearTopLeft();
  join_.removeAt(row);
  origins_.removeAt(row);
  Rebuild();
}

void TSifJoinForm::NextClick() {
  Rebuild();
  pages_->setCurrentIndex(1);
}

void TSifJoinForm::EntryChosen(int row) {
  ClearTopLeft();
  ShowEntry(row);
}

void TSifJoinForm::ShowEntry(int row) {
  // Shows width x length in millimetres and samples x lines in pixels, then the entry's origin; an
  // invalid row shows kNoValue in both labels.
  if (row < 0 || row >= join_.size() || join_[row].isNull() || join_[row]->image() == nullptr) {
    imageSize_->setText(kNoValue);
    topLeft_->setText(kNoValue);
    return;
  }
  const SpectralImage& image = *join_[row]->image();
  imageSize_->setText(Millimetres(image.header().widthMm) + " x " + Millimetres(image.header().lengthMm) +
                      " [mm]\n" + QString::number(image.samples()) + " x " + QString::number(image.lines()) +
                      " [px]");
  topLeft_->setText("X: " + QString::number(origins_[row].x()) + " - Y: " + QString::number(origins_[row].y()));
}

void TSifJoinForm::ClearTopLeft() {
  waiting_.clear();
  const QSignalBlocker block(setTopLeft_);
  setTopLeft_->setChecked(false);
}

void TSifJoinForm::SetTopLeftClick(bool down) {
  const int row = joinOffset_->currentRow();
  // The button pops back up when no join entry is chosen.
  if (row < 0 || row >= join_.size() || join_[row].isNull() || joinOffset_->selectedItems().isEmpty()) {
    // Nothing chosen: the button does not stay down.
    ClearTopLeft();
    return;
  }
  // Keeps the button's state matching `down` even when this is called directly instead of from the
  // toggled signal.
  if (setTopLeft_->isChecked() != down) {
    const QSignalBlocker block(setTopLeft_);
    setTopLeft_->setChecked(down);
  }
  // Releasing the button clears waiting_, so TakeTopLeftPoint then returns false.
  waiting_ = down ? join_[row] : QPointer<TImageForm>();
}

void TSifJoinForm::JoinClick() {
  Rebuild();
  // Counted after the rebuild has pruned closed windows.
  if (join_.size() < 2) {
    Messages::Error(kTooFewText);
    return;
  }
  for (const QPointer<TImageForm>& w : join_) {
    if (LinkedToContainer(*w)) {
      Messages::Error(kAlreadyJoinedText);
      return;
    }
  }
  ClearTopLeft();
  // Copies are taken and both lists emptied before Join, so a rebuild started by Join's changes
  // sees an empty join list.
  const QList<TImageForm*> windows = joinList();
  const QList<QPoint> points = origins_;
  join_.clear();
  origins_.clear();
  TSifContainerList::Of(main_).Join(windows, points);
  Messages::Information(kAllJoinedText);
  Rebuild();
}

void TSifJoinForm::SaveUnionClick() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr || !item->isSelected()) {
    Messages::Error(kNothingToSaveText);
    return;
  }
  // The container index comes from UserRole and is checked against the current count.
  const int k = item->data(0, Qt::UserRole).toInt();
  TSifContainerList& containers = TSifContainerList::Of(main_);
  if (k < 0 || k >= containers.count()) {
    Messages::Error(kNothingToSaveText);
    return;
  }
  FileDialogRequest request;
  request.filters << kHeaderFilter;
  request.fileName = ToQt(containers.container(k).name());
  request.defaultSuffix = "sch";
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  std::string message;
  // QFile::encodeName gives the path in the file system's encoding. The tree is rebuilt whether
  // the write succeeded or not.
  if (!containers.Write(k, std::filesystem::path(QFile::encodeName(chosen.files.front()).toStdString()), &message))
    Messages::Error(ToQt(message));
  Rebuild();
}

// The factory returns the open form when there is one, so at most one join window exists at a
// time.
void RegisterSifJoinWindow(MainForm& form) {
  form.SetToolWindowFactory(ToolWindow::SifJoin, [](MainForm& main) -> QWidget* {
    if (TSifJoinForm* open = TSifJoinForm::Current()) return open;
    return new TSifJoinForm(main);
  });
}

}  // namespace orv::ui
