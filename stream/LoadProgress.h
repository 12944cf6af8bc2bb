#pragma once

#include <climits>
#include <cstdint>

namespace tarvomi {

// Shows how far a load or an export has come: the window's progress bar, or a bar on a
// terminal. Positions run from 0 to 100 and may overshoot to 100 + 100 / frames at the end.
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual void SetPosition(int position) = 0;
};

// The position after line `line` of frame `frameNo` while loading `totalFrames` + 1 frames of
// `frameHeight` lines: ((line / frameHeight) + frameNo) / totalFrames * 100, rounded half to
// even. `totalFrames` must be at least 1.
int LoadProgressPosition(std::int32_t line, std::int32_t frameHeight, std::int32_t frameNo,
                         std::int32_t totalFrames);

// Passes positions on to a LoadProgress only when they change, so that reporting after every
// line of a load costs a comparison, not a repaint.
class ProgressTracker {
 public:
  explicit ProgressTracker(LoadProgress* sink) : sink_(sink) {}

  void Report(int position) {
    if (position != last_ && sink_ != nullptr) {
      last_ = position;
      sink_->SetPosition(position);
    }
  }

 private:
  LoadProgress* sink_;
  int last_ = INT_MIN;
};

}  // namespace tarvomi
