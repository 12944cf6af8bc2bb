#pragma once

#include <climits>
#include <cstdint>

#include "frames/ProgressSink.h"

namespace tarvomi {

// The position after line `line` of frame `frameNo` while loading `totalFrames` + 1 frames of
// `frameHeight` lines: ((line / frameHeight) + frameNo) / totalFrames * 100, rounded half to
// even. `totalFrames` must be at least 1.
int LoadProgressPosition(std::int32_t line, std::int32_t frameHeight, std::int32_t frameNo,
                         std::int32_t totalFrames);

// Passes positions on to a ProgressSink only when they change, so that reporting after every
// line of a load costs a comparison, not a repaint.
class ProgressTracker {
 public:
  explicit ProgressTracker(ProgressSink* sink) : sink_(sink) {}

  void Report(int position) {
    if (position != last_ && sink_ != nullptr) {
      last_ = position;
      sink_->SetPosition(position);
    }
  }

 private:
  ProgressSink* sink_;
  int last_ = INT_MIN;
};

}  // namespace tarvomi
