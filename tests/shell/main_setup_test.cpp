// "Main Setup": filling, enabling, the "..." actions and the OK sequence on the settings record.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/colorimetry.h"
#include "shell/main_setup.h"
#include "sif/reflectance.h"
#include "test_folder.h"

namespace orv {
namespace {

// ORVALEN_DATA_DIR is a compile definition giving the folder passed to the defaults and table
// loader, which is where the default observer file comes from.
const std::filesystem::path kData(ORVALEN_DATA_DIR);

// Each test starts from the default record, empty process values and controls filled from both,
// which is the state the dialog opens in.
class MainSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = SettingsRecord::Defaults(kData);
    values_ = {};
    controls_ = FillMainSetup(record_, values_);
  }
  // Ok and the fill test change the process-wide reflectance limit, so it is reset after every
  // test to keep it out of later ones.
  void TearDown() override { SetReflectanceLimit(kDefaultReflectanceLimit); }
  MainSetupOkResult Ok() { return MainSetupOk(controls_, record_, values_); }
  // Entries go through SetSetupControl, which may refuse them; a refusal fails the test with the
  // reason it gives. ASSERT here only returns from this helper.
  void Type(SetupControl c, std::string_view v) {
    std::string why;
    ASSERT_TRUE(SetSetupControl(controls_, c, v, &why)) << why;
  }

  // Temporary folder for the region and table files a test writes; SetUp does not recreate it, so
  // files written earlier in a test stay available.
  test::TestFolder folder_;
  SettingsRecord record_;
  SetupProcessValues values_;
  MainSetupControls controls_;
};

TEST_F(MainSetupTest, FillsFromTheRecordAndTheProcess) {
  // The limit shown comes from the process-wide value, not the record, and appears with four
  // decimals.
  SetReflectanceLimit(0.95f);
  // A sampling of 61 shows as "5 nm" and 31 as "10 nm".
  record_.colorimetricSampling = 61;
  record_.pixelSmoothing = 4;
  record_.sensorWidthMm = 12.345f;
  record_.acquisitionToDisk = true;
  record_.rgbToDisk = true;
  // An illuminant path that does not exist here shows as "--" rather than a file name.
  record_.illuminantFile = "c:\\ORVIX\\illuminantD65.lpd";  // a folder of another system: no such file here
  const MainSetupControls c = FillMainSetup(record_, values_);
  EXPECT_EQ(c.spectralRes, "5 nm");
  EXPECT_EQ(c.smoothing, 4);
  EXPECT_EQ(c.limit, "0.9500");
  EXPECT_EQ(c.secondLimit, "0.000001");
  EXPECT_EQ(c.min, "0.00");
  EXPECT_EQ(c.max, "1.20");
  EXPECT_EQ(c.startOffset, "30.00");
  EXPECT_EQ(c.xAxis, "160.00");
  // 12.345f is shown with two decimals as "12.35".
  EXPECT_EQ(c.sensorWidth, "12.35");
  EXPECT_EQ(c.framesBlack, "10");  // whole numbers as whole numbers
  EXPECT_EQ(c.resolution, "0");
  EXPECT_EQ(c.virtualWhite, "4095");
  EXPECT_EQ((std::array{c.roiLeft, c.roiTop, c.roiRight, c.roiBottom}),
            (std::array<std::string, 4>{"100", "120", "200", "240"}));
  EXPECT_EQ(c.observerName, "CIE1964.tv");
  EXPECT_EQ(c.illuminantName, "--");
  EXPECT_EQ(c.roiFileName, "--");
  // Both to-disk options are set in the record yet show unchecked, because filling the dialog
  // clears them.
  EXPECT_FALSE(c.acquisitionToDisk);
  EXPECT_FALSE(c.rgbToDisk);
  EXPECT_TRUE(c.showColour);
  EXPECT_FALSE(c.show3d);
}

