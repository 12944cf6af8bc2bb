#pragma once

#include <string>

#include "export/SaveFrameSeries.h"
#include "stream/LoadProgress.h"

namespace tarvomi {

// A progress bar on stderr, drawn only when stderr is a terminal.
class TerminalProgress final : public ProgressSink {
 public:
  explicit TerminalProgress(std::string label);
  ~TerminalProgress() override;
  void SetPosition(int position) override;
  // Ends the bar's line where one was drawn, so that a message can follow on a line of its
  // own; the next position draws the bar anew below it.
  void EndLine();

 private:
  std::string label_;
  bool enabled_;
  bool drawn_ = false;
  int shown_ = -1;  // the position drawn last
};

}  // namespace tarvomi
