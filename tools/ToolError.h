#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "stream/PrintableText.h"

namespace tarvomi {

// A failure the tool reports on stderr and answers with exit status 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws "NAME: WHAT" about the file `path`, its name escaped for the terminal.
[[noreturn]] inline void FailFor(const std::filesystem::path& path, const std::string& what) {
  throw ToolError(PrintableText(path.string()) + ": " + what);
}

}  // namespace tarvomi
