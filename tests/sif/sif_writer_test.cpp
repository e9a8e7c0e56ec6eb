#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "sif/sif_file.h"
#include "sif_test_util.h"

namespace orv {
namespace {

using test::ReadBytes;
using test::SmallScan;
using test::TempFolder;

struct Staged {
  SifHeader header;
  TPixelForReflect table;
  TReflVisDati coeff;
  std::vector<std::uint16_t> dark, white;
  std::vector<std::uint8_t> data;
};

Staged ReadBack(const std::filesystem::path& path) {
  Staged s;
  SifLayout layout;
  EXPECT_GT(ReadSifHeader(path, s.header, &layout), 0);
  s.dark.resize(layout.referenceBytes / 2);
  s.white.resize(layout.referenceBytes / 2);
  s.data.resize(s.header.onDisk ? 0 : layout.dataBytes);
  EXPECT_EQ(ReadSifData(path, s.header, s.table, s.data, s.dark, s.white, s.coeff), 0);
  return s;
}

TEST(SifWriter, WritesTheGeneratorsBytesForEveryVersion) {
  TempFolder dir;
  for (const auto& o : {SmallScan(14), SmallScan(15), SmallScan(16), SmallScan(16, true), SmallScan(16, false, true)}) {
    SCOPED_TRACE(o.version * 10 + o.lab * 2 + o.onDisk);
    const SyntheticScan scan(o);
    ASSERT_EQ(scan.Write(dir / "scan.sif"), SifWriteError::kNone);
    EXPECT_EQ(ReadBytes(dir / "scan.sif"), scan.FileBytes());
  }
}

// Read a file and write it again: the same bytes, including header padding and reserved bytes that this
// program does not interpret.
TEST(SifWriter, ReadAndWriteAgainIsByteExact) {
  TempFolder dir;
  for (bool lab : {false, true}) {
    auto file = SyntheticScan(SmallScan(16, lab)).FileBytes();
    file[8 + 11] = 0xAB;   // after the name
    file[8 + 13] = 0x01;   // reserved after the name
    file[8 + 139] = 0xCD;  // after the comments
    file[8 + 200] = 0x5A;  // reserved tail
    test::WriteBytes(dir / "in.sif", file);
    const Staged s = ReadBack(dir / "in.sif");
    ASSERT_EQ(WriteSif16(dir / "out.sif", s.header, s.table, s.coeff, s.dark, s.white, s.data), SifWriteError::kNone);
    EXPECT_EQ(ReadBytes(dir / "out.sif"), file);
  }
}

TEST(SifWriter, DataCanArriveLineByLine) {
  TempFolder dir;
  const SyntheticScan scan(SmallScan());
  auto writer = SifWriter::Begin(dir / "lines.sif", scan.header(), scan.bandTable(), scan.whiteCoeff(), scan.darkRef(),
                                 scan.whiteRef());
  ASSERT_NE(writer, nullptr);
  std::vector<std::uint8_t> line(scan.LineBytes());
  for (int l = 0; l < scan.options().lines; ++l) {
    scan.Line(l, line);
    ASSERT_TRUE(writer->WriteData(line));
  }
  EXPECT_EQ(writer->Commit(), SifWriteError::kNone);
  EXPECT_EQ(ReadBytes(dir / "lines.sif"), scan.FileBytes());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"lines.sif"});
}

// Whatever goes wrong, the real name keeps its old content and no temporary file stays behind.
TEST(SifWriter, FailedWritesLeaveTheOldFileAndNoLeftovers) {
  TempFolder dir;
  const auto target = dir / "keep.sif";
  test::WriteBytes(target, {'o', 'l', 'd'});
  const SyntheticScan scan(SmallScan());
  const auto& h = scan.header();
  const auto data = scan.Data();

  // Too little data, then too much.
  {
    auto w = SifWriter::Begin(target, h, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->WriteData(std::span<const std::uint8_t>(data).first(data.size() - 1)));
    EXPECT_EQ(w->Commit(), SifWriteError::kIncomplete);
  }
  {
    auto w = SifWriter::Begin(target, h, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->WriteData(data));
    EXPECT_FALSE(w->WriteData(std::vector<std::uint8_t>{1}));
    EXPECT_EQ(w->Commit(), SifWriteError::kIncomplete);
  }
  // Abandoned without a commit.
  {
    auto w = SifWriter::Begin(target, h, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->WriteData(data));
  }
  // Parts that do not fit the header.
  std::vector<std::uint16_t> shortDark(scan.darkRef().begin(), scan.darkRef().end() - 1);
  TPixelForReflect shortTable(scan.bandTable().begin(), scan.bandTable().end() - 1);
  SifHeader noBands = h;
  noBands.bands = 0;
  SifHeader labIn15 = h;
  labIn15.dataType = 1;
  EXPECT_EQ(WriteSif16(target, h, scan.bandTable(), scan.whiteCoeff(), shortDark, scan.whiteRef(), data),
            SifWriteError::kInvalidImage);
  EXPECT_EQ(WriteSif16(target, h, shortTable, scan.whiteCoeff(), scan.darkRef(), scan.whiteRef(), data),
            SifWriteError::kInvalidImage);
  EXPECT_EQ(WriteSif16(target, noBands, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef(), data),
            SifWriteError::kInvalidImage);
  SifWriteError e = SifWriteError::kNone;
  EXPECT_EQ(SifWriter::Begin(target, labIn15, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef(), &e,
                             kSifVersion15),
            nullptr);
  EXPECT_EQ(e, SifWriteError::kInvalidImage);
  EXPECT_EQ(WriteSif16(target, h, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef(),
                       std::span<const std::uint8_t>(data).first(10)),
            SifWriteError::kIncomplete);

  EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.sif"});

  // A folder that does not exist.
  EXPECT_EQ(WriteSif16(dir / "no" / "such.sif", h, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef(),
                       data),
            SifWriteError::kCannotCreate);
}

// A disk that fills up in the middle of the image data: the write fails, the old file stays, nothing else
// is left. The file-size limit stands in for the full disk, in a child process.
int WriteWithFileSizeLimit(const TempFolder& dir, const std::filesystem::path& target) {
  SyntheticScanOptions o;
  o.lines = 40;
  o.samples = 50;
  const SyntheticScan scan(o);
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{100000, 100000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const SifWriteError e = scan.Write(target);
  const bool clean = e == SifWriteError::kWriteFailed && ReadBytes(target).size() == 3 && dir.Entries().size() == 1;
  // The child leaves through exit(), which runs no destructors: it removes its own scratch folder here.
  std::error_code ec;
  std::filesystem::remove_all(dir.path(), ec);
  return clean ? 0 : 1;
}

TEST(SifWriterDeathTest, DiskFullDuringTheDataFailsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder dir;
  const auto target = dir / "full.sif";
  test::WriteBytes(target, {'o', 'l', 'd'});
  EXPECT_EXIT(std::exit(WriteWithFileSizeLimit(dir, target)), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.Entries().size(), 1u);
}

}  // namespace
}  // namespace orv
