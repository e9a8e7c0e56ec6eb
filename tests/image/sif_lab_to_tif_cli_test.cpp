/*
 * Runs the sif-lab-to-tif command of the command-line tool and checks its exit code and its output
 * streams. A good conversion prints one JSON line, which must match text built with the same
 * JsonWriter, and writes the same bytes as a direct ConvertSifLabToTif call. Refusals of the input
 * exit with 1 and print the converter's message. Malformed arguments exit with 2 and print the
 * usage line.
 */
#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "common/json_writer.h"
#include "image/lab_sif_util.h"
#include "image/sif_lab_to_tif.h"
#include "sif/sif_test_util.h"

namespace orv {
namespace {

using test::Cli;
using test::CliRun;
using test::LabSifBytes;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

TEST(SifLabToTifCli, ConvertsAndReportsTheProgressLines) {
  TempFolder dir;
  WriteBytes(dir / "in.sif", LabSifBytes({.lines = 25, .samples = 30}));
  const CliRun r = Cli({"sif-lab-to-tif", (dir / "in.sif").string(), (dir / "out.tif").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  JsonWriter json;
  json.BeginObject();
  json.Key("file").String((dir / "out.tif").string());
  json.Key("lines").Int(25);
  json.Key("samples").Int(30);
  json.Key("progress").IntArray(std::span<const int>(std::vector<int>{0, 10, 20}));
  json.EndObject();
  EXPECT_EQ(r.out, json.str() + "\n");
  EXPECT_EQ(r.err, "");
  // The same bytes as the converter itself writes.
  ASSERT_TRUE(ConvertSifLabToTif(dir / "in.sif", dir / "core.tif").ok);
  EXPECT_EQ(ReadBytes(dir / "out.tif"), ReadBytes(dir / "core.tif"));
}

TEST(SifLabToTifCli, RefusalsExitOneWithTheMessageAndBadArgumentsTwo) {
  TempFolder dir;
  WriteBytes(dir / "counts.sif", LabSifBytes({.lines = 5, .samples = 6, .dataType = 0}));
  WriteBytes(dir / "v15.sif", LabSifBytes({.lines = 5, .samples = 6, .magic = "QX1.5.MD"}));
  // Builds a valid file, keeps its full size as need, then drops the last byte, so the truncation
  // message names need and need - 1.
  auto cut = LabSifBytes({.lines = 5, .samples = 6});
  const std::uint64_t need = cut.size();
  cut.pop_back();
  WriteBytes(dir / "cut.sif", cut);
  const std::pair<std::string, std::string> refusals[] = {
      {"counts.sif", "Not a Sif Lab File!"},
      {"v15.sif", "Error in Sif Version!"},
      {"missing.sif", "Error reading image information!"},
      {"cut.sif", TruncatedSifMessage("cut.sif", need, need - 1)},
  };
  for (const auto& [file, message] : refusals) {
    const CliRun r = Cli({"sif-lab-to-tif", (dir / file).string(), (dir / "out.tif").string()});
    EXPECT_EQ(r.code, 1) << file;
    EXPECT_EQ(r.err, message + "\n");
    EXPECT_EQ(r.out, "");
    // Checked for every refused input: out.tif never appears, so a refusal leaves no partial
    // output.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.tif"));
  }
  // Argument faults exit with 2: too few or too many positionals, an unknown option, or an empty
  // input path.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"sif-lab-to-tif"}, {"sif-lab-to-tif", "a.sif"}, {"sif-lab-to-tif", "a.sif", "b.tif", "c"},
           {"sif-lab-to-tif", "a.sif", "--x"}, {"sif-lab-to-tif", "", "b.tif"}}) {
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, 2) << args.size();
    EXPECT_NE(r.err.find("usage: orvalen-cli sif-lab-to-tif IN OUT"), std::string::npos);
  }
}

}  // namespace
}  // namespace orv
