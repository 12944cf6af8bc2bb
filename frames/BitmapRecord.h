#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frames/Bitmap15.h"
#include "frames/FrameBlock.h"

namespace tarvomi {

// One entry per line of a frame, top line first. Each entry points at FrameWidth pixels
// (FrameWidth * 2 bytes) in host byte order, exactly as a line of a Bitmap15.
using ScanlineArray = std::vector<std::uint16_t*>;

// One decoded frame: the picture a frame is decoded into when it is shown or written.
struct BitmapRecord {
  BitmapRecord() = default;
  BitmapRecord(const BitmapRecord&) = delete;
  BitmapRecord& operator=(const BitmapRecord&) = delete;

  ScanlineArray Lines;

  // The lines of this frame, one after the other in one piece of memory; Lines point into it.
  // Like the lines of a Bitmap15, each starts on a 4-byte boundary, BytesPerLine after the one
  // above it, so the frame can be shown as a toolkit image without a copy.
  std::uint16_t* LineStorage = nullptr;
  std::ptrdiff_t BytesPerLine = 0;
  std::unique_ptr<FrameBlock> Block;
};

// Creates a record with `height` lines of `width` pixels whose contents are undefined. Throws
// std::bad_alloc when memory runs out; nothing is left allocated then.
std::unique_ptr<BitmapRecord> CreateBitmapRecord(std::int32_t width, std::int32_t height);

// Copies the frame into the bitmap; width and line count are the bitmap's own.
void FrameToBitmap(const BitmapRecord& frame, Bitmap15& bitmap);
// Copies the bitmap into the frame; width and line count are the bitmap's own.
void BitmapToFrame(const Bitmap15& bitmap, BitmapRecord& frame);

}  // namespace tarvomi
