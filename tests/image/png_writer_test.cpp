// The PNG writer against libpng's reader and zlib's inflate: every case is decoded and compared pixel for
// pixel, and its chunks and zlib stream are checked on their own.
#include "image/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/atomic_file.h"

namespace orv {
namespace {

// Pixels with gradients, flat runs and noise, so that the filter and the matcher both have work.
struct TestPicture {
  int width = 0;
  int height = 0;
  // Bytes per row, counting padPixels extra pixels of three bytes each; width 7 with one pad pixel
  // gives 24 bytes, of which the last 3 are padding the writer must skip.
  std::size_t stride = 0;
  std::vector<std::uint8_t> bytes;
  PngPixelOrder order = PngPixelOrder::kRgb;

  // Columns are cut into thirds: the left third is a gradient in x and y, the middle third is grey
  // that changes every 4 rows (flat runs), and the right third is noise from a generator seeded
  // with seed, so the same seed always rebuilds the same picture. Values past 255 wrap when cast
  // to a byte.
  TestPicture(int w, int h, int padPixels, PngPixelOrder o, unsigned seed)
      : width(w), height(h), stride(static_cast<std::size_t>(w + padPixels) * 3), order(o) {
    bytes.assign(stride * static_cast<std::size_t>(h), 0xEE);  // padding stays 0xEE and must not show
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
        // With width 1, both w / 3 and 2 * w / 3 are 0, so the single column falls in the noise
        // third.
        if (x < w / 3) {
          p[0] = static_cast<std::uint8_t>(x * 7 + y);
          p[1] = static_cast<std::uint8_t>(y * 3);
          p[2] = static_cast<std::uint8_t>(255 - x);
        } else if (x < 2 * w / 3) {
          p[0] = p[1] = p[2] = static_cast<std::uint8_t>(y / 4 * 40);
        } else {
          p[0] = static_cast<std::uint8_t>(rng());
          p[1] = static_cast<std::uint8_t>(rng());
          p[2] = static_cast<std::uint8_t>(rng());
        }
      }
    }
  }

  // The view points into bytes, so the picture must stay alive for as long as the view is used.
  PngPixels view() const { return PngPixels{bytes.data(), width, height, stride, order}; }

  // Red, green, blue of pixel (x, y).
  void rgb(int x, int y, std::uint8_t out[3]) const {
    const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
    const bool bgr = order == PngPixelOrder::kBgr;
    out[0] = p[bgr ? 2 : 0];
    out[1] = p[1];
    out[2] = p[bgr ? 0 : 2];
  }
};

// PNG stores lengths, sizes and CRCs most significant byte first; the bytes 00 00 00 0D read as
// 13.
std::uint32_t BigEndian(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Walks the chunks (checking each CRC) and returns the IDAT data joined; expects IHDR first, the IDATs in one
// run and IEND last.
std::vector<std::uint8_t> CheckChunks(const std::vector<std::uint8_t>& file, int width, int height) {
  static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_GE(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), sig, 8), 0);
  std::vector<std::string> types;
  std::vector<std::uint8_t> idat;
  std::size_t at = 8;
  // Each chunk is 4 length bytes, 4 type bytes, length data bytes and 4 CRC bytes, hence the 12.
  // Fewer than 12 leftover bytes end the loop, and the check after it reports them.
  while (at + 12 <= file.size()) {
    const std::uint32_t length = BigEndian(file.data() + at);
    EXPECT_LE(at + 12 + length, file.size());
    // Stops before reading past the end when a length field is too large.
    if (at + 12 + length > file.size()) break;
    const std::string type(reinterpret_cast<const char*>(file.data() + at + 4), 4);
    const std::uint8_t* data = file.data() + at + 8;
    // The CRC covers the type and the data but not the length, so it starts 4 bytes into the chunk
    // and spans 4 + length bytes.
    EXPECT_EQ(BigEndian(data + length), crc32(0, file.data() + at + 4, 4 + length)) << "CRC of " << type;
    if (type == "IHDR") {
      EXPECT_EQ(length, 13u);
      EXPECT_EQ(BigEndian(data), static_cast<std::uint32_t>(width));
      EXPECT_EQ(BigEndian(data + 4), static_cast<std::uint32_t>(height));
      // Bit depth 8 and colour type 2, which is truecolour without alpha.
      EXPECT_EQ(data[8], 8);
      EXPECT_EQ(data[9], 2);
    }
    if (type == "IDAT") idat.insert(idat.end(), data, data + length);
    // Only changes of type are recorded, so consecutive IDATs count once; IDATs split by another
    // chunk would list IDAT twice and fail the order check.
    if (types.empty() || types.back() != type) types.push_back(type);
    at += 12 + length;
  }
  EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  return idat;
}

