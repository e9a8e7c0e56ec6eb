/*
 * Checks the POSIX platform layer: ReadOnlyFile refuses directories, missing paths and FIFOs, and
 * serves positioned reads from several threads at once. SingleInstanceLock holds a named lock
 * until its owner is released, and the processor count and program and temporary folders are sane.
 */
#include "platform/file.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace orv {
namespace {

std::filesystem::path TempPath(const char* name) {
  // The process id in the name keeps concurrent test runs from sharing a path.
  return std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
}

TEST(ReadOnlyFile, RefusesWhatIsNotARegularFile) {
  auto dir = TempPath("platform_dir");
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(ReadOnlyFile::Open(dir).has_value());
  EXPECT_FALSE(ReadOnlyFile::Open(dir / "missing").has_value());
  auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadOnlyFile::Open(fifo).has_value());  // must return at once, not wait for a writer
  std::filesystem::remove_all(dir);
}

TEST(ReadOnlyFile, PositionedReadsFromManyThreads) {
  auto path = TempPath("platform_file");
  std::vector<std::uint8_t> bytes(1 << 16);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  auto file = ReadOnlyFile::Open(path);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->Size().value(), bytes.size());
  std::vector<std::jthread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::uint8_t> chunk(100);
      // Thread t starts at byte 13t and steps by 997. It stops before a 100-byte chunk would pass
      // byte 65536, so every read lies wholly inside the file.
      for (std::uint64_t off = static_cast<std::uint64_t>(t) * 13; off + 100 <= bytes.size(); off += 997) {
        if (!file->ReadExactAt(off, chunk) || !std::equal(chunk.begin(), chunk.end(), bytes.begin() + off))
          ++mismatches;
      }
    });
  }
  // Destroying the jthreads joins them, so every read has finished before the mismatch count is
  // checked.
  threads.clear();
  EXPECT_EQ(mismatches.load(), 0);
  std::vector<std::uint8_t> tail(10);
  // From 65532 only 4 bytes remain. ReadAt returns that short count, while ReadExactAt fails.
  EXPECT_EQ(file->ReadAt(bytes.size() - 4, tail).value(), 4u);  // short only at the end of the file
  EXPECT_FALSE(file->ReadExactAt(bytes.size() - 4, tail));
  std::filesystem::remove(path);
}

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
  std::string name = "orvalen_lock_test_" + std::to_string(::getpid());
  auto first = SingleInstanceLock::Acquire(name);
  ASSERT_NE(first, nullptr);
  // flock locks belong to the open file description, so a second open in the same process conflicts too.
  EXPECT_EQ(SingleInstanceLock::Acquire(name), nullptr);
  first.reset();
  EXPECT_NE(SingleInstanceLock::Acquire(name), nullptr);
}

TEST(Platform, ProcessorsAndFolders) {
  EXPECT_GE(ProcessorCount(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(ProgramFolder()));
  // The default temporary folder always ends in a folder named ORVIX_TEMP.
  EXPECT_EQ(std::filesystem::path(DefaultTemporaryFolder()).filename(), "ORVIX_TEMP");
}

}  // namespace
}  // namespace orv
