#pragma once

// Text on its way to a terminal, which must not take a file's bytes for commands.

#include <string>
#include <string_view>

namespace tarvomi {

// A text from a file or a stream shown on a terminal: control characters and bytes that are not
// UTF-8 are written as escapes (\n, \x1b), so that a file cannot send commands to the terminal.
std::string PrintableText(std::string_view text);

// A message on its way to the terminal, whose parts may come from anywhere: control characters
// and bytes that are not UTF-8 escaped as PrintableText does, backslashes kept as they are (a
// message may hold names PrintableText already escaped). Every message passes through it.
std::string TerminalSafe(std::string_view text);

}  // namespace tarvomi