// Edge included disables both limits; automatic ROI enables the box fields; ROI from file unchecks
// automatic ROI, disables the box and enables the file button, and checking automatic ROI again
// unchecks ROI from file.
TEST_F(MainSetupTest, ChecksExcludeAndDisableEachOther) {
  EXPECT_TRUE(SetupControlEnabled(controls_, SetupControl::kLimit));
  EXPECT_FALSE(SetupControlEnabled(controls_, SetupControl::kRoiLeft));
  EXPECT_FALSE(SetupControlEnabled(controls_, SetupControl::kRoiFile));
  Type(SetupControl::kEdgeIncluded, "true");
  EXPECT_FALSE(SetupControlEnabled(controls_, SetupControl::kLimit));
  EXPECT_FALSE(SetupControlEnabled(controls_, SetupControl::kSecondLimit));
  Type(SetupControl::kAutoRoi, "true");
  EXPECT_TRUE(SetupControlEnabled(controls_, SetupControl::kRoiBottom));
  Type(SetupControl::kAutoRoiFile, "true");
  EXPECT_FALSE(controls_.autoRoi);
  EXPECT_FALSE(SetupControlEnabled(controls_, SetupControl::kRoiBottom));
  EXPECT_TRUE(SetupControlEnabled(controls_, SetupControl::kRoiFile));
  Type(SetupControl::kAutoRoi, "true");
  EXPECT_FALSE(controls_.autoRoiFromFile);

  std::string why;
  // Each of these is refused: smoothing 6 is out of range, "7 nm" is not a listed resolution,
  // "yes" is not a boolean text, and the observer name cannot be typed.
  for (auto [c, v] : {std::pair{SetupControl::kSmoothing, "6"}, {SetupControl::kSpectralRes, "7 nm"},
                      {SetupControl::kShow3d, "yes"}, {SetupControl::kObserver, "x.tv"}})
    EXPECT_FALSE(SetSetupControl(controls_, c, v, &why)) << v;
  // SetupControlName and SetupControlByName invert each other, and an unknown name yields no
  // control.
  for (SetupControl c : {SetupControl::kMin, SetupControl::kIlluminant, SetupControl::kShow3d})
    EXPECT_EQ(SetupControlByName(SetupControlName(c)), c);
  EXPECT_FALSE(SetupControlByName("temporary-folder"));
}

// Min is typed above max and the OK sequence swaps them. "10 nm" stores a sampling of 31. "$10" is
// read as the hexadecimal integer 16, and "30.99" in the start offset is stored as 30.
TEST_F(MainSetupTest, OkStoresTheRecordAndTheProcessValues) {
  Type(SetupControl::kMax, "0.5");
  Type(SetupControl::kMin, "1.0");
  Type(SetupControl::kSpectralRes, "10 nm");
  Type(SetupControl::kSmoothing, "4");
  Type(SetupControl::kLimit, "0.875");
  Type(SetupControl::kAutoRoi, "true");
  Type(SetupControl::kRoiLeft, "3");
  Type(SetupControl::kRoiBottom, "$10");
  Type(SetupControl::kShow3d, "true");
  Type(SetupControl::kShowColour, "false");
  controls_.startOffset = "30.99";  // disabled here, but a filled value is stored as a whole number
  record_.acquisitionToDisk = true;
  record_.rgbToDisk = true;
  // Kept so that the illuminant file can be shown unchanged, since OK only stores table files that
  // are chosen through "...".
  const SettingsRecord before = record_;

  const MainSetupOkResult r = Ok();
  EXPECT_TRUE(r.closed);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(record_.plotMin, 0.5);  // swapped
  EXPECT_EQ(record_.plotMax, 1.0);
  EXPECT_EQ(record_.colorimetricSampling, 31);
  EXPECT_EQ(record_.pixelSmoothing, 4);
  EXPECT_EQ(record_.startOffsetMm, 30.0f);
  EXPECT_TRUE(record_.show3dLab);
  EXPECT_FALSE(record_.showColourValues);
  EXPECT_FALSE(record_.acquisitionToDisk);  // cleared at opening, stored as off
  EXPECT_FALSE(record_.rgbToDisk);
  EXPECT_EQ(record_.illuminantFile, before.illuminantFile);
  EXPECT_EQ(record_.virtualWhite, 4095);
  // The limit goes to the process-wide value, which TearDown resets afterwards.
  EXPECT_EQ(ReflectanceLimit(), 0.875f);
  EXPECT_TRUE(values_.autoRoi);
  EXPECT_EQ(values_.roiBox.left, 3);
  EXPECT_EQ(values_.roiBox.bottom, 16);
  // The automatic ROI box takes its top of 120 from the default, which was not typed; with no
  // region file the set text stays empty.
  const RoiOptions o = values_.ToRoiOptions();
  ASSERT_TRUE(o.automaticRoi);
  EXPECT_EQ(o.automaticRoi->top, 120);
  EXPECT_TRUE(o.automaticRoiSet.empty());
  // No speed is computed because calc speed was never checked.
  EXPECT_FALSE(values_.acquisitionSpeed);

  // Opening again shows what was stored.
  const MainSetupControls again = FillMainSetup(record_, values_);
  // Refilling shows the stored values in the same formats: min with two decimals, limit with four,
  // sampling as its resolution text.
  EXPECT_EQ(again.min, "0.50");
  EXPECT_EQ(again.limit, "0.8750");
  EXPECT_EQ(again.spectralRes, "10 nm");
  EXPECT_EQ(again.roiBottom, "16");
}

