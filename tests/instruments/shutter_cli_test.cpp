// orvalen-cli shutter, usb-devices and usb-shutter against the synchroniser simulator on a pty.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command.h"
#include "common/ini_file.h"

extern char** environ;

namespace orv {
namespace {

struct CliResult {
  int code;
  std::string out;
  std::string err;
};

CliResult RunCommand(const cli::Args& args) {
  std::ostringstream out, err;
  const int code = cli::RunCli(args, out, err);
  return {code, out.str(), err.str()};
}

// The simulator as a child process; its log is a file the test reads back.
class Simulator {
 public:
  explicit Simulator(std::vector<std::string> args) {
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
    ::setenv("ORVALEN_COM4", path_.c_str(), 1);
  }
  ~Simulator() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("ORVALEN_COM4");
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
  pid_t pid_ = -1;
  std::string path_;
  std::filesystem::path log_;
};

constexpr char kZeroPar[] =
    "\"parameters\":{\"ShutDelay\":0,\"ShutRaiseDelay\":0,\"ShutTime\":0,\"ShutDownDelay\":0,\"acqDelay\":0,"
    "\"acqTime\":0,\"triggerTime\":0,\"bpmode\":0}";

TEST(ShutterCli, FramesStatusAndDataAgainstTheSimulator) {
  for (const char* frames : {"short", "long"}) {
    SCOPED_TRACE(frames);
    Simulator sim({"--frames", frames, "--status", "5", "--address", "3"});
    ASSERT_FALSE(sim.path().empty());
    const CliResult r = RunCommand({"shutter", "--port", "4", "--frames", frames, "--address", "3", "send", "0x99",
                             "010002000300040000", "send", "0x0110", "c0ffee", "set", "10", "20", "30", "40", "50",
                             "60", "70", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              std::string("{\"open\":true,\"parameters\":{\"ShutDelay\":10,\"ShutRaiseDelay\":20,\"ShutTime\":30,"
                          "\"ShutDownDelay\":40,\"acqDelay\":50,\"acqTime\":60,\"triggerTime\":70,\"bpmode\":1},"
                          "\"ops\":[{\"op\":\"send\",\"result\":0,\"status\":-5,\"data\":\"\",\"events\":[]},"
                          "{\"op\":\"send\",\"result\":0,\"status\":-5,\"data\":\"c0ffee\",\"events\":[]},"
                          "{\"op\":\"set\",\"result\":-5,\"status\":-5,\"data\":\"\",\"events\":[]}]}\n"));
    const auto requests = sim.LogLines("request ", 3);
    ASSERT_EQ(requests.size(), 3u);
    if (std::string(frames) == "short") {
      EXPECT_EQ(requests[0], "020399090100020003000400009503");  // address 3: checksum 0x97 ^ 1 ^ 3
      EXPECT_EQ(requests[1], "02031003c0ffeec303");              // the short frame carries the low byte only
    } else {
      EXPECT_EQ(requests[0], "0203990009000100020003000400009503");
      EXPECT_EQ(requests[1], "020310010300c0ffeec203");
    }
    // Bypass layout of the last block: 10, 20+30, 40+50, 60, 1.
    EXPECT_EQ(sim.LogLines("parameters ", 2).back(), "10 50 90 60 1");
  }
}

TEST(ShutterCli, FaultsGiveTheirCodes) {
  struct Case {
    std::vector<std::string> sim;
    const char* expect;
  };
  const Case cases[] = {
      {{"--drop", "1", "--status", "9"},
       "{\"op\":\"send\",\"result\":0,\"status\":-1000,\"data\":null,\"events\":[{\"event\":\"retry\",\"result\":-1000,"
       "\"count\":1},{\"event\":\"retry\",\"result\":-1000,\"count\":2},{\"event\":\"failure\",\"result\":-1000,"
       "\"count\":0}]}"},
      // An answer naming another command carries someone else's status: not subtracted.
      {{"--wrong-echo", "1", "--status", "9"},
       "{\"op\":\"send\",\"result\":0,\"status\":-1000,\"data\":null,\"events\":[{\"event\":\"retry\",\"result\":-1000,"
       "\"count\":1},{\"event\":\"retry\",\"result\":-1000,\"count\":2},{\"event\":\"failure\",\"result\":-1000,"
       "\"count\":0}]}"},
      {{"--delay", "60"}, "{\"op\":\"send\",\"result\":0,\"status\":0,\"data\":\"aa\",\"events\":[]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sim[0]);
    Simulator sim(c.sim);
    const CliResult r = RunCommand({"shutter", "--port", "4", "--timeout-ms", "300", "send", "7", "aa"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("{\"open\":true,") + kZeroPar + ",\"ops\":[" + c.expect + "]}\n");
    const std::size_t requests = std::string(c.sim[0]) == "--delay" ? 1u : 3u;
    EXPECT_EQ(sim.LogLines("request ", requests).size(), requests);
  }
  // A corrupted answer is an answer: -2000 or -3000 at once, never with the status folded in.
  Simulator sim({"--corrupt", "1", "--status", "9", "--seed", "3"});
  for (int i = 0; i < 8; ++i) {
    const CliResult r = RunCommand({"shutter", "--port", "4", "--timeout-ms", "150", "send", "7", "aabbccdd"});
    const bool known = r.out.find("\"status\":-2000,") != std::string::npos ||
                       r.out.find("\"status\":-3000,") != std::string::npos;
    EXPECT_TRUE(known) << r.out;
    EXPECT_NE(r.out.find("\"events\":[]"), std::string::npos) << r.out;
  }
  EXPECT_EQ(sim.LogLines("request ", 8).size(), 8u);
}

TEST(ShutterCli, ErrorsBeyondTheLimitRefuseAndReconnectionHelps) {
  Simulator sim({"--drop", "1"});
  const CliResult r = RunCommand({"shutter", "--port", "4", "--timeout-ms", "50", "--retries", "0", "--max-errors", "1",
                           "send", "1", "-", "send", "1", "-", "send", "1", "-"});
  EXPECT_NE(r.out.find("{\"op\":\"send\",\"result\":-1,\"status\":-5000,\"data\":null,\"events\":[]}"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(sim.LogLines("request ", 2).size(), 2u);
  const CliResult again = RunCommand({"shutter", "--port", "4", "--timeout-ms", "50", "--retries", "0", "--max-errors", "0",
                               "--auto-reconnect", "send", "1", "-", "send", "1", "-"});
  EXPECT_NE(again.out.find("{\"event\":\"reconnection\",\"result\":-1000,\"count\":null}"), std::string::npos)
      << again.out;
  EXPECT_EQ(again.out.find("-5000"), std::string::npos) << again.out;
}

TEST(ShutterCli, IniIsReadFirstAndWrittenLast) {
  Simulator sim({});
  const auto dir = std::filesystem::temp_directory_path() / ("shutter_cli_ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto ini = dir / "ShutSync.ini";
  {
    std::ofstream out(ini);
    out << "[Link]\nport=4\naddress=1\n[ShutPar]\nShutDelay=11\nShutRaiseDelay=65535\nShutTime=1\nacqTime=5\nbpmode=1\n";
  }
  // The stored block cannot go out in bypass (65535 + 1); a new block can, and is written back.
  CliResult r = RunCommand({"shutter", "--ini", ini.string(), "send", "0x99", "-"});
  EXPECT_NE(r.out.find("\"ShutDelay\":11,\"ShutRaiseDelay\":65535,\"ShutTime\":1,"), std::string::npos) << r.out;
  r = RunCommand({"shutter", "--ini", ini.string(), "set", "1", "65535", "1", "0", "0", "0", "0", "1", "set", "1", "2", "3",
           "4", "5", "6", "7", "0"});
  EXPECT_NE(r.out.find("{\"op\":\"set\",\"result\":-1,\"status\":-1,\"data\":null,\"events\":[]},"
                       "{\"op\":\"set\",\"result\":0,\"status\":0,\"data\":\"\",\"events\":[]}"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(sim.LogLines("parameters ", 1).size(), 1u);
  const auto back = IniFile::Load(ini);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->ReadInteger("ShutPar", "acqDelay", -1), 5);
  EXPECT_EQ(back->ReadInteger("ShutPar", "triggerTime", -1), 7);
  EXPECT_EQ(back->ReadInteger("ShutPar", "bpmode", -1), 0);
  EXPECT_EQ(back->ReadInteger("Link", "port", -1), 4);
  std::filesystem::remove_all(dir);
}

TEST(ShutterCli, BadArgumentsAndMissingDevices) {
  for (const cli::Args& args : std::vector<cli::Args>{
           {"shutter", "--port", "x"},
           {"shutter", "--frames", "medium"},
           {"shutter", "--link", "bluetooth"},
           {"shutter", "send", "0x10000", "-"},
           {"shutter", "send", "1", "abc"},
           {"shutter", "send", "1"},
           {"shutter", "set", "1", "2", "3", "4", "5", "6", "7", "2"},
           {"shutter", "set", "1", "2", "3", "4", "5", "6", "65536", "0"},
           {"shutter", "--bogus"},
           {"shutter", "frobnicate"},
           {"usb-devices", "--vid", "0x403"},
           {"usb-shutter", "open"},
           {"usb-shutter", "wiggle", "--device", "0"},
       }) {
    const CliResult r = RunCommand(args);
    EXPECT_EQ(r.code, 2) << args[1];
    EXPECT_TRUE(r.out.empty());
  }
  // No line behind the port, and no FTDI library: codes, exit 0.
  ::setenv("ORVALEN_COM4", "/nonexistent/tty", 1);
  CliResult r = RunCommand({"shutter", "--port", "4", "send", "1", "00"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\"open\":false"), std::string::npos);
  EXPECT_NE(r.out.find("\"result\":-1,\"status\":-5000"), std::string::npos);
  ::unsetenv("ORVALEN_COM4");
  r = RunCommand({"usb-devices", "--ftd2xx", "/nonexistent/libftd2xx.so"});
  EXPECT_EQ(r.out, "{\"library\":null,\"devices\":[]}\n");
  r = RunCommand({"usb-shutter", "close", "--device", "0", "--base-bits", "0x30", "--ftd2xx", "/nonexistent/libftd2xx.so"});
  EXPECT_EQ(r.out, "{\"library\":null,\"result\":0,\"state\":15}\n");
  r = RunCommand({"shutter", "--link", "usb", "--port", "0", "--ftd2xx", "/nonexistent/libftd2xx.so", "send", "1", "-"});
  EXPECT_NE(r.out.find("\"open\":false"), std::string::npos);
}

}  // namespace
}  // namespace orv
