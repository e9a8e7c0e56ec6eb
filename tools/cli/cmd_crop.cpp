// orvalen-cli crop FILE (--rect|--ellipse) S0,L0,S1,L1 OUT: a region drawn with "&Crop Image" down. A
// file-backed image writes the region's whole box from its file to OUT with the extension ".sif"; an image in
// memory opens the cut image (zeros outside the mask), written there the same way.
#include <ostream>

#include "cli/cli_support.h"
#include "cli/roi_args.h"
#include "common/json_writer.h"
#include "image/crop.h"
#include "sif/sif_file.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "crop FILE (--rect|--ellipse) S0,L0,S1,L1 OUT";

int RunCrop(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  const auto geometry = TakeRoiGeometry(args, err, true);
  if (!geometry || args.size() != 2) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  if (image->isLab()) {
    err << kCropLabRefused << "\n";
    return 1;
  }
  const auto roi = MakeRoiOrReport(*geometry, RoiGeometryOf(*image), err);
  if (!roi) return 1;

  CropResult result;
  if (image->onDisk()) {
    result = WriteCroppedImage(*image, *roi, args[1]);
  } else {
    std::string why;
    const auto cut = CropInMemory(*image, *roi, &why);
    if (!cut) {
      err << why << "\n";
      return 1;
    }
    std::error_code ec;
    result.path = CropTargetName(args[1]);
    if (std::filesystem::exists(result.path, ec) && std::filesystem::equivalent(result.path, args[0], ec)) {
      err << "The cropped image cannot replace its source " << result.path.string() << "\n";
      return 1;
    }
    result.header = cut->header();
    if (WriteSif16(result.path, cut->header(), cut->bandTable(), cut->whiteCoeff(), cut->darkRef(), cut->whiteRef(),
                   cut->CubeBytes()) != SifWriteError::kNone)
      result.error = "The file " + result.path.string() + " could not be written";
  }
  if (!result.error.empty()) {
    err << result.error << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("path").String(result.path.string());
  json.Key("lines").Int(result.header.lines);
  json.Key("samples").Int(result.header.samples);
  json.Key("widthMm").Float(result.header.widthMm);
  json.Key("lengthMm").Float(result.header.lengthMm);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"crop", kUsage, RunCrop}};

}  // namespace
}  // namespace orv::cli
