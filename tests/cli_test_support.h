// Running orvalen-cli in-process from a test: its exit code, standard output and standard error.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "colour/colorimetry.h"

namespace orv::test {

struct CliRun {
  int code = 0;
  std::string out, err;
};

inline CliRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CliRun r;
  r.code = cli::RunCli(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The installed tables named explicitly: a test program's own folder has none.
inline std::vector<std::string> WithTables(std::vector<std::string> args) {
  const std::filesystem::path data(ORVALEN_DATA_DIR);
  args.insert(args.end(), {"--observer", (data / kDefaultObserverFileName).string(), "--illuminant",
                           (data / kDefaultIlluminantFileName).string(), "--display",
                           (data / kDisplayFileName).string()});
  return args;
}

// The text of a top-level JSON value by key (a number, an array, an object or a quoted string), or
// "<missing>": enough for the tools' flat outputs.
inline std::string Field(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  const auto p = json.find(k);
  if (p == std::string::npos) return "<missing>";
  std::size_t start = p + k.size(), end = start;
  int depth = 0;
  bool inString = false;
  for (; end < json.size(); ++end) {
    const char c = json[end];
    if (inString) {
      if (c == '\\')
        ++end;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '[' || c == '{')
      ++depth;
    else if (c == ']' || (c == '}' && depth > 0))
      --depth;
    else if ((c == ',' || c == '}') && depth == 0)
      break;
  }
  return json.substr(start, end - start);
}

}  // namespace orv::test
