// The region manager ("Roi Manager"): one per process, it lists the regions of the most recently activated image
// window, one group per region with a show/hide button, a check box and the caption, and saves, loads, copies,
// pastes and deletes them.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace orv::ui {

class ImageRois;
class MainForm;
class TImageForm;

class TRoiManagerForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Roi Manager";
  static constexpr const char* kSelectImage = "Select Image";
  static constexpr const char* kShowHint = "Show/Hide ROI";
  static constexpr const char* kSelectHint = "Select to Delete/Copy/Save";
  // A group per region: its size and how far apart the groups are stacked.
  static constexpr int kGroupWidth = 130;
  static constexpr int kGroupHeight = 45;
  static constexpr int kGroupTop = 15;
  // From the right edge of the screen.
  static constexpr int kRightMargin = 20;

  explicit TRoiManagerForm(MainForm& main);
  ~TRoiManagerForm() override;

  // The open manager, if any.
  static TRoiManagerForm* Current();

  // Shows the regions of `window` (nullptr: none).
  void ShowImage(TImageForm* window);
  // The window whose regions are shown is going.
  void ImageGone(const ImageRois* rois);
  TImageForm* image() const;
  QString statusText() const;

  // Buttons.
  void SaveClick();
  void SelectAllClick();
  void SelectNoneClick();
  void CopyClick();
  void PasteClick();
  void DeleteClick();
  void LoadClick();

  // Rebuilds the list from the window's regions.
  void Rebuild();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ImageRois* rois() const;
  std::vector<int> Checked() const;

  MainForm& main_;
  QPointer<TImageForm> image_;
  QMetaObject::Connection changed_;
  QLabel* status_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  bool placed_ = false;
};

// Gives the main window its "Roi Manager" window.
void RegisterRoiManagerWindow(MainForm& form);

}  // namespace orv::ui
