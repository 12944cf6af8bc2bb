#pragma once

#include <stdexcept>
#include <string>

namespace tarvomi {

// A failure the tool reports on stderr and answers with exit status 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tarvomi
