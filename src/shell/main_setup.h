// "Main Setup": what its controls show when it opens, which of them can be edited, the actions of its "..."
// buttons (which take effect at once), and its "&OK" sequence, which checks every entry before it stores any
// and then writes the settings record and the process values the dialog edits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/roi_options.h"
#include "shell/settings_record.h"

namespace orv {

inline constexpr std::string_view kMainSetupTitle = "Main Setup";
inline constexpr std::string_view kInvalidRoiFile = "Invalid ROI File!";
inline constexpr std::string_view kInvalidRoiFileCaption = "Error";
inline constexpr std::string_view kSpeedNotSet = "Cannot avoid overlap with this configuration... Speed not set.";
inline constexpr std::string_view kNoFileShown = "--";
inline constexpr std::string_view kFiveNm = "5 nm";
inline constexpr std::string_view kTenNm = "10 nm";
// A path the settings record cannot hold (a length byte and at most 255 bytes).
inline constexpr std::size_t kMaxSettingsPathBytes = 255;
std::string PathTooLongMessage(std::string_view path);
// "'x' is not a valid integer value"
std::string NotValidIntegerMessage(std::string_view value);

// The values of the process the dialog edits besides the settings record (the reflectance limit is the
// process-wide one of the reflectance rule).
struct SetupProcessValues {
  bool edgeIncluded = false;
  std::string secondLimit = "0.000001";  // no effect in this edition; kept as confirmed
  bool autoRoi = false;
  RoiOptions::Box roiBox;                // kept while the option is off
  bool autoRoiFromFile = false;
  std::string autoRoiFile;               // chosen with "..."; empty: none
  std::string autoRoiSet;                // the document read when the dialog was confirmed
  bool rotation = false;                 // "Rotation in Full Auto Match", no effect in this edition
  bool calculateSpeed = false;
  double shutterMs = 0.0;
  std::optional<std::string> acquisitionSpeed;  // the speed text last set, e.g. "12.34"

  // What image windows follow: "Edge included", the automatic region, the automatic region set.
  RoiOptions ToRoiOptions() const;
};

// The one set of these values of the program (user-interface thread only).
SetupProcessValues& ProcessSetupValues();

// The controls of the dialog, as text where the user types.
struct MainSetupControls {
  // top
  std::string spectralRes;  // kFiveNm or kTenNm
  int smoothing = 2;        // 0..5
  bool rotation = false;
  // left
  bool edgeIncluded = false;
  std::string limit;
  std::string secondLimit;
  // region
  bool autoRoi = false;
  std::string roiLeft, roiTop, roiRight, roiBottom;
  bool autoRoiFromFile = false;
  std::string roiFileName;  // the name shown
  // speed
  bool calcSpeed = false;
  bool squarePixel = false;
  std::string sensorWidth, slitWidth, frameRate, shutter, resolution;
  // "Acquisition" (disabled in this edition)
  int sizeSpeed = 0;
  int acquisitionResolution = 1;
  int mode = 0;
  std::string temporaryFolder;
  bool acquisitionToDisk = false;
  std::string startOffset, xAxis;
  // "Calibration" (disabled)
  std::string framesBlack, framesWhite;
  bool moveWhite = false;
  std::string virtualWhite, virtualBlack;
  // "Image"
  std::string observerName, illuminantName;
  bool stretch = false;      // disabled
  bool rgbToDisk = false;    // disabled
  // "Misc"
  int serialPort = 1;        // disabled
  std::string min, max;
  bool showColour = true;
  bool show3d = false;
};

// The controls as the dialog fills them: numbers with 2 decimals, whole numbers as integers, the reflectance
// limit with 4 decimals, a file as its name when it exists and "--" otherwise. "Acquisition to Disk" and "RGB data
// to Disk" open cleared.
MainSetupControls FillMainSetup(const SettingsRecord& record, const SetupProcessValues& values);

// The controls a user can change, by the names the command-line tool gives them.
enum class SetupControl {
  kMin, kMax, kSpectralRes, kSmoothing, kRotation, kEdgeIncluded, kLimit, kSecondLimit, kAutoRoi, kRoiLeft,
  kRoiTop, kRoiRight, kRoiBottom, kAutoRoiFile, kRoiFile, kCalcSpeed, kSquarePixel, kSensorWidth, kSlitWidth,
  kFrameRate, kShutter, kResolution, kShowColour, kShow3d, kObserver, kIlluminant,
};
std::optional<SetupControl> SetupControlByName(std::string_view name);
std::string_view SetupControlName(SetupControl control);
// Whether the control takes input now: the limits only while "Edge included" is off, the rectangle only with
// "Automatic Roi", the file only with "Automatic Roi from File".
bool SetupControlEnabled(const MainSetupControls& c, SetupControl control);

struct SetupMessage {
  enum class Kind { kError, kWarning, kInformation };
  Kind kind = Kind::kError;
  std::string text;
  std::string caption;  // empty: the program's title
  bool operator==(const SetupMessage&) const = default;
};

// A typed entry, a choice or a check box (not the three "..." actions). Checking "Automatic Roi" unchecks
// "Automatic Roi from File" and the other way round. False with `error` for a value the control cannot take
// (a check box given other than true/false, a smoothing outside 0..5, a resolution other than "5 nm"/"10 nm").
bool SetSetupControl(MainSetupControls& c, SetupControl control, std::string_view value, std::string* error);

// Observer and illuminant "...": a file that exists is loaded at once (the loader loads it into the tables in
// use and reloads the display characterisation, adding any message); when it loads, its path goes to the record
// and its name to the control. A missing file is ignored; a path the record cannot hold is refused.
enum class SetupTable { kObserver, kIlluminant };
using SetupTableLoader =
    std::function<bool(SetupTable, const std::filesystem::path&, std::vector<SetupMessage>& messages)>;
std::vector<SetupMessage> ChooseSetupTable(MainSetupControls& c, SettingsRecord& record, SetupTable which,
                                           const std::string& path, const SetupTableLoader& loader);

// Region file "...": the file is remembered (at once) when it is an XML document whose root is SAVED_ROIS,
// else "Not a ROI set file" ("File Error").
std::vector<SetupMessage> ChooseSetupRoiFile(MainSetupControls& c, SetupProcessValues& values, const std::string& path);

// The acquisition speed of the speed group: square pixels X axis x frame rate / resolution, else frame rate x w /
// (1 - frame rate x shutter / 1000) with w = X axis x (slit / 1000) / sensor width. nullopt when it is above 20,
// not a number, infinite or not positive: the speed cannot be set.
std::optional<double> AcquisitionSpeed(bool squarePixel, double xAxisMm, double slitUm, double sensorMm,
                                       double frameRate, double shutterMs, int resolution);
inline constexpr double kMaxAcquisitionSpeed = 20.0;

struct MainSetupOkResult {
  bool closed = false;
  std::vector<SetupMessage> messages;  // in the order shown
};
// "&OK": every number and the region-set file are checked first; the first that fails is shown and nothing is
// stored (the dialog stays open; a bad region file also unchecks "Automatic Roi from File"). Then the record and
// the process values take the controls' values, and the reflectance limit is set process-wide.
MainSetupOkResult MainSetupOk(MainSetupControls& c, SettingsRecord& record, SetupProcessValues& values);

}  // namespace orv
