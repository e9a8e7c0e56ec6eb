/*
 * Keeps one process-wide table of subcommands, filled by CommandRegistrar objects during static
 * initialisation, and dispatches a command line to the entry whose name matches its first word.
 * RunCli handles help and unknown names itself and hands the remaining words to the command's run
 * function. TakeOption and TakeFlag give commands a shared way to remove options from their own
 * copy of the arguments, so each command can then check the words that are left as its positional
 * arguments.
 */
#include "cli/command.h"

#include <algorithm>
#include <ostream>

namespace orv::cli {
namespace {
// A function-local static is built on first use, so registrars in other files that run before this
// file's statics are initialised still find a constructed vector.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

CommandRegistrar::CommandRegistrar(Command command) { Registry().push_back(std::move(command)); }

const std::vector<Command>& Commands() { return Registry(); }

// Linear search that returns the first match, so if two commands share a name, the one registered
// first wins.
const Command* FindCommand(std::string_view name) {
  for (const auto& c : Registry())
    if (c.name == name) return &c;
  return nullptr;
}

// Sorts pointers rather than the commands, so the help list is alphabetical whatever order the
// files registered in.
static void PrintUsage(std::ostream& err) {
  std::vector<const Command*> sorted;
  for (const auto& c : Registry()) sorted.push_back(&c);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  err << "usage: orvalen-cli COMMAND [ARGS]\n";
  for (auto* c : sorted) err << "  orvalen-cli " << c->usage << "\n";
}

int RunCli(const Args& argv, std::ostream& out, std::ostream& err) {
  if (argv.empty() || argv[0] == "help" || argv[0] == "--help" || argv[0] == "-h") {
    PrintUsage(err);
    // Asking for help succeeds with 0, but giving no command at all is a usage error with 2.
    return argv.empty() ? 2 : 0;
  }
  const Command* c = FindCommand(argv[0]);
  if (c == nullptr) {
    err << "unknown command: " << argv[0] << "\n";
    PrintUsage(err);
    return 2;
  }
  Args rest(argv.begin() + 1, argv.end());
  return c->run(rest, out, err);
}

// Accepts "--name VALUE" and "--name=VALUE" and takes only the first occurrence. A bare name as
// the last word has no value and is left in place. "--name=" with nothing after '=' is not
// matched, because the size test needs at least one character after it. The value is taken as it
// is, even if it starts with "--".
bool TakeOption(Args& args, std::string_view name, std::string& value) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      value = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return true;
    }
    if (args[i].size() > name.size() + 1 && args[i].compare(0, name.size(), name) == 0 && args[i][name.size()] == '=') {
      value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

// Matches the whole word only, so "--flag=1" is not taken. Only the first copy is removed.
bool TakeFlag(Args& args, std::string_view name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

}  // namespace orv::cli