// Every field is checked before anything is stored. A single bad number leaves the record, the
// process values and the reflectance limit as they were, even after a swap of min and max and a
// checked edge box typed before it.
TEST_F(MainSetupTest, ABadNumberStoresNothingAndKeepsTheDialogOpen) {
  struct Case {
    std::string MainSetupControls::*field;
    std::string text;
    std::string message;
  };
  // "1e999" overflows a double, "1e39" does not fit the float32 field, and "99999999999" does not
  // fit a 32-bit integer.
  const Case cases[] = {
      {&MainSetupControls::limit, "1,5", "'1,5' is not a valid floating point value"},
      {&MainSetupControls::max, "", "'' is not a valid floating point value"},
      {&MainSetupControls::shutter, "1e999", "'1e999' is not a valid floating point value"},
      {&MainSetupControls::sensorWidth, "1e39", "'1e39' is not a valid floating point value"},  // no float32
      {&MainSetupControls::roiTop, "12.5", "'12.5' is not a valid integer value"},
      {&MainSetupControls::resolution, "99999999999", "'99999999999' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    // SetUp is called again so that each case starts from a fresh record, fresh values and fresh
    // controls.
    SetUp();
    Type(SetupControl::kMax, "0.5");
    Type(SetupControl::kMin, "1.0");  // typed before the bad entry, yet not stored
    Type(SetupControl::kEdgeIncluded, "true");
    // The bad text is written straight into the chosen field, bypassing SetSetupControl, which
    // could refuse it.
    controls_.*c.field = c.text;
    const SettingsRecord before = record_;
    const MainSetupOkResult r = Ok();
    EXPECT_FALSE(r.closed) << c.text;
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, c.message);
    EXPECT_EQ(r.messages[0].kind, SetupMessage::Kind::kError);
    // The record is compared both as fields and as its byte image.
    EXPECT_TRUE(record_ == before);
    EXPECT_EQ(record_.ToBytes(), before.ToBytes());
    EXPECT_FALSE(values_.edgeIncluded);
    EXPECT_EQ(ReflectanceLimit(), kDefaultReflectanceLimit);
  }
}