// Inflates the zlib stream (which checks the adler-32 trailer) and checks its length and that nothing follows.
void CheckZlibStream(const std::vector<std::uint8_t>& idat, int width, int height) {
  // Each row is one filter byte plus three bytes per pixel; 13 x 3 pixels gives 3 * (1 + 39) = 120
  // bytes.
  const std::size_t expected = static_cast<std::size_t>(height) * (1 + static_cast<std::size_t>(width) * 3);
  // The 16 spare bytes let a stream that inflates to too much show up as a wrong total_out rather
  // than only as a full buffer.
  std::vector<std::uint8_t> raw(expected + 16);
  z_stream zs{};
  ASSERT_EQ(inflateInit(&zs), Z_OK);
  zs.next_in = const_cast<Bytef*>(idat.data());
  zs.avail_in = static_cast<uInt>(idat.size());
  zs.next_out = raw.data();
  zs.avail_out = static_cast<uInt>(raw.size());
  // The whole input and output are given in one call; Z_STREAM_END means the stream ended and its
  // adler-32 trailer matched.
  const int rc = inflate(&zs, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (zs.msg ? zs.msg : "");
  EXPECT_EQ(zs.total_out, expected);
  // Input left over after the stream's end means the IDAT data carries extra bytes.
  EXPECT_EQ(zs.avail_in, 0u) << "data after the end of the zlib stream";
  inflateEnd(&zs);
}

// libpng's reading of the file into red-green-blue rows.
std::vector<std::uint8_t> DecodeWithLibpng(const std::vector<std::uint8_t>& file, int width, int height) {
  png_image image{};
  // The simplified API needs the version set before the read begins.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    ADD_FAILURE() << "libpng: " << image.message;
    // An empty result makes the size assertion in ExpectSamePixels fail instead of reading out of
    // bounds.
    return {};
  }
  EXPECT_EQ(image.width, static_cast<png_uint_32>(width));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(height));
  // Asking for 8-bit RGB makes libpng convert whatever the file stores into the layout that rgb()
  // produces.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng choose packed rows, width * 3 bytes apart, which is the layout
  // ExpectSamePixels indexes.
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng: " << image.message;
    return {};
  }
  return out;
}

void ExpectSamePixels(const TestPicture& picture, const std::vector<std::uint8_t>& decoded) {
  ASSERT_EQ(decoded.size(), static_cast<std::size_t>(picture.width) * picture.height * 3);
  int differing = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t want[3];
      picture.rgb(x, y, want);
      const std::uint8_t* got = decoded.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
      // Every mismatch is counted, but only the first five are reported, so that a broken encoder
      // does not flood the output.
      if (std::memcmp(want, got, 3) != 0 && differing++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(got[0]) << "," << int(got[1]) << ","
                      << int(got[2]) << " instead of " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
    }
  }
  EXPECT_EQ(differing, 0);
}

// stripRows 0 is the case labelled as automatic strips; the other values run from one row per
// strip to more rows than the picture has.
struct Case {
  const char* what;
  int width, height, padPixels, stripRows;
  PngPixelOrder order;
};

TEST(PngWriter, LibpngAndInflateReadBackTheSamePixels) {
  const Case cases[] = {
      {"one pixel", 1, 1, 0, 0, PngPixelOrder::kRgb},
      {"one pixel, padded blue-green-red", 1, 1, 3, 0, PngPixelOrder::kBgr},
      {"one column, a strip per row", 1, 9, 0, 1, PngPixelOrder::kRgb},
      {"one row, wide", 5001, 1, 0, 0, PngPixelOrder::kBgr},
      {"more workers than rows", 13, 3, 1, 1, PngPixelOrder::kRgb},
      {"rows not a multiple of the strip", 7, 23, 1, 5, PngPixelOrder::kBgr},
      {"odd width, strips of 3 rows", 333, 100, 3, 3, PngPixelOrder::kRgb},
      {"automatic strips", 1001, 777, 3, 0, PngPixelOrder::kBgr},
      {"one strip for all", 257, 65, 0, 1000, PngPixelOrder::kRgb},
  };
  // The seed changes for each case, so each picture has different noise while the whole run stays
  // repeatable.
  unsigned seed = 1;
  for (const Case& c : cases) {
    const TestPicture picture(c.width, c.height, c.padPixels, c.order, seed++);
    // Each picture is encoded with 1, 2 and 8 workers, and the trace names both the case and the
    // worker count on any failure.
    for (const unsigned workers : {1u, 2u, 8u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(workers) + " workers");
      PngWriteOptions options;
      options.workers = workers;
      options.stripRows = c.stripRows;
      const PngEncoded encoded = EncodePng(picture.view(), options);
      ASSERT_TRUE(encoded.ok) << encoded.message;
      const std::vector<std::uint8_t> file = encoded.Joined();
      // size() must agree with the length of the joined pieces.
      EXPECT_EQ(file.size(), encoded.size());
      const std::vector<std::uint8_t> idat = CheckChunks(file, c.width, c.height);
      CheckZlibStream(idat, c.width, c.height);
      ExpectSamePixels(picture, DecodeWithLibpng(file, c.width, c.height));
    }
  }
}

