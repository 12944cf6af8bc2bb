#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "frames/BitmapRecord.h"
#include "frames/Rect.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {

// An animation file loaded as the player loads its own: the stream found where a player file
// carries it, or else read as a bare stream from the file's first byte.
struct AnimationFile {
  std::int32_t Offset = -1;  // where the stream starts; -1 for a bare stream
  bool Accepted = false;
  AnimationHeader Header;
  bool Cycling = false;
  std::int32_t LastFrameIndex = 0;
  Rect SourceRect;
  std::unique_ptr<BitmapRecord> FirstFrame;
  LoadOutcome Outcome;
};

// Loads the file with a progress bar on stderr. Throws ToolError naming the file when it cannot
// be read or memory runs out for its first frame; a refused stream is a result (Accepted false).
AnimationFile LoadAnimationFile(const QString& fileName);

}  // namespace tarvomi
