#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frames/Bitmap15.h"
#include "frames/FramePool.h"

namespace tarvomi {

// One entry per line of a frame, top line first. Each entry points at FrameWidth pixels
// (FrameWidth * 2 bytes) in host byte order, exactly as a line of a Bitmap15.
using ScanlineArray = std::vector<std::uint16_t*>;

// One stored frame of the in-memory animation: a singly owned list in frame order
// (Next owns the rest of the list) with back links that the playback start sets.
// A record is only ever linked into a list once all its lines exist.
struct BitmapRecord {
  BitmapRecord() = default;
  BitmapRecord(const BitmapRecord&) = delete;
  BitmapRecord& operator=(const BitmapRecord&) = delete;
  // Releases the records behind this one in a loop, so that a list of any length is released
  // without a nesting depth that grows with it.
  ~BitmapRecord();

  ScanlineArray Lines;
  std::unique_ptr<BitmapRecord> Next;  // the following frame; empty at the last record
  BitmapRecord* Previous = nullptr;    // the preceding frame; set by LinkPreviousFrames

  // The lines of this frame, one after the other in one piece of memory; Lines point into it.
  // Like the lines of a Bitmap15, each starts on a 4-byte boundary, BytesPerLine after the one
  // above it, so the frame can be shown as a toolkit image without a copy. The piece lies in a
  // block shared with other frames (FramePool), which lives as long as any of them.
  std::uint16_t* LineStorage = nullptr;
  std::ptrdiff_t BytesPerLine = 0;
  std::shared_ptr<FrameBlock> Block;
};

// Creates an unlinked record with `height` lines of `width` pixels whose contents are
// undefined, its lines taken from `pool` (a block of its own without one). Throws
// std::bad_alloc when memory runs out; nothing is left allocated then.
std::unique_ptr<BitmapRecord> CreateBitmapRecord(std::int32_t width, std::int32_t height,
                                                 FramePool* pool = nullptr);

// Copies the frame into the bitmap; width and line count are the bitmap's own.
void FrameToBitmap(const BitmapRecord& frame, Bitmap15& bitmap);
// Copies the bitmap into the frame; width and line count are the bitmap's own.
void BitmapToFrame(const Bitmap15& bitmap, BitmapRecord& frame);
// Copies the first `lineCount` lines of `width` pixels from source to destination.
void CopyFrameLines(const BitmapRecord& source, BitmapRecord& destination, std::int32_t width,
                    std::int32_t lineCount);

// Releases the record and every record after it and leaves `first` empty.
void FreeFrameList(std::unique_ptr<BitmapRecord>& first);

// Sets every record's Previous to its predecessor; the first record's to empty.
void LinkPreviousFrames(BitmapRecord* first);

// The last record of the list that starts at `first`; empty for an empty list.
const BitmapRecord* LastFrameRecord(const BitmapRecord* first);
// The number of records of the list that starts at `first`.
std::int64_t CountFrameRecords(const BitmapRecord* first);

}  // namespace tarvomi
