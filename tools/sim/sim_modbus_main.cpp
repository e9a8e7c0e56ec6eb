// orvalen-sim-modbus: a simulated Modbus line for the instruments, with no hardware.
//   --tcp PORT      Modbus TCP on 127.0.0.1:PORT (0 = any free port); prints "tcp:127.0.0.1:<port>"
//   --rtu           Modbus RTU on a new pseudo-terminal; prints its path
//   --drop P        probability that a request gets no answer
//   --corrupt P     probability that an answer is damaged (RTU: its CRC; TCP: its function code)
//   --wrong-echo P  probability that an answer echoes something else: a write its value (or count) changed by
//                   one, a read one register more than asked
//   --delay MS      delay before each answer
//   --seed K        seed of the fault generator
//   --max-speed N   drives' speed limit (register 0x1015); --identity V  register 0x40A2
//   --homing-ms MS  length of a reference run; --refuse-unit U  unit U answers every request with exception 4
// Drives answer functions 3, 6 and 16; relay boards functions 5 and 1, and 3 for their identity (0x40A2).
// The first line of output is what to put into $ORVALEN_COM<n>; the simulator runs until killed or until its
// standard input closes.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "modbus_model.h"

namespace {

using orv::sim::ModbusModel;

struct Faults {
  double drop = 0, corrupt = 0, wrongEcho = 0;
  int delayMs = 0;
  std::mt19937_64 rng{1};
  bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < p; }
};

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& b) {
  std::size_t done = 0;
  while (done < b.size()) {
    const ssize_t n = write(fd, b.data() + done, b.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// An answer PDU that no longer matches its request.
void MisEcho(std::vector<std::uint8_t>& pdu) {
  if (pdu.empty() || (pdu[0] & 0x80)) return;
  switch (pdu[0]) {
    case 5: case 6: case 16:
      if (pdu.size() >= 5) pdu[4] ^= 1;
      break;
    case 1: case 3:
      if (pdu.size() >= 2) {
        pdu[1] = static_cast<std::uint8_t>(pdu[1] + 2);
        pdu.push_back(0);
        pdu.push_back(0);
      }
      break;
    default: break;
  }
}

// Expected length of an RTU request from its first bytes; 0 while unknown, -1 for a function we do not serve.
int RtuRequestLength(const std::vector<std::uint8_t>& b) {
  if (b.size() < 2) return 0;
  switch (b[1]) {
    case 1: case 3: case 5: case 6: return 8;
    case 15: case 16: return b.size() < 7 ? 0 : 9 + b[6];
    default: return -1;
  }
}

int ServeRtu(ModbusModel& model, Faults& f) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("pty");
    return 1;
  }
  const char* name = ptsname(master);
  // Keep one slave descriptor open so that the master never sees a hang-up between clients.
  const int keep = open(name, O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(keep, &t);
  cfmakeraw(&t);
  tcsetattr(keep, TCSANOW, &t);
  std::printf("%s\n", name);
  std::fflush(stdout);
  std::vector<std::uint8_t> buf;
  std::int64_t lastByte = NowMs();
  for (;;) {
    pollfd p[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
    const int r = poll(p, 2, buf.empty() ? 1000 : 5);
    if (p[1].revents & (POLLHUP | POLLIN)) {
      char c;
      if (read(0, &c, 1) <= 0) return 0;
    }
    if (r > 0 && (p[0].revents & POLLIN)) {
      std::uint8_t tmp[512];
      const ssize_t n = read(master, tmp, sizeof tmp);
      if (n > 0) {
        buf.insert(buf.end(), tmp, tmp + n);
        lastByte = NowMs();
      }
    } else if (!buf.empty() && NowMs() - lastByte > 20) {
      buf.clear();  // a silence ends whatever partial frame was there
    }
    for (;;) {
      const int need = RtuRequestLength(buf);
      if (need < 0) { buf.clear(); break; }
      if (need == 0 || static_cast<int>(buf.size()) < need) break;
      std::vector<std::uint8_t> frame(buf.begin(), buf.begin() + need);
      buf.erase(buf.begin(), buf.begin() + need);
      const std::uint16_t crc = orv::sim::Crc16(std::span(frame.data(), frame.size() - 2));
      if (frame[frame.size() - 2] != (crc & 0xFF) || frame[frame.size() - 1] != (crc >> 8)) { buf.clear(); break; }
      if (f.Chance(f.drop)) continue;
      auto answer = model.Handle(frame[0], std::span(frame.data() + 1, frame.size() - 3), NowMs());
      if (!answer || frame[0] == 0) continue;
      if (f.Chance(f.wrongEcho)) MisEcho(*answer);
      std::vector<std::uint8_t> out{frame[0]};
      out.insert(out.end(), answer->begin(), answer->end());
      const std::uint16_t c = orv::sim::Crc16(out);
      out.push_back(static_cast<std::uint8_t>(c & 0xFF));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
      if (f.Chance(f.corrupt)) out.back() ^= 0x5A;
      if (f.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
      WriteAll(master, out);
    }
  }
}

int ServeTcp(ModbusModel& model, Faults& f, int port) {
  const int ls = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 8) != 0) {
    std::perror("listen");
    return 1;
  }
  socklen_t len = sizeof a;
  getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
  std::printf("tcp:127.0.0.1:%d\n", ntohs(a.sin_port));
  std::fflush(stdout);
  struct Client {
    int fd;
    std::vector<std::uint8_t> buf;
  };
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> p{{0, POLLIN, 0}, {ls, POLLIN, 0}};
    for (auto& c : clients) p.push_back({c.fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 1000) < 0) continue;
    if (p[0].revents & (POLLHUP | POLLIN)) {
      char c;
      if (read(0, &c, 1) <= 0) return 0;
    }
    if (p[1].revents & POLLIN) {
      const int fd = accept(ls, nullptr, nullptr);
      if (fd >= 0) {
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients.push_back({fd, {}});
      }
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (!(p[2 + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Client& c = clients[i];
      std::uint8_t tmp[1024];
      const ssize_t n = read(c.fd, tmp, sizeof tmp);
      if (n <= 0) {
        close(c.fd);
        c.fd = -1;
        continue;
      }
      c.buf.insert(c.buf.end(), tmp, tmp + n);
      while (c.buf.size() >= 7) {
        const std::size_t l = (static_cast<std::size_t>(c.buf[4]) << 8) | c.buf[5];
        if (l < 2 || l > 254) { close(c.fd); c.fd = -1; break; }
        if (c.buf.size() < 6 + l) break;
        std::vector<std::uint8_t> frame(c.buf.begin(), c.buf.begin() + static_cast<std::ptrdiff_t>(6 + l));
        c.buf.erase(c.buf.begin(), c.buf.begin() + static_cast<std::ptrdiff_t>(6 + l));
        if (f.Chance(f.drop)) continue;
        auto answer = model.Handle(frame[6], std::span(frame.data() + 7, frame.size() - 7), NowMs());
        if (!answer) continue;
        if (f.Chance(f.wrongEcho)) MisEcho(*answer);
        std::vector<std::uint8_t> out{frame[0], frame[1], 0, 0};
        const std::size_t ol = 1 + answer->size();
        out.push_back(static_cast<std::uint8_t>(ol >> 8));
        out.push_back(static_cast<std::uint8_t>(ol & 0xFF));
        out.push_back(frame[6]);
        out.insert(out.end(), answer->begin(), answer->end());
        if (f.Chance(f.corrupt)) out[7] ^= 0x40;  // an answer to another function
        if (f.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
        WriteAll(c.fd, out);
      }
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
  }
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: orvalen-sim-modbus (--tcp PORT | --rtu) [--drop P] [--corrupt P] [--wrong-echo P] [--delay MS]\n"
               "       [--seed K]"
               " [--max-speed N] [--identity V] [--homing-ms MS] [--refuse-unit U]\n");
  std::exit(2);
}

double Number(const char* s) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s || *end != '\0') Usage();
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  orv::sim::ModelOptions o;
  Faults f;
  int tcpPort = -1;
  bool rtu = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--tcp") tcpPort = static_cast<int>(Number(next()));
    else if (a == "--rtu") rtu = true;
    else if (a == "--drop") f.drop = Number(next());
    else if (a == "--corrupt") f.corrupt = Number(next());
    else if (a == "--wrong-echo") f.wrongEcho = Number(next());
    else if (a == "--delay") f.delayMs = static_cast<int>(Number(next()));
    else if (a == "--seed") f.rng.seed(static_cast<std::uint64_t>(Number(next())));
    else if (a == "--max-speed") o.maxSpeed = static_cast<std::int32_t>(Number(next()));
    else if (a == "--identity") o.identity = static_cast<std::int32_t>(std::strtoll(next(), nullptr, 0));
    else if (a == "--homing-ms") o.homingMs = static_cast<std::int64_t>(Number(next()));
    else if (a == "--refuse-unit") o.refusingUnit = static_cast<std::int32_t>(Number(next()));
    else Usage();
  }
  if (rtu == (tcpPort >= 0) || tcpPort > 65535) Usage();
  ModbusModel model(o);
  return rtu ? ServeRtu(model, f) : ServeTcp(model, f, tcpPort);
}
