// The mask window of an image window ("Mask Edit"): a ratio page and a threshold page, each with its band lists
// (the image's wavelengths as whole numbers), its limit field and "Apply Mask". Closing it only hides it.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orv::ui {

class TPlasticMaskForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Mask Edit";

  struct Actions {
    std::function<void(int bandA, int bandB, double ratio)> ratio;
    std::function<void(int bandT, double threshold)> threshold;
  };

  // Lists filled with `wavelengths`, preselected from the plastic mask defaults; the page of their mode shown.
  TPlasticMaskForm(std::vector<float> wavelengths, Actions actions, QWidget* parent = nullptr);

  // Placement beside the image window: right of it, else left of it, else 30 pixels in from its left; 30 pixels
  // below its top.
  void PlaceBeside(const QRect& imageWindow, int screenWidth);

  // "Apply Mask" of each page: the texts must parse, else nothing happens; the lists snap to the nearest band.
  void ApplyRatioClick();
  void ApplyThresholdClick();

  QTabWidget* pages() const { return pages_; }
  QComboBox* listA() const { return listA_; }
  QComboBox* listB() const { return listB_; }
  QComboBox* listT() const { return listT_; }
  QLineEdit* ratioField() const { return ratio_; }
  QLineEdit* thresholdField() const { return threshold_; }

 private:
  int Snap(QComboBox* list, double typed) const;

  std::vector<float> wavelengths_;
  Actions actions_;
  QTabWidget* pages_ = nullptr;
  QComboBox* listA_ = nullptr;
  QComboBox* listB_ = nullptr;
  QComboBox* listT_ = nullptr;
  QLineEdit* ratio_ = nullptr;
  QLineEdit* threshold_ = nullptr;
};

}  // namespace orv::ui
