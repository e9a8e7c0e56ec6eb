// orvalen-cli classify FILE [FILE...] [--engine kq|ev|ev2] [--calibration F] [--kq-axis F,L,S]
//     [--ratio A,B,R | --threshold WL,T | --default-mask] [--no-blobs] [--no-cumulative]
//     and with one FILE also [--caption T] [--picture OUT.png] [--pixels OUT.csv]
// Apply Model on each image as the image window runs it: the mask, the classification of every kept pixel, blob
// analysis (unless --no-blobs or the system configuration's autoblobanalysis is off), the statistics, and the
// sample added to the cumulative results (created with the first sample) unless --no-cumulative.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>

#include "cli/cli_support.h"
#include "cli/engine_options.h"
#include "cli/plastic_mask_args.h"
#include "common/atomic_file.h"
#include "common/json_writer.h"
#include "image/png_writer.h"
#include "image/readout_text.h"
#include "plastic/apply_model.h"
#include "plastic/engine_classifier.h"
#include "plastic/plastic_view_model.h"

namespace orv::cli {
namespace {

// Printed on every usage error. --caption, --picture and --pixels use the first image only, hence
// the one-file rule.
constexpr char kUsage[] =
    "classify FILE [FILE..] [--engine kq|ev|ev2] [--calibration F] [--kq-axis F,L,S] "
    "[--ratio A,B,R | --threshold WL,T | --default-mask] [--no-blobs] [--no-cumulative] "
    "[--caption T] [--picture OUT.png] [--pixels OUT.csv] (the last three with one FILE)";

void DoubleArray(JsonWriter& json, const std::vector<double>& values) {
  json.BeginArray();
  for (const double v : values) json.Double(v);
  json.EndArray();
}

// Writes the counts as one integer array through the writer's span overload.
void IntArray(JsonWriter& json, const std::vector<std::int64_t>& values) {
  json.IntArray(std::span<const std::int64_t>(values));
}

void StringArray(JsonWriter& json, const std::vector<std::string>& values) {
  json.BeginArray();
  for (const auto& v : values) json.String(v);
  json.EndArray();
}

// The pixel list: "s,l,class,value" and one line per classified pixel in classification order, the value with 17
// significant digits or "nan".
std::string PixelList(const ApplyModelResult& r) {
  std::string text = "s,l,class,value\n";
  char buffer[96];
  // Lines are the outer loop, so the list runs line by line. The index is p = l*samples + s; for
  // example, with 640 samples, l=2 and s=5 give p=1285.
  for (int l = 0; l < r.map.lines; ++l)
    for (int s = 0; s < r.map.samples; ++s) {
      const std::size_t p = static_cast<std::size_t>(l) * static_cast<std::size_t>(r.map.samples) + static_cast<std::size_t>(s);
      const std::int32_t c = r.map.classes[p];
      // Pixels with a negative class are left out of the list.
      if (c < 0) continue;
      const double v = r.values[p];
      if (std::isnan(v))
        std::snprintf(buffer, sizeof buffer, "%d,%d,%d,nan\n", s, l, c);
      else
        std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%.17g\n", s, l, c, v);
      text += buffer;
    }
  return text;
}

// Loops because write() may accept fewer bytes than asked. The span advances by n each time, and a
// result of 0 or less fails the whole write.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// A file staged under a temporary name; published only when every output is complete.
std::optional<StagedFile> Stage(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                                std::ostream& err) {
  // When Create fails, `ok` is false from the start and no piece is written. Finish runs only
  // after every piece was written.
  auto staged = StagedFile::Create(path);
  bool ok = staged.has_value();
  for (std::size_t i = 0; ok && i < pieces.size(); ++i) ok = WriteAll(staged->fd(), pieces[i]);
  if (ok) ok = staged->Finish();
  if (!ok) {
    err << "The file " << path << " could not be written\n";
    return std::nullopt;
  }
  return staged;
}

// One per input file, in argument order. It keeps the view model and the raw result that the
// outputs and the JSON read later.
struct ImageOutcome {
  std::string file;
  PlasticViewModel view;
  ApplyModelResult result;
};

int RunClassify(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  EngineOptions engineOptions;
  // Engine options are taken first. Their errors are reported by TakeEngineOptions, and the run
  // exits 2.
  if (!TakeEngineOptions(args, engineOptions, err)) return 2;
  const auto mask = TakeMaskChoice(args);
  const bool noBlobs = TakeFlag(args, "--no-blobs");
  const bool noCumulative = TakeFlag(args, "--no-cumulative");
  std::string caption, picture, pixels;
  const bool hasCaption = TakeOption(args, "--caption", caption);
  const bool hasPicture = TakeOption(args, "--picture", picture);
  const bool hasPixels = TakeOption(args, "--pixels", pixels);
  // After every option is removed, the rest must be file names. Any leftover "--" word is an
  // unknown option and a usage error.
  bool usageOk = mask.has_value() && !args.empty();
  for (const auto& a : args) usageOk = usageOk && !a.starts_with("--");
  if (args.size() > 1 && (hasCaption || hasPicture || hasPixels)) usageOk = false;
  if ((hasPicture && picture.empty()) || (hasPixels && pixels.empty())) usageOk = false;
  if (!usageOk) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }

  // The system configuration can switch blob analysis off even without --no-blobs.
  const SystemConfig config = SystemConfig::Load(EffectiveProgramFolder());
  const bool blobs = !noBlobs && config.autoBlobAnalysis;
  const auto engine = OpenEngine(engineOptions, err);
  // An engine that is not ready ends the run with exit 1; no message is written here.
  if (!engine->engineReady()) return 1;
  EngineClassifier classifier(*engine);