// ROI from file checked with no file chosen refuses OK, unchecks the box and stores nothing
// (plotMax stays 1.2). Because the box is now off, the next OK closes and stores the max of 2.
TEST_F(MainSetupTest, RegionFileFromTheDialog) {
  // Checked without a file: "Invalid ROI File!", the box unchecked, nothing stored, the dialog open.
  Type(SetupControl::kAutoRoiFile, "true");
  Type(SetupControl::kMax, "2");
  MainSetupOkResult r = Ok();
  EXPECT_FALSE(r.closed);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], (SetupMessage{SetupMessage::Kind::kError, "Invalid ROI File!", "Error"}));
  EXPECT_FALSE(controls_.autoRoiFromFile);
  EXPECT_EQ(record_.plotMax, 1.2);
  // Pressed again, it closes.
  EXPECT_TRUE(Ok().closed);
  EXPECT_EQ(record_.plotMax, 2.0);

  // "...": a document that is not a region set is refused; a set is remembered at once.
  SetUp();
  // "bad.roi" is XML with another root, "text.roi" is not XML, "set.roi" holds one readable
  // region, and "broken.roi" has the right root but a region that cannot be read.
  folder_.Write("bad.roi", "<OTHER/>");
  folder_.Write("text.roi", "not xml at all");
  folder_.Write("set.roi", "<SAVED_ROIS><Roi_1 LabelCaption=\"a\" ShapeForm=\"0\" ShowIndex=\"False\" ShowLabel=\"False\" "
                           "absHeight=\"1\" absWidth=\"1\" absTop=\"0\" absLeft=\"1\" absUnitX=\"\" absUnitY=\"\"/></SAVED_ROIS>");
  folder_.Write("broken.roi", "<SAVED_ROIS><Roi_1 ShapeForm=\"9\"/></SAVED_ROIS>");
  Type(SetupControl::kAutoRoiFile, "true");
  // A wrong root, text that is not XML and a missing file all get the same refusal, and no set is
  // remembered.
  for (const char* name : {"bad.roi", "text.roi", "missing.roi"}) {
    const auto m = ChooseSetupRoiFile(controls_, values_, (folder_ / name).string());
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], (SetupMessage{SetupMessage::Kind::kError, "Not a ROI set file", "File Error"}));
    EXPECT_TRUE(values_.autoRoiFile.empty());
  }
  // An accepted set gives no message, and the dialog shows only its leaf name.
  EXPECT_TRUE(ChooseSetupRoiFile(controls_, values_, (folder_ / "set.roi").string()).empty());
  EXPECT_EQ(controls_.roiFileName, "set.roi");
  r = Ok();
  EXPECT_TRUE(r.closed);
  // The XML text of the set travels in the options; with a set chosen, the automatic box is empty.
  EXPECT_NE(values_.ToRoiOptions().automaticRoiSet.find("<SAVED_ROIS>"), std::string::npos);
  EXPECT_FALSE(values_.ToRoiOptions().automaticRoi);

  // A set whose regions do not read is refused at OK with the reader's message; nothing is stored.
  SetUp();
  Type(SetupControl::kAutoRoiFile, "true");
  // The broken set passes the root check when it is chosen, so it can only be refused at OK. The
  // message names the region that failed, and the max of 3 is not stored.
  ASSERT_TRUE(ChooseSetupRoiFile(controls_, values_, (folder_ / "broken.roi").string()).empty());
  Type(SetupControl::kMax, "3");
  r = Ok();
  EXPECT_FALSE(r.closed);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].caption, "File Error");
  EXPECT_NE(r.messages[0].text.find("Roi_1"), std::string::npos);
  EXPECT_EQ(record_.plotMax, 1.2);
}

// Square pixel case: 160 mm over 100 px gives 1.6 mm per pixel, and at 10 frames per second that
// is "16.00". Each failing case gives one warning, unchecks calc speed and clears the speed, but
// the dialog still closes.
TEST_F(MainSetupTest, AcquisitionSpeed) {
  struct Case {
    bool square;
    const char *xAxis, *slit, *sensor, *rate, *shutter, *resolution;
    const char* speed;  // nullptr: "Speed not set."
  };
  const Case cases[] = {
      {true, "160", "0", "0", "10", "0", "100", "16.00"},
      {true, "160", "0", "0", "20", "0", "100", nullptr},    // 32 > 20
      {true, "160", "0", "0", "10", "0", "0", nullptr},      // no resolution
      {false, "160", "25", "10", "25", "2", "0", "10.53"},   // w = 0.4, 25 * 0.4 / 0.95
      {false, "160", "25", "0", "25", "2", "0", nullptr},    // zero sensor width
      {false, "160", "25", "10", "25", "40", "0", nullptr},  // shutter as long as the frame
      {false, "160", "25", "10", "25", "50", "0", nullptr},  // longer: negative
      {false, "160", "0", "10", "25", "0", "0", nullptr},    // zero
  };
  for (const Case& c : cases) {
    SetUp();
    // The X axis is written directly into the controls instead of going through Type.
    controls_.xAxis = c.xAxis;
    Type(SetupControl::kSquarePixel, c.square ? "true" : "false");
    Type(SetupControl::kSlitWidth, c.slit);
    Type(SetupControl::kSensorWidth, c.sensor);
    Type(SetupControl::kFrameRate, c.rate);
    Type(SetupControl::kShutter, c.shutter);
    Type(SetupControl::kResolution, c.resolution);
    Type(SetupControl::kCalcSpeed, "true");
    const MainSetupOkResult r = Ok();
    EXPECT_TRUE(r.closed);
    if (c.speed) {
      EXPECT_TRUE(r.messages.empty());
      ASSERT_TRUE(values_.acquisitionSpeed) << c.rate;
      EXPECT_EQ(*values_.acquisitionSpeed, c.speed);
      EXPECT_TRUE(values_.calculateSpeed);
    } else {
      ASSERT_EQ(r.messages.size(), 1u) << c.rate << " " << c.shutter;
      EXPECT_EQ(r.messages[0],
                (SetupMessage{SetupMessage::Kind::kWarning, "Cannot avoid overlap with this configuration... Speed not set.", ""}));
      EXPECT_FALSE(values_.acquisitionSpeed);
      EXPECT_FALSE(values_.calculateSpeed);
      EXPECT_FALSE(controls_.calcSpeed);
    }
    // The square pixel choice is stored whether or not a speed could be set.
    EXPECT_EQ(record_.squarePixel, c.square);
  }
}

