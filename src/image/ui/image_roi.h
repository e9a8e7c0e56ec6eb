// The regions of interest of one image window: drawing with the right button (the cursor held to the picture,
// a dotted outline), one-shot regions, the automatic region and region set of a newly opened image, the labels,
// evaluation into the main window's plots and grids, white calibration, cropping, and the clipboard. The geometry,
// masks, statistics, region-set documents and crops are the core's (image/roi_*, crop, white_calibration); this
// object only turns mouse and button actions into those calls and their results into widgets.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/roi_set_file.h"
#include "image/roi_statistics.h"

class QLabel;
class QPainter;
class QToolButton;

namespace orv::ui {

class TImageForm;

class ImageRois : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kLabelFont = "Arial";
  static constexpr int kLabelPointSize = 10;
  // Where a label sits from the region's bottom-right corner, in screen pixels.
  static constexpr int kLabelOffset = 5;

  // The regions of a filled window; wires the window's region controls.
  explicit ImageRois(TImageForm& form);
  ~ImageRois() override;

  const RoiList& list() const { return list_; }
  // The region being dragged, if any.
  const std::optional<Roi>& dragged() const { return drag_; }
  // The statistics of the last evaluated region.
  const RoiStatistics& lastStatistics() const { return last_; }

  // ----- Mouse (control coordinates); Press returns true when it took the press.
  bool Press(QPoint position, Qt::MouseButton button);
  void Move(QPoint position);
  void Release(QPoint position, Qt::MouseButton button);

  // The automatic region and the automatic region set of the setup, for a newly opened image.
  void ApplyAutomaticOptions();

  // ----- Region sets and the clipboard
  // Adds the regions of a region-set document, evaluating each. A document that is not a set, or that does not
  // parse, is refused with its message in a "File Error" box and nothing is added. Returns the number added.
  std::size_t AddSet(const std::string& text);
  // The document of the given regions as the clipboard holds it (no "Index").
  std::string ClipboardText(const std::vector<int>& numbers) const;
  // Ctrl+R: all regions to the clipboard when the region manager is open (an empty set otherwise); a window
  // without regions empties the clipboard.
  void CopyShortcut();
  // Ctrl+T: the clipboard's region set into this window; other text is ignored.
  void PasteShortcut();

  // ----- The manager's edits
  void Remove(const std::vector<int>& numbers);
  void SetCaption(int number, const QString& caption);
  void SetRegionVisible(int number, bool visible);
  void SetSelected(int number, bool selected);
  void SetAllSelected(bool selected);
  // "Clear ROI": every region goes.
  void Clear();
  // The window is closing: its regions go and the manager lets go of it.
  void Detach();

  // The seam for images linked to a SIF container: their mean spectra come from the container, so a region
  // reports only its colour here.
  void SetContainerLinked(bool linked) { containerLinked_ = linked; }
  bool containerLinked() const { return containerLinked_; }

  // A region's outline rectangle on the control (the pixels it covers as drawn).
  QRectF ScreenRect(const Roi& roi) const;
  QLabel* label(int number) const;

 signals:
  // The list of regions, a caption or a visibility changed.
  void changed();
  // A region was evaluated and reported; lastStatistics() holds the result.
  void evaluated(int number);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  RoiImageGeometry geometry() const { return list_.geometry(); }
  // A finished region: cropped when "&Crop Image" is down, else evaluated, listed and labelled.
  void Use(Roi roi);
  void Evaluate(const Roi& roi);
  void Crop(const Roi& roi);
  void ShowLabel(const Roi& roi);
  void PlaceLabels();
  void Paint(QPainter& painter) const;
  void Confine(QPoint position);
  void Changed();

  TImageForm& form_;
  RoiList list_;
  std::optional<Roi> drag_;
  RoiStatistics last_;
  bool containerLinked_ = false;
  std::map<int, QPointer<QLabel>> labels_;
  QToolButton* cropButton_ = nullptr;
};

}  // namespace orv::ui
