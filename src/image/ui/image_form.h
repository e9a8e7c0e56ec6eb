// The image window: one open spectral image shown as its reconstructed colour picture between millimetre rulers, with
// zoom, scroll bars, the point and cursor readouts, and the commands of the image. The window owns its SpectralImage,
// its RGB buffer and its bitmap, and frees them all when it closes.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "colour/reconstruction.h"
#include "colour/rgb_buffer.h"
#include "image/view_geometry.h"
#include "shell/ui/image_window_base.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace orv {
class SpectralImage;
struct ExportResult;
enum class SaveFormat;
}

namespace orv::ui {

class ImageChartMarking;
class ImageControl;
class ImagePanel;
class ImageRois;
class TWaveImageForm;
class MainForm;
class ReconstructionDriver;
class TColourModeForm;
class TImageAnalysisForm;
class TImageInfoForm;
class TRuler;

class TImageForm : public ImageWindowBase {
  Q_OBJECT

 public:
  // Questions and messages of the window.
  static constexpr const char* kDeleteDiskFileQuestion = "Closing Image... Delete disk file also?";
  static constexpr const char* kNotSavedQuestion = "Image not saved. Close?";
  static constexpr const char* kAcquisitionLengthZero = "Acquisition length = 0!";
  // Followed by the data file's path.
  static constexpr const char* kPixelNotReadText = "The pixel cannot be read from ";

  // Controls.
  static constexpr const char* kZoomInText = "Zoom In   ";
  static constexpr const char* kZoomOutText = "Zoom Out";
  static constexpr const char* kCropText = "&Crop Image";
  static constexpr const char* kClearRoiText = "Clear ROI   ";
  static constexpr const char* kRoiShapeTitle = "ROI Shape";
  static constexpr const char* kOneShotTitle = "One Shot Mini ROI";
  static constexpr const char* kCursorPointTitle = "Cursor Point";
  static constexpr const char* kCursorXLabel = "X:";
  static constexpr const char* kCursorYLabel = "Y:";
  static constexpr const char* kPointAnalysisTitle = "Point Analysis";
  static constexpr const char* kReadSpectrumText = "&Read Spectrum";

  // Where a new window opens.
  static constexpr int kInitialLeft = 30;
  static constexpr int kInitialTop = 120;

  enum class DrawShape { Rectangle = 0, Ellipse = 3 };
  enum class OneShotMode { None, Square, Circle };

  // A new, empty window, registered with the main window as the current image window. `rgbOnDisk` is the "RGB data to
  // Disk" choice of the settings.
  TImageForm(MainForm& main, bool rgbOnDisk);
  ~TImageForm() override;

  // Takes the opened image, names the window after `fileName` and shows its first picture. When no picture results (the
  // memory check failed, or the reconstruction was cancelled or failed) the window closes and false is returned; the
  // window is then gone once control returns to the event loop.
  bool Fill(std::unique_ptr<SpectralImage> image, const QString& fileName);

  // Reconstructs the picture in the stored colour mode and shows it. The user interface keeps running while the workers
  // run; a second request meanwhile is carried out after the first. False when the window has no picture afterwards.
  bool ShowImage();

  // The point readout of pixel (s, l): the spectrum to the current plot and the reflectance grid, and with "Show color
  // values" the colour to the L*a*b* grid and the colour fields. Pixels outside the image do nothing.
  void ReadPoint(int s, int l);

  void ZoomIn();
  void ZoomOut();

  // Commands.
  void InfoClick();
  void ColourModeClick();
  // "&Save": the save dialog with the system's file types, then the chosen format, with its questions and the
  // status texts (image_save.cpp). Nothing happens while a reconstruction runs.
  void SaveClick();
  // "V400i2 Correction" (image_shortwave.cpp): with Shift held the settings window; otherwise the short-wave
  // correction of the image into a file chosen in "Save Corrected Image". The window and its image do not change.
  void V400i2CorrectionClick();
  void V400i2Correction(bool shiftHeld);
  // Tools "&Single wavelength" (image_single_wave.cpp): the band dialog, then one window per chosen band.
  void SingleWavelengthClick();
  // The single-wavelength windows open on this image, in band order.
  QList<TWaveImageForm*> waveWindows() const;
  // The regions of interest (image_roi.cpp); nullptr until the window is filled.
  ImageRois* rois() const { return rois_; }
  // Tools "Acquisition Analysis" (image_analysis.cpp): the window's analysis window, created on first use.
  void AcquisitionAnalysisClick();
  TImageAnalysisForm* analysisForm() const;

  // ----- ImageWindowBase
  QString fileName() const override { return dataFileName_; }
  bool CloseForExit() override;

  // ----- State
  const SpectralImage* image() const { return image_.get(); }
  // For a container that joins this window's image (image_container.cpp).
  SpectralImage* mutableImage() { return image_.get(); }
  // The image was saved under `target` by its container: the window's names, title and saved state follow.
  void TakeSavedFile(const std::filesystem::path& target);
  // The window has let go of its image and is closing.
  bool released() const { return released_; }
  MainForm& mainForm() const { return main_; }
  bool saved() const { return saved_; }
  void SetSaved(bool saved) { saved_ = saved; }
  std::int16_t colourMode() const { return colourMode_; }
  BandChoice bands() const { return bands_; }
  // Stores a colour mode and bands and reconstructs (the "Ok" of the colour reconstruction dialog).
  void ApplyColourMode(std::int16_t colourMode, const BandChoice& bands);
  bool rgbOnDisk() const { return rgbOnDisk_; }
  const RgbBuffer& rgbBuffer() const { return rgb_; }
  // Memory limits for the RGB buffer (tests of memory that runs out).
  void SetRgbAllocationLimits(const RgbAllocationLimits& limits) { limits_ = limits; }
  bool hasPicture() const { return hasPicture_; }
  const QImage& bitmap() const { return bitmap_; }
  bool reconstructing() const;
  ReconstructionDriver* reconstructionDriver() const { return driver_; }
  float mmPerPixelX() const { return mmPerPixelX_; }
  float mmPerPixelY() const { return mmPerPixelY_; }
  DrawShape drawShape() const { return drawShape_; }
  OneShotMode oneShotMode() const { return oneShotMode_; }
  int oneShotRadius() const { return oneShotRadius_; }
  bool gridShown() const { return showGrid_; }

