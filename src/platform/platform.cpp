/*
 * Answers the host questions the program asks of Linux: where its executable lives, how many
 * processors it may use, a monotonic millisecond clock, where scratch files go, and whether
 * another copy already runs. The queries fall back to a usable value instead of failing; only the
 * lock reports refusal, as nullptr.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace orv {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc the working folder stands in; if that fails too the path is empty.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

unsigned ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the processors this process may run on; on failure or zero the
  // hardware count is used, and 1 when even that is unknown.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

std::uint64_t TickMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string DefaultTemporaryFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return (base / "ORVIX_TEMP").string();
}

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::Acquire(const std::string& name) {
  std::filesystem::path dir;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    dir = runtime;
  } else {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
  }
  std::string safe;
  for (char c : name) safe.push_back(c == '/' ? '_' : c);
  // Slashes become underscores so the name cannot reach into another folder, and the user id keeps
  // users apart, e.g. "scan" for uid 1000 gives "scan-1000.lock".
  auto path = dir / (safe + "-" + std::to_string(::getuid()) + ".lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // Non-blocking, so a held lock fails at once; the lock lasts as long as the descriptor stays
  // open in the object.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd));
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orv
