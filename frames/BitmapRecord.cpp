#include "frames/BitmapRecord.h"

#include <cstring>
#include <new>

namespace tarvomi {

BitmapRecord::~BitmapRecord() {
  // Each step detaches the next record's tail before the record goes, so no destructor
  // below this one has anything left to release but its own lines.
  std::unique_ptr<BitmapRecord> rest = std::move(Next);
  while (rest) {
    rest = std::move(rest->Next);
  }
}

std::unique_ptr<BitmapRecord> CreateBitmapRecord(std::int32_t width, std::int32_t height,
                                                 FramePool* pool) {
  auto record = std::make_unique<BitmapRecord>();
  if (width <= 0 || height <= 0) {
    return record;
  }
  const std::size_t lineLength = AlignedLinePixels(width);
  const auto lineCount = static_cast<std::size_t>(height);
  const std::size_t bytes = lineLength * lineCount * 2;
  FramePool::Storage storage =
      pool != nullptr ? pool->Take(bytes)
                      : FramePool::Storage{nullptr, std::make_shared<FrameBlock>(bytes, false)};
  if (storage.Pixels == nullptr) {
    storage.Pixels = reinterpret_cast<std::uint16_t*>(storage.Block->Data());
  }
  record->Lines.resize(lineCount);
  record->LineStorage = storage.Pixels;
  record->Block = std::move(storage.Block);
  record->BytesPerLine = static_cast<std::ptrdiff_t>(lineLength * 2);
  for (std::size_t y = 0; y < lineCount; ++y) {
    record->Lines[y] = record->LineStorage + y * lineLength;
  }
  return record;
}

void FrameToBitmap(const BitmapRecord& frame, Bitmap15& bitmap) {
  const auto lineBytes = static_cast<std::size_t>(bitmap.Width()) * 2;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(bitmap.Line(y), frame.Lines[static_cast<std::size_t>(y)], lineBytes);
  }
}

void BitmapToFrame(const Bitmap15& bitmap, BitmapRecord& frame) {
  const auto lineBytes = static_cast<std::size_t>(bitmap.Width()) * 2;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(frame.Lines[static_cast<std::size_t>(y)], bitmap.Line(y), lineBytes);
  }
}

void CopyFrameLines(const BitmapRecord& source, BitmapRecord& destination, std::int32_t width,
                    std::int32_t lineCount) {
  if (width <= 0) {
    return;
  }
  const auto lineBytes = static_cast<std::size_t>(width) * 2;
  for (std::int32_t y = 0; y < lineCount; ++y) {
    const auto index = static_cast<std::size_t>(y);
    std::memcpy(destination.Lines[index], source.Lines[index], lineBytes);
  }
}

void FreeFrameList(std::unique_ptr<BitmapRecord>& first) {
  first.reset();
}

void LinkPreviousFrames(BitmapRecord* first) {
  if (first == nullptr) {
    return;
  }
  first->Previous = nullptr;
  for (BitmapRecord* record = first; record->Next; record = record->Next.get()) {
    record->Next->Previous = record;
  }
}

const BitmapRecord* LastFrameRecord(const BitmapRecord* first) {
  const BitmapRecord* record = first;
  while (record != nullptr && record->Next) {
    record = record->Next.get();
  }
  return record;
}

std::int64_t CountFrameRecords(const BitmapRecord* first) {
  std::int64_t count = 0;
  for (const BitmapRecord* record = first; record != nullptr; record = record->Next.get()) {
    ++count;
  }
  return count;
}

}  // namespace tarvomi
