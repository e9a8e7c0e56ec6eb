// The subcommands of orvalen-cli. A command writes its JSON result to `out` and returns 0, or writes the
// program's message to `err` and returns nonzero.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace orv::cli {

using Args = std::vector<std::string>;  // the arguments after the command name

struct Command {
  std::string name;
  std::string usage;  // shown by "orvalen-cli help"
  std::function<int(const Args& args, std::ostream& out, std::ostream& err)> run;
};

// Registration at static-initialisation time: `static CommandRegistrar reg{{"info", "info FILE", RunInfo}};`
struct CommandRegistrar {
  explicit CommandRegistrar(Command command);
};

const std::vector<Command>& Commands();
const Command* FindCommand(std::string_view name);

// Runs "orvalen-cli <argv...>" in-process; what main() does.
int RunCli(const Args& argv, std::ostream& out, std::ostream& err);

// Helpers for argument parsing shared by commands.
// Takes the value of an option "--name VALUE" out of args; nullopt-like empty optional when absent.
bool TakeOption(Args& args, std::string_view name, std::string& value);
bool TakeFlag(Args& args, std::string_view name);

}  // namespace orv::cli
