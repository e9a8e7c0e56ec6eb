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

#include "cli_test_support.h"
#include "cli/command.h"
#include "common/ini_file.h"
#include "instruments/shutsync_simulator.h"

namespace orv {
namespace {

using test::Simulator;

using CliResult = test::CliRun;

// Runs the CLI in the test process and returns its exit code, stdout and stderr.
CliResult RunCommand(const cli::Args& args) { return test::Cli(args); }

// The parameter block printed when neither an ini file nor a set command gives values: all eight
// fields zero.
constexpr char kZeroPar[] =
    "\"parameters\":{\"ShutDelay\":0,\"ShutRaiseDelay\":0,\"ShutTime\":0,\"ShutDownDelay\":0,\"acqDelay\":0,"
    "\"acqTime\":0,\"triggerTime\":0,\"bpmode\":0}";

// Both frame formats are run against a simulator answering with status 5 at address 3; the status
// is reported negated, and for set it also becomes the result.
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
    // Waits for all three requests, since the simulator may still be writing its log after the CLI
    // has exited.
    const auto requests = sim.LogLines("request ", 3);
    ASSERT_EQ(requests.size(), 3u);
    if (std::string(frames) == "short") {
      EXPECT_EQ(requests[0], "020399090100020003000400009503");  // address 3: checksum 0x97 ^ 1 ^ 3
      EXPECT_EQ(requests[1], "02031003c0ffeec303");              // the short frame carries the low byte only
    } else {
      // Long frames carry the command and the length as two little-endian bytes each: 99 00 and 09
      // 00 here, 10 01 and 03 00 below.
      EXPECT_EQ(requests[0], "0203990009000100020003000400009503");
      EXPECT_EQ(requests[1], "020310010300c0ffeec203");
    }
    // Bypass layout of the last block: 10, 20+30, 40+50, 60, 1.
    EXPECT_EQ(sim.LogLines("parameters ", 2).back(), "10 50 90 60 1");
  }
}