// The bytes must be identical whatever the number of workers; with strips of 4 rows, the 211 rows
// make 53 strips to share out.
TEST(PngWriter, SameFileWhateverTheNumberOfWorkers) {
  const TestPicture picture(301, 211, 2, PngPixelOrder::kBgr, 7);
  PngWriteOptions options;
  options.stripRows = 4;
  options.workers = 1;
  const std::vector<std::uint8_t> one = EncodePng(picture.view(), options).Joined();
  for (const unsigned workers : {2u, 8u}) {
    options.workers = workers;
    EXPECT_EQ(EncodePng(picture.view(), options).Joined(), one) << workers << " workers";
  }
}

TEST(PngWriter, EmptyOrMalformedPicturesAreRefused) {
  const std::uint8_t pixel[3] = {1, 2, 3};
  // In order: zero width, zero height, no data, and a stride of 3 bytes for a width needing 6.
  const PngPixels bad[] = {
      {pixel, 0, 1, 3, PngPixelOrder::kRgb},
      {pixel, 1, 0, 3, PngPixelOrder::kRgb},
      {nullptr, 1, 1, 3, PngPixelOrder::kRgb},
      {pixel, 2, 1, 3, PngPixelOrder::kRgb},  // rows shorter than two pixels
  };
  for (const PngPixels& p : bad) {
    const PngEncoded encoded = EncodePng(p);
    EXPECT_FALSE(encoded.ok);
    EXPECT_FALSE(encoded.message.empty());
  }
}

// Each test gets its own folder, named after the random seed and the test, and the folder is
// emptied first so that leftovers from an earlier run cannot affect the listing.
class PngFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvalen_png_writer_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // The names are sorted because directory_iterator visits entries in no fixed order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::uint8_t> Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path folder_;
};

TEST_F(PngFileTest, ReplacesAnExistingFileWithTheWholePicture) {
  const TestPicture picture(99, 45, 1, PngPixelOrder::kBgr, 3);
  const auto path = folder_ / "out.png";
  const std::vector<std::uint8_t> old(100000, 0x55);  // longer than the new file: nothing of it may remain
  ASSERT_TRUE(WriteFileAtomically(path, old));
  PngWriteOptions options;
  options.stripRows = 7;
  options.workers = 2;
  const PngWriteResult written = WritePngFile(path, picture.view(), options);
  ASSERT_TRUE(written.ok) << written.message;
  const std::vector<std::uint8_t> file = Read(path);
  // The file on disk must equal the in-memory encoding made with the same options.
  EXPECT_EQ(file, EncodePng(picture.view(), options).Joined());
  ExpectSamePixels(picture, DecodeWithLibpng(file, 99, 45));
  // Only the target remains, so the write left no temporary file beside it.
  EXPECT_EQ(Names(), std::vector<std::string>{"out.png"});
}

TEST_F(PngFileTest, FailureNamesTheFileAndTheReasonAndLeavesNoFile) {
  const TestPicture picture(10, 10, 0, PngPixelOrder::kRgb, 4);
  // A missing folder: nothing is created.
  const auto missing = folder_ / "no" / "such" / "out.png";
  PngWriteResult written = WritePngFile(missing, picture.view());
  EXPECT_FALSE(written.ok);
  // The reason is the system's text for a missing directory, placed after the path.
  EXPECT_EQ(written.message, "Cannot write " + missing.string() + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "no"));

  // The name is a folder with something in it: the folder and its contents stay, no temporary file is left.
  const auto taken = folder_ / "taken.png";
  std::filesystem::create_directories(taken);
  ASSERT_TRUE(WriteFileAtomically(taken / "keep", std::vector<std::uint8_t>{1, 2, 3}));
  written = WritePngFile(taken, picture.view());
  EXPECT_FALSE(written.ok);
  // rfind(prefix, 0) == 0 is a starts-with test; only the prefix is compared, because the reason
  // given for a directory in the way varies by system.
  EXPECT_EQ(written.message.rfind("Cannot write " + taken.string() + ": ", 0), 0u) << written.message;
  EXPECT_TRUE(std::filesystem::is_directory(taken));
  EXPECT_EQ(Read(taken / "keep"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Names(), std::vector<std::string>{"taken.png"});

  // A picture that cannot be encoded is not written at all.
  written = WritePngFile(folder_ / "empty.png", PngPixels{});
  EXPECT_FALSE(written.ok);
  EXPECT_EQ(written.message.rfind("Cannot write " + (folder_ / "empty.png").string() + ": ", 0), 0u);
  // Nothing new appears in the folder, so the failed encoding created no file.
  EXPECT_EQ(Names(), std::vector<std::string>{"taken.png"});
}

}  // namespace
}  // namespace orv
