// The "Color Reconstruction" dialog of an image window: the colour mode ("L*a*b*" or "Wavelength --> RGB") and the
// three bands shown as blue, green and red in band mode. Modeless; "Ok" hands the choice to the window, which stores it
// and reconstructs; "Cancel" just closes. The dialog frees itself when it closes.
#pragma once

#include <QDialog>
#include <cstdint>

#include "colour/reconstruction.h"
#include "sif/band_table.h"

class QComboBox;
class QPushButton;
class QRadioButton;

namespace orv::ui {

class TColourModeForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Color Reconstruction";
  static constexpr const char* kModeGroup = "Mode";
  static constexpr const char* kLabItem = "L*a*b*";
  static constexpr const char* kWavelengthItem = "Wavelength --> RGB";
  static constexpr const char* kAssignmentGroup = "Wavelength assignment";
  static constexpr const char* kBlueLabel = "Blue:";
  static constexpr const char* kGreenLabel = "Green:";
  static constexpr const char* kRedLabel = "Red:";
  static constexpr const char* kUnitLabel = "nm";
  static constexpr const char* kOkText = "Ok";
  static constexpr const char* kCancelText = "Cancel";
  // Pixels right of and below the window's top-left corner where the dialog opens.
  static constexpr int kOffset = 30;

  // The lists hold the band wavelengths of `bandTable`; their selection follows InitialBandChoice.
  TColourModeForm(QWidget* owner, std::int16_t colourMode, const BandChoice& stored, bool plasticAnalysis,
                  const TPixelForReflect& bandTable);

  int modeIndex() const;  // 0 "L*a*b*", 1 "Wavelength --> RGB"
  BandChoice selectedBands() const;

 signals:
  // "Ok": the mode (0 or 1) and the three list indices.
  void chosen(std::int16_t colourMode, orv::BandChoice bands);

 private:
  void OkClick();

  QRadioButton* lab_ = nullptr;
  QRadioButton* wavelength_ = nullptr;
  QComboBox* blue_ = nullptr;
  QComboBox* green_ = nullptr;
  QComboBox* red_ = nullptr;
};

}  // namespace orv::ui