// Each fault runs one send with a 300 ms timeout; the expected JSON lists the retry and failure
// events in order.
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
    // The delayed answer still arrives within the timeout, so only one request is made; the
    // dropped and wrong-echo cases make the first attempt plus two retries.
    const std::size_t requests = std::string(c.sim[0]) == "--delay" ? 1u : 3u;
    EXPECT_EQ(sim.LogLines("request ", requests).size(), requests);
  }
  // A corrupted answer is an answer: -2000 or -3000 at once, never with the status folded in.
  Simulator sim({"--corrupt", "1", "--status", "9", "--seed", "3"});
  // A corrupted answer is never retried, so eight runs leave exactly eight requests in the log.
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
  // With no retries and an error limit of 1, the first two sends time out and the third is refused
  // locally as -1/-5000, which is why only two requests reach the simulator.
  const CliResult r = RunCommand({"shutter", "--port", "4", "--timeout-ms", "50", "--retries", "0", "--max-errors", "1",
                           "send", "1", "-", "send", "1", "-", "send", "1", "-"});
  EXPECT_NE(r.out.find("{\"op\":\"send\",\"result\":-1,\"status\":-5000,\"data\":null,\"events\":[]}"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(sim.LogLines("request ", 2).size(), 2u);
  // With auto-reconnect the error counter does not lock the link: a reconnection event shows up
  // and no send is refused.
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
    // The ini file gives port 4 and address 1, so no --port is needed; the ShutPar values fill the
    // block, and missing keys stay zero.
    out << "[Link]\nport=4\naddress=1\n[ShutPar]\nShutDelay=11\nShutRaiseDelay=65535\nShutTime=1\nacqTime=5\nbpmode=1\n";
  }
  // The stored block cannot go out in bypass (65535 + 1); a new block can, and is written back.
  CliResult r = RunCommand({"shutter", "--ini", ini.string(), "send", "0x99", "-"});
  EXPECT_NE(r.out.find("\"ShutDelay\":11,\"ShutRaiseDelay\":65535,\"ShutTime\":1,"), std::string::npos) << r.out;
  // The set arguments are ShutDelay, ShutRaiseDelay, ShutTime, ShutDownDelay, acqDelay, acqTime,
  // triggerTime and bpmode; the first set is refused like the stored block, and the second is
  // accepted.
  r = RunCommand({"shutter", "--ini", ini.string(), "set", "1", "65535", "1", "0", "0", "0", "0", "1", "set", "1", "2", "3",
           "4", "5", "6", "7", "0"});
  EXPECT_NE(r.out.find("{\"op\":\"set\",\"result\":-1,\"status\":-1,\"data\":null,\"events\":[]},"
                       "{\"op\":\"set\",\"result\":0,\"status\":0,\"data\":\"\",\"events\":[]}"),
            std::string::npos)
      << r.out;
  // Only the accepted block reached the simulator, and it is the one written back: acqDelay 5,
  // triggerTime 7, bpmode 0, with the Link port kept.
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
    // Every one of these must fail argument checking with exit code 2 and nothing on stdout;
    // args[1] labels the failing case.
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
  // Even with no library, usb-shutter close reports result 0 and state 15.
  EXPECT_EQ(r.out, "{\"library\":null,\"result\":0,\"state\":15}\n");
  r = RunCommand({"shutter", "--link", "usb", "--port", "0", "--ftd2xx", "/nonexistent/libftd2xx.so", "send", "1", "-"});
  EXPECT_NE(r.out.find("\"open\":false"), std::string::npos);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A missing file gives an empty vector.
std::vector<std::string> ReadLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The fake FTDI library reads its device list, log path and answer status from the environment; a
// status of 6 comes back as -6.
TEST(ShutterCliUsb, ThroughALoadedLibrary) {
  const auto log = std::filesystem::temp_directory_path() / ("fake_ftd2xx_" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(log);
  ::setenv("FAKE_FTD2XX_DEVICES", "1234:5678:SHUT01:USB shutter,403:6001:FT9ZK3QX:DTC410 sync", 1);
  ::setenv("FAKE_FTD2XX_LOG", log.c_str(), 1);
  ::setenv("FAKE_FTD2XX_STATUS", "6", 1);
  const std::string lib = FAKE_FTD2XX;

  CliResult r = RunCommand({"usb-devices", "--ftd2xx", lib});
  // The vid and pid print as decimals: 0x1234 is 4660, 0x5678 is 22136, 0x403 is 1027 and 0x6001
  // is 24577.
  EXPECT_EQ(r.out, "{\"library\":\"" + lib +
                       "\",\"devices\":[{\"index\":0,\"vid\":4660,\"pid\":22136,\"serial\":\"SHUT01\",\"description\":"
                       "\"USB shutter\"},{\"index\":1,\"vid\":1027,\"pid\":24577,\"serial\":\"FT9ZK3QX\","
                       "\"description\":\"DTC410 sync\"}]}\n");
  r = RunCommand({"usb-devices", "--ftd2xx", lib, "--vid", "0x403", "--pid", "0x6001"});
  EXPECT_NE(r.out.find("\"devices\":[{\"index\":1,"), std::string::npos) << r.out;

  // The synchroniser is entry 0 among the devices of its identity, which is device 1 of the library.
  std::filesystem::remove(log);
  const auto dir = std::filesystem::temp_directory_path() / ("shutter_usb_ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "ShutSync.ini");
    // link=1 selects USB, and port 0 is the first device matching the vendor and product ids,
    // which is library device 1.
    out << "[Link]\nlink=1\nport=0\nusbVendorId=1027\nusbProductId=24577\n";
  }
  r = RunCommand({"shutter", "--ini", (dir / "ShutSync.ini").string(), "--ftd2xx", lib, "send", "0x21", "0102"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\"open\":true"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("{\"op\":\"send\",\"result\":0,\"status\":-6,\"data\":\"0102\",\"events\":[]}"),
            std::string::npos)
      << r.out;
  bool wroteToDevice1 = false;
  // The log line must show a write to device 1 of a frame for address 1, command 0x21, two data
  // bytes 01 02.
  for (const std::string& l : ReadLines(log)) wroteToDevice1 |= l.find(" write 1 020121020102") != std::string::npos;
  EXPECT_TRUE(wroteToDevice1);
  std::filesystem::remove_all(dir);

  // The shutter: base bits with the command nibble, then 15 after 120 ms.
  std::filesystem::remove(log);
  r = RunCommand({"usb-shutter", "open", "--device", "0", "--base-bits", "0x30", "--ftd2xx", lib});
  EXPECT_EQ(r.out, "{\"library\":\"" + lib + "\",\"result\":0,\"state\":15}\n");
  std::vector<std::pair<long long, std::string>> writes;
  for (const std::string& l : ReadLines(log)) {
    long long ms = 0;
    char what[16] = {}, hex[64] = {};
    long dev = 0;
    // Only lines with all four fields (time in ms, verb, device, hex) whose verb is write are
    // collected.
    if (std::sscanf(l.c_str(), "%lld %15s %ld %63s", &ms, what, &dev, hex) == 4 && std::string(what) == "write") {
      writes.emplace_back(ms, hex);
    }
  }
  ASSERT_EQ(writes.size(), 2u);
  // The base bits 0x30 with the command nibble give 0x34, then 15 combined with the base bits
  // gives 0x3f.
  EXPECT_EQ(writes[0].second, "34");
  EXPECT_EQ(writes[1].second, "3f");
  EXPECT_GE(writes[1].first - writes[0].first, 120);
  // There is no device 5 among the two fake devices, so the result is -100 and no state is
  // reported.
  r = RunCommand({"usb-shutter", "close", "--device", "5", "--ftd2xx", lib});
  EXPECT_EQ(r.out, "{\"library\":\"" + lib + "\",\"result\":-100,\"state\":null}\n");

  ::unsetenv("FAKE_FTD2XX_DEVICES");
  ::unsetenv("FAKE_FTD2XX_LOG");
  ::unsetenv("FAKE_FTD2XX_STATUS");
  std::filesystem::remove(log);
}

}  // namespace
}  // namespace orv
