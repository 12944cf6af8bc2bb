/*
 * Parses a command's arguments against a table of options and prints its help and usage errors.
 * The constructor and the Add methods fill the table, which has to be complete before Parse looks
 * names up in it. Parse stores each value in its table entry and collects the operands apart;
 * IsSet and Value then read the same entries, so a default is simply the value an entry starts
 * with.
 */
#include "tools/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tarvomi {
namespace {

constexpr std::size_t kHelpColumn = 26;

// Breaks `text` into lines of at most `width` characters, each starting with `indent`.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  std::size_t column = indent;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t end = std::min(text.find(' ', position), text.size());
    const std::string_view word = text.substr(position, end - position);
    // A word longer than the line is not split: at the start of a line the column equals the
    // indent, so the word goes there and runs over. With indent 26 and width 79, a line holds 53
    // characters.
    if (column > indent && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    position = end + 1;
  }
  return out;
}

}  // namespace

CommandLine::CommandLine(std::string command, std::string operands, std::string description)
    : command_(std::move(command)),
      operandsSynopsis_(std::move(operands)),
      description_(std::move(description)) {
  AddFlag("help", "Show this help and exit.");
}

void CommandLine::AddFlag(std::string name, std::string help) {
  options_.push_back(Option{std::move(name), 0, {}, std::move(help), {}, false});
}

void CommandLine::AddValue(std::string name, char shortName, std::string valueName,
                           std::string help, std::string fallback) {
  options_.push_back(Option{std::move(name), shortName, std::move(valueName), std::move(help),
                            std::move(fallback), false});
}

// The pointer leads into options_, so adding another option may invalidate it.
CommandLine::Option* CommandLine::Find(std::string_view name) {
  const auto found = std::find_if(options_.begin(), options_.end(),
                                  [name](const Option& option) { return option.Name == name; });
  return found != options_.end() ? &*found : nullptr;
}

const CommandLine::Option* CommandLine::Find(std::string_view name) const {
  return const_cast<CommandLine*>(this)->Find(name);
}

std::optional<int> CommandLine::Parse(const Arguments& arguments) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is too short to be an option and counts as an operand, as does everything after
    // "--".
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      operands_.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    Option* option = nullptr;
    std::optional<std::string> inlineValue;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      // For "--size=64x48" the sign is at 6, so 4 characters from position 2 give "size". Without
      // a sign the count is huge and substr stops at the end of the argument.
      option = Find(std::string_view(argument).substr(2, equals - 2));
      if (equals != std::string::npos) inlineValue = argument.substr(equals + 1);
    } else if (argument.size() == 2) {
      const auto found = std::find_if(options_.begin(), options_.end(), [&](const Option& o) {
        return o.ShortName != 0 && o.ShortName == argument[1];
      });
      // "-h" means help only when no option of the command has claimed that letter.
      option = found != options_.end() ? &*found : (argument == "-h" ? Find("help") : nullptr);
    }
    if (option == nullptr) {
      return UsageError("unknown option '" + PrintableText(argument) + "'");
    }
    if (option->ValueName.empty()) {
      if (inlineValue) return UsageError("--" + option->Name + " takes no value");
      option->Set = true;
      continue;
    }
    if (!inlineValue) {
      if (i + 1 == arguments.size()) return UsageError("--" + option->Name + " needs a value");
      // The next argument is taken whatever it looks like, even "--" or another option's name.
      // When an option is repeated, its last value wins.
      inlineValue = arguments[++i];
    }
    option->Value = *inlineValue;
    option->Set = true;
  }
  // Help is answered after the whole line has parsed, so a usage error anywhere in it comes first.
  if (IsSet("help")) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  return std::nullopt;
}

bool CommandLine::IsSet(std::string_view name) const {
  const Option* option = Find(name);
  return option != nullptr && option->Set;
}

const std::string& CommandLine::Value(std::string_view name) const {
  // Static, so that the reference returned for an unknown name stays valid.
  static const std::string kNone;
  const Option* option = Find(name);
  return option != nullptr ? option->Value : kNone;
}

int CommandLine::UsageError(std::string_view message) const {
  const std::string safe = TerminalSafe(message);
  std::fprintf(stderr, "tarvomi %s: %s\nTry 'tarvomi %s --help'.\n", command_.c_str(), safe.c_str(),
               command_.c_str());
  return kExitUsage;
}

std::string CommandLine::HelpText() const {
  std::string text = "Usage: tarvomi " + command_ + " [options]";
  if (!operandsSynopsis_.empty()) text += " " + operandsSynopsis_;
  text += "\n" + Wrapped(description_, 0, 79) + "\n\nOptions:\n";
  for (const Option& option : options_) {
    std::string left = "  ";
    left += option.ShortName != 0 ? std::string("-") + option.ShortName + ", " : "    ";
    left += "--" + option.Name;
    if (!option.ValueName.empty()) left += " " + option.ValueName;
    // At least two spaces must separate the option from its help. "      --frames N" has 16
    // characters and is padded to 26; "      --memory-limit SIZE" has 25, so its help starts on
    // the next line.
    if (left.size() + 2 > kHelpColumn) {
      text += left + "\n" + std::string(kHelpColumn, ' ');
    } else {
      text += left + std::string(kHelpColumn - left.size(), ' ');
    }
    text += Wrapped(option.Help, kHelpColumn, 79) + "\n";
  }
  return text;
}

std::optional<std::int64_t> WholeNumber(std::string_view text) {
  std::int64_t value = 0;
  // Twelve characters cannot overflow 64 bits. A leading minus is accepted and counts as one of
  // them, so callers check the range themselves.
  if (text.empty() || text.size() > 12) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void PrintError(std::string_view message) {
  const std::string safe = TerminalSafe(message);
  std::fprintf(stderr, "tarvomi: %s\n", safe.c_str());
}

}  // namespace tarvomi
