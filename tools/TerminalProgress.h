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

 private:
  std::string label_;
  bool enabled_;
  bool drawn_ = false;
};

}  // namespace tarvomi