  // ----- View
  ImageControl* imageControl() const { return control_; }
  ImagePanel* imagePanel() const { return panel_; }
  QSize controlSize() const { return {controlSize_.width, controlSize_.height}; }
  QPoint controlOffset() const;
  ViewMapping viewMapping() const;
  TRuler* topRuler() const { return topRuler_; }
  TRuler* leftRuler() const { return leftRuler_; }
  QScrollBar* horizontalScrollBar() const { return hScroll_; }
  QScrollBar* verticalScrollBar() const { return vScroll_; }
  QString cursorXText() const;
  QString cursorYText() const;
  TColourModeForm* colourModeForm() const;
  TImageInfoForm* imageInfoForm() const;

  // Copies the RGB buffer (or the ink-jet preview while it is shown) into the bitmap again, draws the overlays (the
  // grid when it is on) and repaints.
  void RefreshOverlays();
  // The calibration marking of the ink-jet pattern analysis (its menu entries are hidden in this edition).
  ImageChartMarking* chartMarking() const { return marking_; }
  // One step of the brightness arrows (the RGB buffer is not changed).
  void StepBrightness(bool brighter);

 signals:
  // A reconstruction was put on screen.
  void pictureShown();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildMenus(QMenuBar* bar);
  QWidget* BuildBottomPanel();
  QGroupBox* BuildPointAnalysis(QWidget* parent);

  bool RunReconstruction();
  bool CopyBufferToBitmap();
  void RestoreBufferFromBitmap();
  void UpdatePicture();
  void SizeFirstTime();
  void PlaceControl(const AxisPlacement& x, const AxisPlacement& y);
  void PlaceForPanel();
  void Zoom(bool zoomIn);
  void UpdateRulers();
  std::filesystem::path TemporaryFolder() const;

  void ControlPressed(QPoint position, Qt::MouseButton button);
  void ControlMoved(QPoint position);
  void ControlLeft();
  void WheelTurned(int delta);
  void ReadSpectrumClick();
  void PointScrollMoved();

  bool AskToClose();
  void Release();

  // Saving (image_save.cpp).
  void SaveAs(const QString& chosen, SaveFormat format);
  ExportResult SaveSifFile(const std::filesystem::path& chosen);
  ExportResult SaveBitmapFile(const std::filesystem::path& target) const;

  MainForm& main_;
  std::unique_ptr<SpectralImage> image_;
  int samples_ = 0;
  int lines_ = 0;
  int bandCount_ = 0;
  float widthMm_ = 0.0f;
  float lengthMm_ = 0.0f;
  float mmPerPixelX_ = 0.0f;
  float mmPerPixelY_ = 0.0f;
  std::vector<float> wavelengths_;
  std::vector<double> wavelengthsForGrid_;
  std::vector<float> spectrum_;
  QString dataFileName_;
  QString displayFileName_;
  bool saved_ = false;

  // Reconstruction.
  std::int16_t colourMode_ = 0;
  BandChoice bands_;
  // The mode and bands of the picture on screen (a cancelled reconstruction goes back to them).
  std::int16_t shownColourMode_ = 0;
  BandChoice shownBands_;
  RgbBuffer rgb_;
  bool rgbOnDisk_ = false;
  RgbAllocationLimits limits_;
  QImage bitmap_;
  QPixmap pixmap_;
  bool hasPicture_ = false;
  bool firstShown_ = false;
  bool showGrid_ = false;
  ReconstructionDriver* driver_ = nullptr;
  bool reconstructionPending_ = false;
  bool closeWhenIdle_ = false;

  // Closing.
  bool released_ = false;
  bool deleteDataFile_ = false;

  // Shape and one-shot choices of the region controls (read by image_roi.cpp).
  DrawShape drawShape_ = DrawShape::Rectangle;
  OneShotMode oneShotMode_ = OneShotMode::None;
  int oneShotRadius_ = 1;

  ViewSize controlSize_{400, 300};

  ImageChartMarking* marking_ = nullptr;
  QPointer<TColourModeForm> colourForm_;
  QPointer<TImageInfoForm> infoForm_;
  QPointer<TImageAnalysisForm> analysis_;

  // Widgets.
  ImagePanel* panel_ = nullptr;
  ImageControl* control_ = nullptr;
  TRuler* topRuler_ = nullptr;
  TRuler* leftRuler_ = nullptr;
  QScrollBar* hScroll_ = nullptr;
  QScrollBar* vScroll_ = nullptr;
  QLabel* cursorX_ = nullptr;
  QLabel* cursorY_ = nullptr;
  QLineEdit* pointX_ = nullptr;
  QLineEdit* pointY_ = nullptr;
  QScrollBar* pointXScroll_ = nullptr;
  QScrollBar* pointYScroll_ = nullptr;
  bool pointScrollEcho_ = true;

  // Regions of interest and single-wavelength windows.
  friend class ImageRois;
  ImageRois* rois_ = nullptr;
  std::vector<QPointer<TWaveImageForm>> waveWindows_;
  void CloseWaveWindows();
};

}  // namespace orv::ui
