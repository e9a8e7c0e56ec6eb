// orvalen-sim-shutsync as a child process for tests: started on a pty whose path it prints, with ORVALEN_COM<n>
// pointing at it, and stopped at the end. Its log is a file the test reads back.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace orv::test {

// The simulator as a child process; its log is a file the test reads back.
class Simulator {
 public:
  explicit Simulator(std::vector<std::string> args, int port = 4) : variable_("ORVALEN_COM" + std::to_string(port)) {
    log_ = std::filesystem::temp_directory_path() / ("shutsync_cli_" + std::to_string(::getpid()) + "_" +
                                                     std::to_string(counter_++) + ".log");
    std::filesystem::remove(log_);
    args.insert(args.begin(), std::string(ORVALEN_BIN_DIR) + "/orvalen-sim-shutsync");
    args.push_back("--log");
    args.push_back(log_.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    ::close(out[0]);
    ::setenv(variable_.c_str(), path_.c_str(), 1);
  }
  ~Simulator() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv(variable_.c_str());
    std::filesystem::remove(log_);
  }
  const std::string& path() const { return path_; }
  // The log lines starting with `prefix`; waits up to a second for at least `atLeast` of them, since the
  // simulator may still be writing its log when the program already has its answer.
  std::vector<std::string> LogLines(const std::string& prefix, std::size_t atLeast = 0) const {
    std::vector<std::string> lines;
    for (int tries = 0; tries < 100; ++tries) {
      lines.clear();
      std::ifstream in(log_);
      for (std::string l; std::getline(in, l);)
        if (l.rfind(prefix, 0) == 0) lines.push_back(l.substr(prefix.size()));
      if (lines.size() >= atLeast) break;
      ::usleep(10000);
    }
    return lines;
  }

 private:
  static inline int counter_ = 0;
  std::string variable_;
  pid_t pid_ = -1;
  std::string path_;
  std::filesystem::path log_;
};

}  // namespace orv::test
