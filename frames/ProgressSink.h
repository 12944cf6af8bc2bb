#pragma once

namespace tarvomi {

// Shows how far a load or an export has come: the window's progress bar, or a bar on a
// terminal. Positions run from 0 to 100 and may overshoot to 100 + 100 / frames at the end of a
// load.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetPosition(int position) = 0;
};

}  // namespace tarvomi
