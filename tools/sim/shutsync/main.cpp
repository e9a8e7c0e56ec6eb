// orvalen-sim-shutsync: a DTC410 shutter synchroniser on a pseudo-terminal, for running the program and its
// tests without the hardware. It prints the terminal's path on the first line of its output; point a port at
// it with ORVALEN_COM<n>=<path>.
//
//   orvalen-sim-shutsync [--frames short|long] [--address A] [--status S] [--drop P] [--corrupt P]
//                        [--wrong-echo P] [--delay MS] [--seed K] [--log FILE]
//
// Every well-formed request to its address gets a response with the current status byte: the set-parameters
// command (0x99) answers with no data and reports the block it received, any other command answers with the
// request's data. Faults, each with its probability per request: --drop (no answer), --corrupt (one bit of
// the answer flipped), --wrong-echo (the answer names another command). --delay waits before answering.
// Lines on standard input change it while it runs: "status S", "drop P", "corrupt P", "wrong-echo P",
// "delay MS", "quit". The log (standard error when no file is named) has one line per event.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
  bool longFrames = false;
  int address = 1;
  int status = 0;
  double drop = 0, corrupt = 0, wrongEcho = 0;
  int delayMs = 0;
  unsigned seed = 1;
  std::string log;
};

void Usage() {
  std::fprintf(stderr,
               "usage: orvalen-sim-shutsync [--frames short|long] [--address A] [--status S] [--drop P] "
               "[--corrupt P] [--wrong-echo P] [--delay MS] [--seed K] [--log FILE]\n");
}

bool ParseLong(const char* s, long lo, long hi, long& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtol(s, &end, 0);
  return errno == 0 && end != s && *end == '\0' && v >= lo && v <= hi;
}

bool ParseProbability(const char* s, double& p) {
  char* end = nullptr;
  p = std::strtod(s, &end);
  return end != s && *end == '\0' && p >= 0 && p <= 1;
}

std::string Hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

class Sim {
 public:
  explicit Sim(const Options& o) : o_(o), rng_(o.seed) {}

  FILE* log = stderr;