  std::vector<ImageOutcome> outcomes;
  std::optional<CumulativeResults> cumulative;
  for (const auto& file : args) {
    const auto image = OpenImageOrReport(file, err);
    if (!image) return 1;
    PlasticMaskResult m = MakeChosenMask(*image, *mask);
    // With no mask chosen, ApplyModel gets nullptr. A chosen mask that could not be made stops the
    // run with its error.
    if (mask->kind != MaskChoice::Kind::kNone && !m.mask) {
      err << m.error << "\n";
      return 1;
    }
    ImageOutcome o;
    o.file = file;
    o.result = ApplyModel(*image, m.mask ? &*m.mask : nullptr, classifier);
    if (!o.result.ok) {
      err << o.result.error << "\n";
      return 1;
    }
    // The caption, when given, replaces the image window title as the source of the sample name.
    o.view.SetSample(SampleNameFromCaption(hasCaption ? caption : ImageWindowTitle(file)),
                     AreaPerPixel(image->header()));
    o.view.SetClassification(o.result.map, o.result.counts, classifier.classNames(), o.result.classValues);
    if (blobs)
      o.view.BlobAnalysisAndUpdate(config.plasticNames);
    else
      o.view.UpdateStats(config.plasticNames);
    if (!noCumulative) {
      // Created with the first sample, so "cumulative" is null only under --no-cumulative.
      if (!cumulative) cumulative.emplace();
      o.view.AddSampleTo(*cumulative);
    }
    // Any failing image returns before this point, so no output file is started unless every image
    // succeeded.
    outcomes.push_back(std::move(o));
  }

  // The output files, all staged first and published together.
  std::vector<StagedFile> staged;
  if (hasPicture) {
    const ClassMap& map = outcomes[0].view.picture();
    // The picture's BGR bytes are packed with rows of samples*3 bytes, as the stride below states.
    const std::vector<std::uint8_t> bgr = map.PictureBgr();
    PngPixels px{bgr.data(), map.samples, map.lines, static_cast<std::size_t>(map.samples) * 3, PngPixelOrder::kBgr};
    const PngEncoded png = EncodePng(px);
    if (!png.ok) {
      err << "The file " << picture << " could not be written: " << png.message << "\n";
      return 1;
    }
    std::vector<std::span<const std::uint8_t>> pieces(png.pieces.begin(), png.pieces.end());
    auto f = Stage(picture, pieces, err);
    if (!f) return 1;
    staged.push_back(std::move(*f));
  }
  if (hasPixels) {
    const std::string text = PixelList(outcomes[0].result);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The pixel list goes out as a single piece.
    auto f = Stage(pixels, std::span(&bytes, 1), err);
    if (!f) return 1;
    staged.push_back(std::move(*f));
  }
  // Publishing starts only after every output was staged, so a failed encode or staging leaves no
  // output file published.
  for (auto& f : staged)
    if (!f.Publish()) {
      err << "The file " << f.target().string() << " could not be written\n";
      return 1;
    }

  // The JSON is built only after the files are published, so a write failure prints nothing on
  // `out`.
  JsonWriter json;
  json.BeginObject();
  json.Key("images").BeginArray();
  for (const auto& o : outcomes) {
    const PlasticViewModel& v = o.view;
    json.BeginObject();
    json.Key("file").String(o.file);
    json.Key("sampleName").String(v.sampleName());
    json.Key("classCount").Int(v.classCount());
    json.Key("classNames");
    StringArray(json, v.classNames());
    json.Key("areaPerPixel").Double(v.areaPerPixel());
    json.Key("counts");
    IntArray(json, o.result.counts);
    json.Key("masked").Int(o.result.masked);
    json.Key("unclassified").Int(o.result.unclassified);
    json.Key("blobAnalysis").Bool(v.blobAnalysisDone());
    json.Key("blobs").BeginArray();
    for (const Blob& b : v.blobs().blobs) {
      json.BeginObject();
      json.Key("label").Int(b.label);
      json.Key("pixels").Int(b.pixels);
      json.Key("class").Int(b.cls);
      json.EndObject();
    }
    json.EndArray();
    const PlasticStatistics& st = v.stats();
    json.Key("stats").BeginObject();
    json.Key("counts");
    IntArray(json, st.counts);
    json.Key("total").Int(st.total);
    json.Key("percent");
    DoubleArray(json, st.percent);
    json.Key("area");
    DoubleArray(json, st.area);
    json.Key("pie");
    IntArray(json, st.pie);
    json.Key("memo");
    StringArray(json, st.memo);
    json.EndObject();
    json.Key("histogram");
    json.IntArray(std::span<const std::int64_t>(v.histogram()));
    json.EndObject();
  }
  json.EndArray();
  json.Key("cumulative");
  // Null only when --no-cumulative was given.
  if (!cumulative) {
    json.Null();
  } else {
    json.BeginObject();
    json.Key("rows").BeginArray();
    for (const auto& row : cumulative->rows()) {
      json.BeginArray();
      for (const auto& cell : row) json.String(cell);
      json.EndArray();
    }
    json.EndArray();
    json.Key("ppPixels").Int(static_cast<std::int64_t>(cumulative->ppPixels()));
    json.Key("pePixels").Int(static_cast<std::int64_t>(cumulative->pePixels()));
    json.Key("totalPixels").Int(static_cast<std::int64_t>(cumulative->totalPixels()));
    json.Key("ppArea").Double(cumulative->ppArea());
    json.Key("peArea").Double(cumulative->peArea());
    json.Key("totalArea").Double(cumulative->totalArea());
    json.Key("pie");
    IntArray(json, cumulative->pie());
    json.EndObject();
  }
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// Registers "classify" when this namespace-scope object is constructed.
CommandRegistrar reg{{"classify", kUsage, RunClassify}};

}  // namespace
}  // namespace orv::cli
