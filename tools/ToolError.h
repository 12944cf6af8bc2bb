#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/Result.h"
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

// The value of `result`, or throws "NAME: WHY" about the file `path` it concerns.
template <typename T>
T ValueOrFail(Result<T> result, const std::filesystem::path& path) {
  if (!result) FailFor(path, result.Message());
  return std::move(*result);
}

}  // namespace tarvomi
