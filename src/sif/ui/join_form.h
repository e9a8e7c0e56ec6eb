// "Acquisition Join": builds containers from open image windows and saves them. The first page picks the images to
// join, the second gives each its top-left point (typed by a click on the image), joins them and saves a union as a
// header file with its members. One instance, made on first use of "Sif Join" and forgotten when closed.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace orv::ui {

class MainForm;
class TImageForm;

class TSifJoinForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Acquisition Join";
  static constexpr const char* kSelectPage = "Select Images";
  static constexpr const char* kOffsetPage = "Set Offset";
  static constexpr const char* kImagesLabel = "Images";
  static constexpr const char* kJoinListLabel = "Images to join";
  static constexpr const char* kTreeLabel = "Sif unions";
  static constexpr const char* kSetTopLeftText = "Set Top-Left";
  static constexpr const char* kSetTopLeftHint =
      "For each image, press button and then click the same top-left point on the image.";
  static constexpr const char* kImageSizeLabel = "Image Size: ";
  static constexpr const char* kTopLeftLabel = "Top Left Point:";
  static constexpr const char* kNoValue = "---";
  static constexpr const char* kAlreadyInListText = "Sif already in join list!";
  static constexpr const char* kAlreadyJoinedText = "Already joined sif!";
  static constexpr const char* kTooFewText = "Cannot link less than 2 sif!";
  static constexpr const char* kAllJoinedText = "All sif joined!";
  static constexpr const char* kNothingToSaveText = "Sif Union to save not selected!";
  static constexpr const char* kHeaderFilter = "Sif Container Header (*.sch)";

  explicit TSifJoinForm(MainForm& main);
  ~TSifJoinForm() override;

  // The open dialog, nullptr when none.
  static TSifJoinForm* Current();
  // A point readout of `window` at pixel (s, l): when the dialog waits for that window's top-left point, the pixel
  // becomes its origin and true is returned (the readout does nothing else).
  static bool TakeTopLeftPoint(TImageForm& window, int s, int l);

  // ----- Commands (the buttons)
  void AddClick();
  void RemoveClick();
  void NextClick();
  void SetTopLeftClick(bool down);
  void JoinClick();
  void SaveUnionClick();

  // ----- State (tests)
  QList<TImageForm*> joinList() const;
  QList<QPoint> origins() const { return origins_; }
  TImageForm* waitingForTopLeft() const;

  // Drops the entries whose window has closed and rebuilds the lists and the tree.
  void Rebuild();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void EntryChosen(int row);
  void ShowEntry(int row);
  void ClearTopLeft();
  static QString ListText(const TImageForm& window);

  MainForm& main_;
  QList<QPointer<TImageForm>> join_;
  QList<QPoint> origins_;
  QPointer<TImageForm> waiting_;
  bool rebuilding_ = false;

  QTabWidget* pages_ = nullptr;
  QListWidget* images_ = nullptr;
  QListWidget* joinSelect_ = nullptr;
  QListWidget* joinOffset_ = nullptr;
  QToolButton* setTopLeft_ = nullptr;
  QLabel* imageSize_ = nullptr;
  QLabel* topLeft_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QList<QPointer<TImageForm>> shownImages_;  // the windows behind the rows of "Images"
};

void RegisterSifJoinWindow(MainForm& form);

}  // namespace orv::ui
