// The shutter synchroniser: the response parser's throughput, and Send round trips over a pty to
// orvalen-sim-shutsync (bench/run_shutter_bench.sh starts the simulator and sets ORVALEN_COM9).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "instruments/dtc410.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Frame(std::uint8_t status, std::uint8_t echo, std::size_t n) {
  Bytes f = {0x02, 0x01, status, echo, static_cast<std::uint8_t>(n)};
  for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<std::uint8_t>(0x40 + i % 64));
  std::uint8_t x = 0;
  for (auto b : f) x ^= b;
  f.push_back(x);
  f.push_back(0x03);
  return f;
}

// Back-to-back responses with 64 data bytes, delivered in chunks of `range(0)` bytes as a line would.
void BM_Parse(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  const Bytes one = Frame(0, 0x99, 64);
  Bytes stream;
  for (int i = 0; i < 4096; ++i) stream.insert(stream.end(), one.begin(), one.end());
  orv::Dtc410ResponseParser p;
  std::size_t frames = 0;
  for (auto _ : state) {
    p.Reset(orv::Dtc410Frames::kShort, 0x99);
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      p.Feed(std::span(stream).subspan(i, std::min(chunk, stream.size() - i)));
      if (p.complete()) {
        ++frames;
        p.Reset(orv::Dtc410Frames::kShort, 0x99);
      }
    }
  }
  benchmark::DoNotOptimize(frames);
  const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // 115200 baud, 8N1: ten bits a byte.
  state.counters["x115200baud"] = benchmark::Counter(bytes / 11520.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Parse)->Arg(1)->Arg(16)->Arg(512);

// One set-parameters request and its response per iteration.
void BM_SendRoundTrip(benchmark::State& state) {
  if (std::getenv("ORVALEN_COM9") == nullptr) {
    state.SkipWithError("ORVALEN_COM9 is not set; run bench/run_shutter_bench.sh");
    return;
  }
  orv::Dtc410LinkSettings s;
  s.timeoutMs = 1000;
  orv::Dtc410Controller ctl(s);
  if (!ctl.Open(9)) {
    state.SkipWithError(ctl.openError().c_str());
    return;
  }
  ctl.parameters() = orv::ShutPar{1, 2, 3, 4, 5, 6, 7, false};
  for (auto _ : state) {
    if (ctl.SendParametersNormal() != 0) {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.counters["roundTrips"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
