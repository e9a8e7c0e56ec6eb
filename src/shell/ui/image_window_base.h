// What the main window needs to know of an image window: its file, and how to close it when the program ends.
// The image window (TImageForm) derives from this; the main window keeps the list of open image windows and
// closes them through it without knowing the class.
#pragma once

#include <QString>
#include <QWidget>

namespace orv::ui {

class ImageWindowBase : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  ~ImageWindowBase() override = default;

  // The file name that enters the recent-files list when the window closes (empty for an image without a
  // file of its own).
  virtual QString fileName() const = 0;

  // Closes the window because the application is exiting: the window asks what it must ask about its own
  // unsaved data, and skips refreshing the main window. Returns false when the window stayed open; the exit
  // sequence asks such a window once more.
  virtual bool CloseForExit() = 0;
};

}  // namespace orv::ui
