// The magnifier ("Zoom"): a small stay-on-top tool window that shows the screen around the mouse, magnified 2, 4, 8 or
// 16 times, with a red cross at the mouse, whenever the mouse moves over an image window. One at a time; the main
// window's "Zoom Image" command opens it.
#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QSlider;

namespace orv::ui {

class MainForm;

class TZoomForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Zoom";
  static constexpr int kPictureWidth = 240;
  static constexpr int kPictureHeight = 200;
  static constexpr int kInitialStep = 2;

  explicit TZoomForm(QWidget* parent = nullptr);
  ~TZoomForm() override;

  // The open magnifier, if any.
  static TZoomForm* Current();

  // Shows the screen around `globalPosition`.
  void Track(QPoint globalPosition);
  int step() const;
  void SetStep(int step);
  // The last picture shown.
  QImage picture() const { return picture_; }

 private:
  QLabel* view_ = nullptr;
  QSlider* slider_ = nullptr;
  QImage picture_;
};

// Gives the main window the magnifier for its "Zoom Image" command.
void RegisterImageToolWindows(MainForm& form);

}  // namespace orv::ui