  // Takes bytes from the line; returns the responses to send.
  void Take(const std::uint8_t* p, std::size_t n, int master) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = p[i];
      if (buf_.empty() && b != 0x02) continue;  // between frames
      buf_.push_back(b);
      const std::size_t head = o_.longFrames ? 6 : 4;
      if (buf_.size() < head) continue;
      const std::size_t len = o_.longFrames ? (buf_[4] | (std::size_t{buf_[5]} << 8)) : buf_[3];
      const std::size_t total = len + (o_.longFrames ? 8 : 6);
      if (buf_.size() < total) continue;
      Handle(master, len, total);
      buf_.clear();
    }
  }

  void Handle(int master, std::size_t len, std::size_t total) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 2 < total; ++i) x ^= buf_[i];
    if (x != buf_[total - 2] || buf_[total - 1] != 0x03) {
      std::fprintf(log, "bad-request %s\n", Hex(buf_).c_str());
      std::fflush(log);
      return;
    }
    const int address = buf_[1];
    const std::uint16_t command =
        o_.longFrames ? static_cast<std::uint16_t>(buf_[2] | (buf_[3] << 8)) : static_cast<std::uint16_t>(buf_[2]);
    const std::size_t dataAt = o_.longFrames ? 6 : 4;
    const Bytes data(buf_.begin() + static_cast<std::ptrdiff_t>(dataAt),
                     buf_.begin() + static_cast<std::ptrdiff_t>(dataAt + len));
    std::fprintf(log, "request %s\n", Hex(buf_).c_str());
    std::fflush(log);
    if (address != o_.address) {
      std::fprintf(log, "other-address %d\n", address);
      std::fflush(log);
      return;
    }
    Bytes answerData;
    if ((command & 0xFF) == 0x99 && len == 9) {
      auto u16 = [&](int i) { return data[i] | (data[i + 1] << 8); };
      std::fprintf(log, "parameters %d %d %d %d %d\n", u16(0), u16(2), u16(4), u16(6), data[8]);
      std::fflush(log);
    } else {
      answerData = data;
    }
    if (Chance(o_.drop)) {
      std::fprintf(log, "dropped\n");
      std::fflush(log);
      return;
    }
    std::uint16_t echo = command;
    if (Chance(o_.wrongEcho)) echo = static_cast<std::uint16_t>(command + 1);
    Bytes r = {0x02, static_cast<std::uint8_t>(o_.address), static_cast<std::uint8_t>(o_.status),
               static_cast<std::uint8_t>(echo & 0xFF)};
    if (o_.longFrames) r.push_back(static_cast<std::uint8_t>(echo >> 8));
    r.push_back(static_cast<std::uint8_t>(answerData.size() & 0xFF));
    if (o_.longFrames) r.push_back(static_cast<std::uint8_t>(answerData.size() >> 8));
    r.insert(r.end(), answerData.begin(), answerData.end());
    std::uint8_t c = 0;
    for (auto b : r) c ^= b;
    r.push_back(c);
    r.push_back(0x03);
    if (Chance(o_.corrupt)) {
      // Never the leading 0x02 or the length, so the frame keeps its size and fails its checks.
      const std::size_t lenAt = o_.longFrames ? 5 : 4;
      std::size_t at;
      do {
        at = 1 + rng_() % (r.size() - 1);
      } while (at == lenAt || (o_.longFrames && at == lenAt + 1));
      r[at] ^= static_cast<std::uint8_t>(1u << (rng_() % 8));
      std::fprintf(log, "corrupted byte %zu\n", at);
    }
    if (o_.delayMs > 0) ::usleep(static_cast<useconds_t>(o_.delayMs) * 1000);
    std::size_t done = 0;
    while (done < r.size()) {
      const ssize_t w = ::write(master, r.data() + done, r.size() - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      } else {
        pollfd p{master, POLLOUT, 0};
        ::poll(&p, 1, 100);
      }
    }
    std::fprintf(log, "response %s\n", Hex(r).c_str());
    std::fflush(log);
  }

  // A line from standard input; false to quit.
  bool Control(const std::string& line) {
    char word[32] = {};
    char value[64] = {};
    if (std::sscanf(line.c_str(), "%31s %63s", word, value) < 1) return true;
    const std::string w = word;
    long v = 0;
    double p = 0;
    if (w == "quit") return false;
    if (w == "status" && ParseLong(value, 0, 255, v)) {
      o_.status = static_cast<int>(v);
    } else if (w == "delay" && ParseLong(value, 0, 60000, v)) {
      o_.delayMs = static_cast<int>(v);
    } else if (w == "drop" && ParseProbability(value, p)) {
      o_.drop = p;
    } else if (w == "corrupt" && ParseProbability(value, p)) {
      o_.corrupt = p;
    } else if (w == "wrong-echo" && ParseProbability(value, p)) {
      o_.wrongEcho = p;
    } else {
      std::fprintf(log, "unknown-control %s\n", line.c_str());
    }
    std::fprintf(log, "control %s\n", line.c_str());
    std::fflush(log);
    return true;
  }

 private:
  bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  Options o_;
  std::mt19937 rng_;
  Bytes buf_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    bool ok = v != nullptr;
    if (a == "--frames" && ok) {
      ok = std::strcmp(v, "short") == 0 || std::strcmp(v, "long") == 0;
      o.longFrames = ok && std::strcmp(v, "long") == 0;
    } else if (a == "--address" && ok) {
      ok = ParseLong(v, 0, 255, n);
      o.address = static_cast<int>(n);
    } else if (a == "--status" && ok) {
      ok = ParseLong(v, 0, 255, n);
      o.status = static_cast<int>(n);
    } else if (a == "--delay" && ok) {
      ok = ParseLong(v, 0, 60000, n);
      o.delayMs = static_cast<int>(n);
    } else if (a == "--seed" && ok) {
      ok = ParseLong(v, 0, 0xFFFFFFFFL, n);
      o.seed = static_cast<unsigned>(n);
    } else if (a == "--drop" && ok) {
      ok = ParseProbability(v, o.drop);
    } else if (a == "--corrupt" && ok) {
      ok = ParseProbability(v, o.corrupt);
    } else if (a == "--wrong-echo" && ok) {
      ok = ParseProbability(v, o.wrongEcho);
    } else if (a == "--log" && ok) {
      o.log = v;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "orvalen-sim-shutsync: bad argument %s\n", a.c_str());
      Usage();
      return 2;
    }
    ++i;
  }
  ::signal(SIGPIPE, SIG_IGN);

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("orvalen-sim-shutsync: pty");
    return 1;
  }
  const std::string path = ::ptsname(master);
  // Hold the terminal open ourselves, raw, so that it neither echoes before the program sets it up nor
  // hangs up between the program's sessions.
  const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("orvalen-sim-shutsync: open terminal");
    return 1;
  }
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave, TCSANOW, &tio);

  Sim sim(o);
  if (!o.log.empty()) {
    sim.log = std::fopen(o.log.c_str(), "a");
    if (sim.log == nullptr) {
      std::perror("orvalen-sim-shutsync: log");
      return 1;
    }
  }
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);

  std::string control;
  bool stdinOpen = true;
  for (;;) {
    pollfd p[2] = {{master, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[0].revents & POLLIN) {
      std::uint8_t buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) sim.Take(buf, static_cast<std::size_t>(n), master);
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) {
        stdinOpen = false;  // no more control lines; keep serving
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
          if (control.size() < 200) control += buf[i];
          continue;
        }
        if (!sim.Control(control)) return 0;
        control.clear();
      }
    }
  }
  return 0;
}
