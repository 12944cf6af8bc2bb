/*
 * Redraws a progress bar in place on one line of stderr; drawn_ tells whether that line is still
 * open, for EndLine or the destructor to close.
 */
#include "tools/TerminalProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tarvomi {

TerminalProgress::TerminalProgress(std::string label)
    : label_(std::move(label)), enabled_(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() {
  EndLine();
}

void TerminalProgress::EndLine() {
  if (drawn_) {
    std::fputc('\n', stderr);
    drawn_ = false;
  }
}

void TerminalProgress::SetPosition(int position) {
  if (!enabled_) {
    return;
  }
  constexpr int kBarWidth = 40;
  const int shown = std::clamp(position, 0, 100);
  if (drawn_ && shown == shown_) return;
  shown_ = shown;
  // Rounds down, so 99 fills 39 of the 40 cells and only 100 fills the bar.
  const int filled = shown * kBarWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
               "########################################", kBarWidth - filled, "", shown);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace tarvomi
