/*
 * Allocates a frame of 16-bit pixels as one block with a table of line pointers, and copies
 * pictures between such frames and Bitmap15 line by line through that table.
 */
#include "frames/BitmapRecord.h"

#include <cstring>
#include <new>

namespace tarvomi {

std::unique_ptr<BitmapRecord> CreateBitmapRecord(std::int32_t width, std::int32_t height) {
  auto record = std::make_unique<BitmapRecord>();
  // An empty or negative size gives a record without block or lines, not a null pointer.
  if (width <= 0 || height <= 0) {
    return record;
  }
  const std::size_t lineLength = AlignedLinePixels(width);
  const auto lineCount = static_cast<std::size_t>(height);
  // Width 5 and height 3 give 6 pixels a line, so 36 bytes.
  const std::size_t bytes = lineLength * lineCount * 2;
  // A frame of a huge page or more is aligned and advised: it is written whole at every step.
  record->Block = std::make_unique<FrameBlock>(bytes, bytes >= FrameBlock::kAlignment);
  record->Lines.resize(lineCount);
  record->LineStorage = reinterpret_cast<std::uint16_t*>(record->Block->Data());
  record->BytesPerLine = static_cast<std::ptrdiff_t>(lineLength * 2);
  for (std::size_t y = 0; y < lineCount; ++y) {
    record->Lines[y] = record->LineStorage + y * lineLength;
  }
  return record;
}

// The bitmap sets the size: the frame must have at least its lines and width. Padding is not
// copied.
void FrameToBitmap(const BitmapRecord& frame, Bitmap15& bitmap) {
  const auto lineBytes = static_cast<std::size_t>(bitmap.Width()) * 2;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(bitmap.Line(y), frame.Lines[static_cast<std::size_t>(y)], lineBytes);
  }
}

// Frame pixels outside the bitmap's size keep their old values.
void BitmapToFrame(const Bitmap15& bitmap, BitmapRecord& frame) {
  const auto lineBytes = static_cast<std::size_t>(bitmap.Width()) * 2;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(frame.Lines[static_cast<std::size_t>(y)], bitmap.Line(y), lineBytes);
  }
}

}  // namespace tarvomi
