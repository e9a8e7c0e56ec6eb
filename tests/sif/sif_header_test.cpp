/*
 * Checks the 280-byte byte image of SifHeader. The tests pin where ToBytes places each field and
 * require FromBytes then ToBytes to reproduce any image exactly. They also cover the name and
 * comments, each stored as a length byte followed by characters: setters cut the text and readers
 * stay inside the field.
 */
#include "sif/sif_header.h"

#include <gtest/gtest.h>

#include "common/le_io.h"

namespace orv {
namespace {

// Every field differs from its default, and reserved[i] is i * 3 + 1, so a misplaced field shows
// as a wrong byte.
SifHeader FilledHeader() {
  SifHeader h;
  h.SetName("Leaf 3");
  h.SetComments("second pass, lamp warm");
  h.acquiredAt = 45123.75;
  h.lines = 0x1234;
  h.samples = 0xABCD;
  h.widthMm = 123.5f;
  h.lengthMm = -2.0f;
  h.bands = 200;
  h.dataType = 1;
  h.onDisk = 7;
  for (std::size_t i = 0; i < h.reserved.size(); ++i) h.reserved[i] = static_cast<std::uint8_t>(i * 3 + 1);
  h.reservedAfterName = {9, 8, 7, 6};
  return h;
}

TEST(SifHeader, FieldsSitAtTheirOffsets) {
  const SifHeader h = FilledHeader();
  const auto bytes = h.ToBytes();
  std::span<const std::uint8_t> b(bytes);
  EXPECT_EQ(bytes.size(), 280u);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 7), "Leaf 3");
  // reservedAfterName starts at byte 12.
  EXPECT_EQ(b[12], 9);
  EXPECT_EQ(GetLE<double>(b, 16), 45123.75);
  EXPECT_EQ(GetLE<std::uint16_t>(b, 24), 0x1234);
  EXPECT_EQ(GetLE<std::uint16_t>(b, 26), 0xABCD);
  EXPECT_EQ(GetLE<float>(b, 28), 123.5f);
  EXPECT_EQ(GetLE<float>(b, 32), -2.0f);
  // The comments length byte: "second pass, lamp warm" is 22 characters.
  EXPECT_EQ(b[36], 22);
  EXPECT_EQ(GetLE<std::int32_t>(b, 140), 200);
  EXPECT_EQ(GetLE<std::int32_t>(b, 144), 1);
  EXPECT_EQ(GetLE<std::int32_t>(b, 148), 7);
  // Reserved bytes run from 152 to 279, 128 bytes; the first holds 0 * 3 + 1 and the last 127 * 3
  // + 1.
  EXPECT_EQ(b[152], 1);
  EXPECT_EQ(b[279], static_cast<std::uint8_t>(127 * 3 + 1));
}

TEST(SifHeader, ByteImageRoundTripsIncludingPaddingAndReservedBytes) {
  auto bytes = FilledHeader().ToBytes();
  // Padding after the strings is ignored by readers but must survive a read and a write unchanged.
  bytes[11] = 0xEE;
  bytes[139] = 0xDD;
  const SifHeader back = SifHeader::FromBytes(bytes);
  EXPECT_EQ(back.ToBytes(), bytes);
  EXPECT_EQ(back.name(), "Leaf 3");
  EXPECT_EQ(back.comments(), "second pass, lamp warm");
}

// Fields start full of 0xFF: 15 characters are cut to 10 with length byte 10, and the byte after
// the text is zeroed; 150 comment characters become 100.
TEST(SifHeader, TextsAreCutToTheirLimitsAndPaddingCleared) {
  SifHeader h;
  h.nameField.fill(0xFF);
  h.SetName("ABCDEFGHIJKLMNO");  // 15 characters
  EXPECT_EQ(h.name(), "ABCDEFGHIJ");
  EXPECT_EQ(h.nameField[0], 10);
  EXPECT_EQ(h.nameField[11], 0);
  h.SetComments(std::string(150, 'c'));
  EXPECT_EQ(h.comments(), std::string(100, 'c'));
  EXPECT_EQ(h.commentsField[101], 0);
}

// Length bytes larger than the field return only what the field holds: 11 name bytes and 103
// comment bytes after the length byte.
TEST(SifHeader, HostileLengthBytesStayInsideTheirFields) {
  SifHeader h;
  h.nameField.fill('n');
  h.nameField[0] = 255;
  h.commentsField.fill('c');
  h.commentsField[0] = 250;
  EXPECT_EQ(h.name(), std::string(11, 'n'));
  EXPECT_EQ(h.comments(), std::string(103, 'c'));
}

}  // namespace
}  // namespace orv
