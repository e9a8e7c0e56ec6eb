// The layer in place of desktop services: program folder, processor count, ticks, temporary folder and the
// single-instance lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace orv {

// Folder of the running executable (from /proc/self/exe); configuration, tables, plug-ins, settings and
// recent files live there.
std::filesystem::path ProgramFolder();

// Processors this process may run on (its CPU affinity), at least 1.
unsigned ProcessorCount();

// Milliseconds from an arbitrary fixed point, monotonic.
std::uint64_t TickMs();

// The default temporary folder for scratch files such as reconstruction buffers. The workstation's
// historical default was a folder at the root of the system drive; on Linux it is a folder of the same
// name under the system's temporary directory ($TMPDIR or /tmp).
std::string DefaultTemporaryFolder();

// One running instance per executable name. Held for the life of the object; a second process asking for
// the same name gets nullptr. The lock is an advisory lock on a file in the user's runtime folder, so it
// disappears with the process however it ends.
class SingleInstanceLock {
 public:
  static std::unique_ptr<SingleInstanceLock> Acquire(const std::string& name);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

 private:
  explicit SingleInstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace orv
