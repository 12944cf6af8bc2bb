#pragma once

// The tool's command lines. Arguments are kept as the bytes the system passed (a file name is
// any byte string on Linux, not necessarily valid UTF-8), and every command prints its own
// usage line and option list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream/PrintableText.h"

namespace tarvomi {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// extract: every file written, but loading ended early (a cut stream, the memory limit), so
// fewer frames were written than the stream declares.
inline constexpr int kExitPartial = 3;

using Arguments = std::vector<std::string>;

// The options and operands of one command. Options are given as --name VALUE, --name=VALUE, or
// for those with a short name -x VALUE; "--" ends the options.
class CommandLine {
 public:
  // `operands` is the synopsis of the operands, as in "IMAGE..." or "FILE".
  CommandLine(std::string command, std::string operands, std::string description);

  // An option without a value.
  void AddFlag(std::string name, std::string help);
  // An option with a value named `valueName` in the help; `fallback` when it is not given.
  void AddValue(std::string name, char shortName, std::string valueName, std::string help,
                std::string fallback = {});

  // Parses the arguments after the command's name. Returns the exit status when the command ends
  // here: 0 after --help (printed on stdout), 2 after a usage error (printed on stderr).
  std::optional<int> Parse(const Arguments& arguments);

  bool IsSet(std::string_view name) const;
  const std::string& Value(std::string_view name) const;
  const Arguments& Operands() const { return operands_; }

  // Prints "tarvomi COMMAND: MESSAGE" and the hint to --help on stderr; returns 2.
  int UsageError(std::string_view message) const;
  std::string HelpText() const;

 private:
  struct Option {
    std::string Name;
    char ShortName = 0;
    std::string ValueName;  // empty for a flag
    std::string Help;
    std::string Value;
    bool Set = false;
  };
  Option* Find(std::string_view name);
  const Option* Find(std::string_view name) const;

  std::string command_;
  std::string operandsSynopsis_;
  std::string description_;
  std::vector<Option> options_;
  Arguments operands_;
};

// A whole decimal number that fills `text` (at most 12 digits), or nothing.
std::optional<std::int64_t> WholeNumber(std::string_view text);

// Prints "tarvomi: MESSAGE" on stderr, its control characters escaped as TerminalSafe does.
void PrintError(std::string_view message);

}  // namespace tarvomi
