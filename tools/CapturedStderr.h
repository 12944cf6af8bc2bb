#pragma once

// What libraries print on the standard error while a piece of the tool's work runs, kept instead
// of reaching the terminal between the tool's own messages: libpng's and libtiff's default
// handlers, which Qt's image readers leave in place, write there directly.

#include <string>

namespace tarvomi {

class CapturedStderr {
 public:
  // Redirects file descriptor 2 into a memory file until Take or the destructor. When that is
  // not possible the output goes to the terminal as before.
  CapturedStderr();
  ~CapturedStderr();
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  // Puts the standard error back and returns what was printed meanwhile (its first 4 KB),
  // trailing line ends dropped. Only the first call returns text.
  std::string Take();

 private:
  int saved_ = -1;    // the standard error as it was
  int capture_ = -1;  // the memory file
};

}  // namespace tarvomi
