/*
 * Builds the "Main Setup" dialog's control state from the settings record and the process values,
 * and writes it back on "&OK". FillMainSetup turns stored numbers into text. SetSetupControl
 * stores typed text unchecked, apart from check boxes, the choices and smoothing. The "..."
 * actions take a file at once. MainSetupOk parses every number and reads the region-set file
 * before storing anything, so a failure leaves the record and the process values as they were.
 * ProcessSetupValues holds the single process-wide copy that these functions are usually given.
 */
#include "shell/main_setup.h"

#include <cfloat>
#include <cmath>
#include <system_error>

#include "colour/colorimetry.h"
#include "common/number_format.h"
#include "image/roi_set_file.h"
#include "sif/reflectance.h"

namespace orv {

std::string PathTooLongMessage(std::string_view path) {
  return "The path is too long to be kept in the settings (at most 255 bytes): " + std::string(path);
}

std::string NotValidIntegerMessage(std::string_view value) { return "'" + std::string(value) + "' is not a valid integer value"; }

// The automatic rectangle and the region-set document are copied only while their option is on;
// otherwise those members keep their RoiOptions defaults, even though roiBox and autoRoiSet still
// hold their last values.
RoiOptions SetupProcessValues::ToRoiOptions() const {
  RoiOptions o;
  o.edgeIncluded = edgeIncluded;
  if (autoRoi) o.automaticRoi = roiBox;
  if (autoRoiFromFile) o.automaticRoiSet = autoRoiSet;
  return o;
}

// A function-local static, created on the first call, so every caller shares and edits the same
// object.
SetupProcessValues& ProcessSetupValues() {
  static SetupProcessValues values;
  return values;
}

namespace {

// The error_code overload keeps a missing or unreadable path from throwing; it just yields false,
// as an empty path does.
bool IsFile(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string ShownFileName(const std::string& path) {
  return IsFile(path) ? std::filesystem::path(path).filename().string() : std::string(kNoFileShown);
}

std::string Two(double v) { return FormatFixed(v, 15, 2); }

}  // namespace

// Each number becomes text the way MainSetupOk later parses it back; the two disk options are
// forced off instead of taken from the record.
MainSetupControls FillMainSetup(const SettingsRecord& r, const SetupProcessValues& v) {
  MainSetupControls c;
  // Only a sampling count of 61 shows as 5 nm; any other count shows as 10 nm. MainSetupOk writes
  // 61 or 31 back.
  c.spectralRes = std::string(r.colorimetricSampling == 61 ? kFiveNm : kTenNm);
  // A stored smoothing above 5 is shown as 2, the control's default, so the control always opens
  // inside 0..5.
  c.smoothing = r.pixelSmoothing <= 5 ? r.pixelSmoothing : 2;
  c.rotation = v.rotation;
  c.edgeIncluded = v.edgeIncluded;
  // The limit comes from the process-wide reflectance rule, not from the record, with 4 decimals
  // instead of the 2 used elsewhere.
  c.limit = FormatFixed(ReflectanceLimit(), 15, 4);
  c.secondLimit = v.secondLimit;
  c.autoRoi = v.autoRoi;
  c.roiLeft = std::to_string(v.roiBox.left);
  c.roiTop = std::to_string(v.roiBox.top);
  c.roiRight = std::to_string(v.roiBox.right);
  c.roiBottom = std::to_string(v.roiBox.bottom);
  c.autoRoiFromFile = v.autoRoiFromFile;
  c.roiFileName = ShownFileName(v.autoRoiFile);
  c.calcSpeed = v.calculateSpeed;
  c.squarePixel = r.squarePixel;
  c.sensorWidth = Two(r.sensorWidthMm);
  c.slitWidth = Two(r.slitWidthUm);
  c.frameRate = Two(r.frameRate);
  c.shutter = Two(v.shutterMs);
  c.resolution = std::to_string(r.resolutionPx);
  c.sizeSpeed = r.sizeSpeedAutomatic;
  c.acquisitionResolution = r.acquisitionResolution;
  c.mode = r.acquisitionMode;
  c.temporaryFolder = r.temporaryFolder;
  c.acquisitionToDisk = false;  // cleared and disabled in this edition
  c.startOffset = Two(r.startOffsetMm);
  c.xAxis = Two(r.xAxisMm);
  c.framesBlack = std::to_string(r.framesForBlack);
  c.framesWhite = std::to_string(r.framesForWhite);
  c.moveWhite = r.moveWhite;
  c.virtualWhite = std::to_string(r.virtualWhite);
  c.virtualBlack = std::to_string(r.virtualBlack);
  c.observerName = ShownFileName(r.observerFile);
  c.illuminantName = ShownFileName(r.illuminantFile);
  c.stretch = r.stretch;
  c.rgbToDisk = false;  // cleared and disabled in this edition
  c.serialPort = r.motorYPort;
  c.min = Two(r.plotMin);
  c.max = Two(r.plotMax);
  c.showColour = r.showColourValues;
  c.show3d = r.show3dLab;
  return c;
}

namespace {

struct ControlName {
  SetupControl control;
  std::string_view name;
};
// The name of each control on the command line; both lookups below scan this table in order, and
// each enumerator appears once.
constexpr ControlName kControlNames[] = {
    {SetupControl::kMin, "min"},
    {SetupControl::kMax, "max"},
    {SetupControl::kSpectralRes, "spectral-res"},
    {SetupControl::kSmoothing, "smoothing"},
    {SetupControl::kRotation, "rotation"},
    {SetupControl::kEdgeIncluded, "edge-included"},
    {SetupControl::kLimit, "limit"},
    {SetupControl::kSecondLimit, "second-limit"},
    {SetupControl::kAutoRoi, "auto-roi"},
    {SetupControl::kRoiLeft, "roi-left"},
    {SetupControl::kRoiTop, "roi-top"},
    {SetupControl::kRoiRight, "roi-right"},
    {SetupControl::kRoiBottom, "roi-bottom"},
    {SetupControl::kAutoRoiFile, "auto-roi-file"},
    {SetupControl::kRoiFile, "roi-file"},
    {SetupControl::kCalcSpeed, "calc-speed"},
    {SetupControl::kSquarePixel, "square-pixel"},
    {SetupControl::kSensorWidth, "sensor-width"},
    {SetupControl::kSlitWidth, "slit-width"},
    {SetupControl::kFrameRate, "frame-rate"},
    {SetupControl::kShutter, "shutter"},
    {SetupControl::kResolution, "resolution"},
    {SetupControl::kShowColour, "show-colour"},
    {SetupControl::kShow3d, "show-3d"},
    {SetupControl::kObserver, "observer"},
    {SetupControl::kIlluminant, "illuminant"},
};

}  // namespace

std::optional<SetupControl> SetupControlByName(std::string_view name) {
  for (const ControlName& c : kControlNames)
    if (c.name == name) return c.control;
  return std::nullopt;
}

// An empty view comes back only for a value that is none of the table's controls.
std::string_view SetupControlName(SetupControl control) {
  for (const ControlName& c : kControlNames)
    if (c.control == control) return c.name;
  return {};
}

bool SetupControlEnabled(const MainSetupControls& c, SetupControl control) {
  switch (control) {
    case SetupControl::kLimit:
    case SetupControl::kSecondLimit: return !c.edgeIncluded;
    case SetupControl::kRoiLeft:
    case SetupControl::kRoiTop:
    case SetupControl::kRoiRight:
    case SetupControl::kRoiBottom: return c.autoRoi;
    case SetupControl::kRoiFile: return c.autoRoiFromFile;
    default: return true;
  }
}

// Typed fields are stored as given and only checked by MainSetupOk; check boxes, the resolution
// choice and smoothing are checked here, and a rejected value leaves the control unchanged.
bool SetSetupControl(MainSetupControls& c, SetupControl control, std::string_view value, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // Accepts exactly "true" or "false", case-sensitive; anything else reports the error and leaves
  // `box` as it was.
  auto check = [&](bool& box) {
    if (value == "true") box = true;
    else if (value == "false") box = false;
    else return fail("'" + std::string(value) + "' is not true or false");
    return true;
  };
  switch (control) {
    case SetupControl::kMin: c.min = value; return true;
    case SetupControl::kMax: c.max = value; return true;
    case SetupControl::kSpectralRes:
      if (value != kFiveNm && value != kTenNm) return fail("the spectral resolution is \"5 nm\" or \"10 nm\"");
      c.spectralRes = value;
      return true;
    case SetupControl::kSmoothing: {
      const auto v = ParseInt(value);
      if (!v || *v < 0 || *v > 5) return fail("the pixel smoothing is one of 0 to 5");
      c.smoothing = *v;
      return true;
    }
    case SetupControl::kRotation: return check(c.rotation);
    case SetupControl::kEdgeIncluded: return check(c.edgeIncluded);
    case SetupControl::kLimit: c.limit = value; return true;
    case SetupControl::kSecondLimit: c.secondLimit = value; return true;
    // The two automatic-region options exclude each other: checking one clears the other, while
    // unchecking one leaves the other alone.
    case SetupControl::kAutoRoi:
      if (!check(c.autoRoi)) return false;
      if (c.autoRoi) c.autoRoiFromFile = false;
      return true;
    case SetupControl::kRoiLeft: c.roiLeft = value; return true;
    case SetupControl::kRoiTop: c.roiTop = value; return true;
    case SetupControl::kRoiRight: c.roiRight = value; return true;
    case SetupControl::kRoiBottom: c.roiBottom = value; return true;
    case SetupControl::kAutoRoiFile:
      if (!check(c.autoRoiFromFile)) return false;
      if (c.autoRoiFromFile) c.autoRoi = false;
      return true;
    case SetupControl::kCalcSpeed: return check(c.calcSpeed);
    case SetupControl::kSquarePixel: return check(c.squarePixel);
    case SetupControl::kSensorWidth: c.sensorWidth = value; return true;
    case SetupControl::kSlitWidth: c.slitWidth = value; return true;
    case SetupControl::kFrameRate: c.frameRate = value; return true;
    case SetupControl::kShutter: c.shutter = value; return true;
    case SetupControl::kResolution: c.resolution = value; return true;
    case SetupControl::kShowColour: return check(c.showColour);
    case SetupControl::kShow3d: return check(c.show3d);
    // File controls can only be set through ChooseSetupTable or ChooseSetupRoiFile, which check
    // and load the file.
    case SetupControl::kRoiFile:
    case SetupControl::kObserver:
    case SetupControl::kIlluminant: return fail("a file is chosen with \"...\"");
  }
  // Reached only for a value outside the enumerators, since every listed control returns inside
  // the switch.
  return fail("unknown control");
}

// The checks run in a fixed order: a path too long for the record is refused with an error, a
// missing file returns no messages, and the record and control change only when the loader reports
// success. Messages the loader adds are returned either way.
std::vector<SetupMessage> ChooseSetupTable(MainSetupControls& c, SettingsRecord& record, SetupTable which,
                                           const std::string& path, const SetupTableLoader& loader) {
  std::vector<SetupMessage> messages;
  if (path.size() > kMaxSettingsPathBytes) {
    messages.push_back({SetupMessage::Kind::kError, PathTooLongMessage(path), {}});
    return messages;
  }
  if (!IsFile(path)) return messages;  // a missing file is ignored
  if (!loader(which, path, messages)) return messages;
  const std::string shown = std::filesystem::path(path).filename().string();
  if (which == SetupTable::kObserver) {
    record.observerFile = path;
    c.observerName = shown;
  } else {
    record.illuminantFile = path;
    c.illuminantName = shown;
  }
  return messages;
}

// The path is remembered in the process values at once, before "&OK", but the region-set document
// itself is read again when the dialog is confirmed.
std::vector<SetupMessage> ChooseSetupRoiFile(MainSetupControls& c, SetupProcessValues& values, const std::string& path) {
  std::vector<SetupMessage> messages;
  if (path.size() > kMaxSettingsPathBytes) {
    messages.push_back({SetupMessage::Kind::kError, PathTooLongMessage(path), {}});
    return messages;
  }
  std::string why;
  // A failed read and a root other than the region-set root give the same fixed message; the
  // read's own reason in `why` is not shown here.
  const std::optional<std::string> text = ReadRoiSetFile(path, why);
  // Only the root is looked at here; the regions are read when the dialog is confirmed.
  if (!text || ParseRoiSet(*text).notRoiSet) {
    messages.push_back({SetupMessage::Kind::kError, std::string(kNotRoiSetFile), std::string(kRoiFileErrorCaption)});
    return messages;
  }
  values.autoRoiFile = path;
  c.roiFileName = std::filesystem::path(path).filename().string();
  return messages;
}

// Example, square pixels: X axis 100, frame rate 50, resolution 1000 gives 100 * 50 / 1000 = 5. A
// resolution of 0 gives an infinite speed, which the range check rejects.
std::optional<double> AcquisitionSpeed(bool squarePixel, double xAxisMm, double slitUm, double sensorMm,
                                       double frameRate, double shutterMs, int resolution) {
  double speed;
  if (squarePixel) {
    speed = xAxisMm * frameRate / resolution;
  } else {
    // Example: X axis 100 mm, slit 10 um (0.01 mm), sensor 10 mm gives w = 0.1; with frame rate 50
    // and shutter 10 ms the divisor is 1 - 0.5 = 0.5, so the speed is 50 * 0.1 / 0.5 = 10.
    const double w = xAxisMm * (slitUm / 1000.0) / sensorMm;
    speed = frameRate * w / (1.0 - frameRate * shutterMs / 1000.0);
  }
  // A divisor of zero or less (frame rate x shutter of 1000 or more) gives an infinite or negative
  // speed and so lands here too.
  if (!std::isfinite(speed) || speed <= 0.0 || speed > kMaxAcquisitionSpeed) return std::nullopt;
  return speed;
}

namespace {

// The numbers of the dialog, parsed before anything is stored.
struct ParsedSetup {
  // These are the values the record keeps in single precision; each is checked against FLT_MAX so
  // that the float conversion cannot overflow.
  float limit = 0, startOffset = 0, xAxis = 0, sensorWidth = 0, slitWidth = 0, frameRate = 0;
  double secondLimit = 0, min = 0, max = 0, shutter = 0;
  std::int32_t roi[4]{}, framesBlack = 0, framesWhite = 0, resolution = 0, virtualWhite = 0, virtualBlack = 0;
};

}  // namespace

// Parsing and the region-file read come first and may return early; only after both succeed is
// anything written, so an early return leaves the record, the process values and the reflectance
// limit untouched. The speed check can only add a warning and still closes the dialog.
MainSetupOkResult MainSetupOk(MainSetupControls& c, SettingsRecord& record, SetupProcessValues& values) {
  MainSetupOkResult result;
  // Returns a copy of the result with the message added and `closed` false, so each failing path
  // ends with one call.
  auto stayOpen = [&](SetupMessage m) {
    result.messages.push_back(std::move(m));
    result.closed = false;
    return result;
  };

  // 1. Every number, in the order of the dialog's storing.
  ParsedSetup p;
  std::optional<SetupMessage> bad;
  // Once `bad` holds a failure every later parse returns at once, so only the first bad entry in
  // the order below is reported.
  auto real = [&](const std::string& text, double& out, bool single) {
    if (bad) return;
    const auto v = ParseFloat(text);
    // A double that parses but exceeds FLT_MAX counts as invalid for a single-precision field; the
    // same value is accepted for a double field.
    if (!v || !std::isfinite(*v) || (single && std::fabs(*v) > FLT_MAX)) {
      bad = SetupMessage{SetupMessage::Kind::kError, NotValidFloatMessage(text), {}};
      return;
    }
    out = *v;
  };
  auto single = [&](const std::string& text, float& out) {
    double d = 0;
    real(text, d, true);
    if (!bad) out = static_cast<float>(d);
  };
  // The bounds are int64 so that a parsed value outside int32 is refused before it is narrowed
  // into `out`.
  auto whole = [&](const std::string& text, std::int32_t& out, std::int64_t lo = INT32_MIN, std::int64_t hi = INT32_MAX) {
    if (bad) return;
    const auto v = ParseInt(text);
    if (!v || *v < lo || *v > hi) {
      bad = SetupMessage{SetupMessage::Kind::kError, NotValidIntegerMessage(text), {}};
      return;
    }
    out = *v;
  };
  // The order of these calls decides which error the user sees when several entries are bad.
  single(c.limit, p.limit);
  real(c.secondLimit, p.secondLimit, false);
  whole(c.roiLeft, p.roi[0]);
  whole(c.roiTop, p.roi[1]);
  whole(c.roiRight, p.roi[2]);
  whole(c.roiBottom, p.roi[3]);
  real(c.min, p.min, false);
  real(c.max, p.max, false);
  single(c.startOffset, p.startOffset);
  single(c.xAxis, p.xAxis);
  whole(c.framesBlack, p.framesBlack);
  whole(c.framesWhite, p.framesWhite);
  single(c.sensorWidth, p.sensorWidth);
  single(c.slitWidth, p.slitWidth);
  single(c.frameRate, p.frameRate);
  whole(c.resolution, p.resolution);
  whole(c.virtualWhite, p.virtualWhite, 0, 65535);
  whole(c.virtualBlack, p.virtualBlack, 0, 65535);
  real(c.shutter, p.shutter, false);
  // Nothing has been written yet, so the dialog can stay open with the old settings intact.
  if (bad) return stayOpen(*bad);

  // 2. The region-set file, read now and kept for the images opened from now on.
  std::string roiSet;
  // A missing or unparsable file also unchecks the control in the dialog, so a second "&OK"
  // succeeds without the region set.
  if (c.autoRoiFromFile) {
    if (!IsFile(values.autoRoiFile)) {
      c.autoRoiFromFile = false;
      return stayOpen({SetupMessage::Kind::kError, std::string(kInvalidRoiFile), std::string(kInvalidRoiFileCaption)});
    }
    std::string why;
    const std::optional<std::string> text = ReadRoiSetFile(values.autoRoiFile, why);
    // When the read fails, `parse` stays default and the message comes from the read's reason in
    // `why`; otherwise the parser's error text is shown.
    const RoiSetParse parse = text ? ParseRoiSet(*text) : RoiSetParse{};
    if (!text || !parse.error.empty()) {
      c.autoRoiFromFile = false;
      return stayOpen({SetupMessage::Kind::kError, text ? parse.error : why, std::string(kRoiFileErrorCaption)});
    }
    roiSet = *text;
  }

  // 3. Stored, in the dialog's order.
  values.edgeIncluded = c.edgeIncluded;
  record.moveWhite = c.moveWhite;
  values.autoRoi = c.autoRoi;
  values.autoRoiFromFile = c.autoRoiFromFile;
  SetReflectanceLimit(p.limit);
  values.secondLimit = c.secondLimit;
  values.roiBox = {p.roi[0], p.roi[1], p.roi[2], p.roi[3]};
  record.plotMin = p.min;
  record.plotMax = p.max;
  // Reversed bounds are swapped rather than refused: min 5, max 2 is stored as min 2, max 5.
  if (record.plotMax < record.plotMin) std::swap(record.plotMin, record.plotMax);
  // Truncation is toward zero: 12.7 is stored as 12, and -3.5 as -3.
  record.startOffsetMm = std::trunc(p.startOffset);
  record.xAxisMm = p.xAxis;
  record.framesForBlack = p.framesBlack;
  record.framesForWhite = p.framesWhite;
  record.showColourValues = c.showColour;
  record.show3dLab = c.show3d;
  record.stretch = c.stretch;
  record.sensorWidthMm = p.sensorWidth;
  record.slitWidthUm = p.slitWidth;
  record.frameRate = p.frameRate;
  record.resolutionPx = p.resolution;
  // The 0..65535 bound given to `whole` keeps this narrowing exact; the same holds for
  // virtualBlack below.
  record.virtualWhite = static_cast<std::uint16_t>(p.virtualWhite);
  if (c.autoRoiFromFile) values.autoRoiSet = std::move(roiSet);

  record.squarePixel = c.squarePixel;
  values.shutterMs = p.shutter;
  // The speed is computed from the values just stored, so the single-precision record fields are
  // used and not the parsed doubles.
  if (c.calcSpeed) {
    const auto speed = AcquisitionSpeed(record.squarePixel, record.xAxisMm, record.slitWidthUm, record.sensorWidthMm,
                                        record.frameRate, values.shutterMs, record.resolutionPx);
    // A speed that cannot be set gives a warning, unchecks the option and keeps the previous
    // acquisitionSpeed text; the dialog still closes.
    if (!speed) {
      result.messages.push_back({SetupMessage::Kind::kWarning, std::string(kSpeedNotSet), {}});
      c.calcSpeed = false;
    } else {
      values.acquisitionSpeed = FormatFixed(*speed, 15, 2);
    }
  }
  values.calculateSpeed = c.calcSpeed;

  values.rotation = c.rotation;
  // Matches FillMainSetup: "5 nm" stores 61 samples and anything else stores 31.
  record.colorimetricSampling = c.spectralRes == kFiveNm ? 61 : 31;
  record.pixelSmoothing = static_cast<std::uint8_t>(c.smoothing);

  // The disabled controls as they were filled.
  record.sizeSpeedAutomatic = static_cast<std::uint8_t>(c.sizeSpeed);
  record.acquisitionResolution = static_cast<std::uint8_t>(c.acquisitionResolution);
  record.acquisitionMode = c.mode;
  record.temporaryFolder = c.temporaryFolder;
  record.acquisitionToDisk = c.acquisitionToDisk;
  record.rgbToDisk = c.rgbToDisk;
  record.virtualBlack = static_cast<std::uint16_t>(p.virtualBlack);
  record.motorYPort = c.serialPort;

  result.closed = true;
  return result;
}

}  // namespace orv
