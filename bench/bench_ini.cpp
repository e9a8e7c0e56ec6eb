// Reading the system configuration: an ordinary "Orvix.ini" of a d2u system with 1024 plastic names against
// hostile files of about 15 MB (the largest size the reader accepts is 16 MB) built to make every name lookup
// as slow as the file allows:
//   - keys:     the [d2u] section holds 15 MB of other keys before the 1024 names;
//   - missing:  the same bulk and a count of 1024, but no name key at all, so every lookup misses;
//   - sections: 15 MB of one-line sections before [d2u], so every section lookup has to pass them;
//   - case:     the names written in another case than the one asked for, after the same bulk of keys.
// Each benchmark is SystemConfig::Load on a file written beforehand (so reading the file is included). The
// program writes its files into a fresh folder under the system's temporary directory, removes it at the end,
// and prints each hostile time against the ordinary one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "shell/system_config.h"

namespace {

constexpr int kPlastics = 1024;
constexpr std::size_t kBulkBytes = 15u * 1000u * 1000u;

std::map<std::string, std::filesystem::path> g_files;

std::string Head() {
  return "[info]\r\nSign=Orvalen IniFile\r\n[system]\r\ntype=d2u\r\n";
}

std::string Names(bool otherCase) {
  std::string text;
  for (int i = 1; i <= kPlastics; ++i)
    text += (otherCase ? "pLASTIC" : "Plastic") + std::to_string(i) + "=Polymer grade " + std::to_string(i) + "\r\n";
  return text;
}

std::string D2uValues() {
  return "wl1_plasticmask=1200\r\nwl2_plasticmask=1140\r\nwlt_plasticmask=950\r\nautoclassification=0\r\n"
         "autoblobanalysis=1\r\nNofPlastics=" + std::to_string(kPlastics) + "\r\n";
}

std::string Motors() {
  return "[motors]\r\nstepgiroY=200\r\nstepgiroX=200\r\nmmYogniGiro=5\r\nhoming_timeout=50000\r\n";
}

std::string BulkKeys() {
  std::string text;
  text.reserve(kBulkBytes + 64);
  for (int i = 0; text.size() < kBulkBytes; ++i) text += "Filler" + std::to_string(i) + "=xxxxxxxxxxxxxxxx\r\n";
  return text;
}

std::string BulkSections() {
  std::string text;
  text.reserve(kBulkBytes + 64);
  for (int i = 0; text.size() < kBulkBytes; ++i) text += "[s" + std::to_string(i) + "]\r\n";
  return text;
}

std::string Ordinary() { return Head() + "[d2u]\r\n" + D2uValues() + Names(false) + Motors(); }
std::string HostileKeys() { return Head() + "[d2u]\r\n" + D2uValues() + BulkKeys() + Names(false) + Motors(); }
std::string HostileMissing() { return Head() + "[d2u]\r\n" + D2uValues() + BulkKeys() + Motors(); }
std::string HostileSections() { return Head() + BulkSections() + "[d2u]\r\n" + D2uValues() + Names(false) + Motors(); }
std::string HostileCase() { return Head() + "[d2u]\r\n" + D2uValues() + BulkKeys() + Names(true) + Motors(); }

void BM_LoadConfig(benchmark::State& state, const std::string& which) {
  const std::filesystem::path& folder = g_files.at(which);
  std::size_t names = 0;
  for (auto _ : state) {
    orv::SystemConfig config = orv::SystemConfig::Load(folder);
    names = config.plasticNames.size();
    benchmark::DoNotOptimize(names);
  }
  if (names != kPlastics) state.SkipWithError("the configuration did not yield 1024 names");
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(folder / orv::kSystemConfigFileName)) / 1e6;
}

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "orvalen-bench-ini-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a scratch folder\n");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  const std::pair<const char*, std::string (*)()> kinds[] = {
      {"ordinary", Ordinary}, {"keys", HostileKeys}, {"missing", HostileMissing},
      {"sections", HostileSections}, {"case", HostileCase}};
  bool ok = true;
  for (const auto& [name, make] : kinds) {
    const std::filesystem::path sub = folder / name;
    std::filesystem::create_directories(sub);
    std::ofstream out(sub / orv::kSystemConfigFileName, std::ios::binary);
    const std::string text = make();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    ok = ok && static_cast<bool>(out);
    g_files[name] = sub;
    benchmark::RegisterBenchmark((std::string("BM_LoadConfig/") + name).c_str(), BM_LoadConfig, std::string(name))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  int rc = 1;
  if (ok) {
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ordinary = reporter.seconds["BM_LoadConfig/ordinary"];
    for (const auto& [name, make] : kinds) {
      const std::string key = std::string("BM_LoadConfig/") + name;
      if (ordinary > 0 && reporter.seconds.count(key))
        std::printf("%-26s %9.2f ms  %8.1f x ordinary\n", key.c_str(), reporter.seconds[key] * 1e3,
                    reporter.seconds[key] / ordinary);
    }
    rc = 0;
  } else {
    std::fprintf(stderr, "cannot write the benchmark files\n");
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  benchmark::Shutdown();
  return rc;
}