TEST_F(MainSetupTest, TableFilesActAtOnce) {
  std::vector<std::pair<SetupTable, std::filesystem::path>> loaded;
  bool accept = true;
  // The stub loader records each call; when accept is false it adds one message and refuses the
  // file.
  const SetupTableLoader loader = [&](SetupTable t, const std::filesystem::path& p, std::vector<SetupMessage>& m) {
    loaded.emplace_back(t, p);
    if (!accept) m.push_back({SetupMessage::Kind::kError, "bad", {}});
    return accept;
  };
  folder_.Write("A.lpd", "[ILLUMINANT]\n");
  const std::string file = (folder_ / "A.lpd").string();
  EXPECT_TRUE(ChooseSetupTable(controls_, record_, SetupTable::kIlluminant, file, loader).empty());
  // A chosen table goes into the record at once, not at OK.
  EXPECT_EQ(record_.illuminantFile, file);  // at once: a Cancel afterwards keeps it
  EXPECT_EQ(controls_.illuminantName, "A.lpd");
  ASSERT_EQ(loaded.size(), 1u);

  // A missing file is ignored; a path the record cannot hold is refused; a file that does not load changes nothing.
  const std::string before = record_.observerFile;
  EXPECT_TRUE(ChooseSetupTable(controls_, record_, SetupTable::kObserver, (folder_ / "none.tv").string(), loader).empty());
  // One slash plus 255 characters is 256 bytes, one more than a record string holds, so this path
  // is refused with one message.
  const auto tooLong = ChooseSetupTable(controls_, record_, SetupTable::kObserver, "/" + std::string(255, 'x'), loader);
  ASSERT_EQ(tooLong.size(), 1u);
  accept = false;
  EXPECT_EQ(ChooseSetupTable(controls_, record_, SetupTable::kObserver, file, loader).size(), 1u);
  EXPECT_EQ(record_.observerFile, before);
  EXPECT_EQ(controls_.observerName, "CIE1964.tv");
  // Two calls in all: the missing file and the too-long path never reach the loader, and the
  // refused load leaves the observer file and its name unchanged.
  EXPECT_EQ(loaded.size(), 2u);
}

// Loads the startup tables from the data folder, then replaces one table at a time. A good
// illuminant file changes the illuminant and the white point but not the observer. A bad observer
// file reports the parse error and keeps the observer, and a missing file returns false without a
// message.
TEST(ChangeTableFile, ReplacesOneTableAndKeepsTheOtherOnFailure) {
  ColorimetryTables tables;
  ASSERT_TRUE(LoadStartupTables(tables, {}, {}, kData).messages.empty());
  const ColorimetryTables before = tables;
  test::TestFolder folder;
  folder.Write("flat.lpd", [] {
    std::string s = "[ILLUMINANT]\n";
    // Writes 31 entries, 400 to 700 nm in 10 nm steps, each with the value 100.
    for (int nm = 400; nm <= 700; nm += 10) s += std::to_string(nm) + "=100\n";
    return s;
  }());
  folder.Write("bad.tv", "[x]\n400=1,5\n");
  std::vector<TableMessage> m;
  EXPECT_TRUE(ChangeTableFile(tables, TableFileKind::kIlluminant, folder / "flat.lpd", kData, m));
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(tables.illuminant()[0], 100.0f);
  EXPECT_EQ(tables.observer(), before.observer());
  EXPECT_NE(tables.whitePoint().Xn, before.whitePoint().Xn);

  const ColorimetryTables changed = tables;
  EXPECT_FALSE(ChangeTableFile(tables, TableFileKind::kObserver, folder / "bad.tv", kData, m));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "'1,5' is not a valid floating point value");
  EXPECT_EQ(tables.observer(), changed.observer());
  m.clear();
  EXPECT_FALSE(ChangeTableFile(tables, TableFileKind::kObserver, folder / "none.tv", kData, m));
  EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace orv
