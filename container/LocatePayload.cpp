#include "container/LocatePayload.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include "container/Page.h"
#include "stream/AnimationStreamFormat.h"
#include "stream/ByteSource.h"

namespace tarvomi {

std::int32_t LocatePayloadInWindow(std::span<const std::uint8_t> window) {
  const std::array<char, 14> marker = PayloadMarker();
  const auto bytes = window.first(std::min<std::size_t>(window.size(), kPayloadWindowLength));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t found = text.find(std::string_view(marker.data(), marker.size()));
  if (found == std::string_view::npos) {
    return kPayloadNotFound;
  }
  return static_cast<std::int32_t>(kPayloadWindowStart - 1 + static_cast<std::int64_t>(found));
}

Result<std::int32_t> LocatePayload(ByteSource& source) {
  try {
    source.Seek(kPayloadWindowStart);
    std::vector<std::uint8_t> window(kPayloadWindowLength);
    window.resize(source.Read(window));
    return LocatePayloadInWindow(window);
  } catch (const std::system_error& error) {
    return Failure(error.code());
  }
}

namespace {

AnimationFile LoadAt(ByteSource& source, std::int32_t offset, ProgressSink* progress,
                     std::int64_t memoryBudget) {
  AnimationFile file;
  static_cast<LoadedAnimation&>(file) = ReadAnimation(source, offset, progress, memoryBudget);
  file.Offset = offset;
  return file;
}

}  // namespace

AnimationFile LoadAnimationFile(ByteSource& source, ProgressSink* progress,
                                std::int64_t memoryBudget) {
  const auto unreadable = [](const Failure& failure) {
    AnimationFile unread;
    unread.Outcome.Status = failure.Code ? LoadStatus::ReadError : LoadStatus::WrongSignature;
    unread.Outcome.Error = failure.Code;
    return unread;
  };
#if TARVOMI_PAGES
  const Result<bool> page = IsPage(source);
  if (!page) return unreadable(page.Error());
  if (*page) {
    // The frames are decoded copies: the stream's bytes are released once they are loaded.
    const Result<std::vector<std::uint8_t>> stream = StreamOfPage(source, memoryBudget);
    if (!stream) return unreadable(stream.Error());
    MemoryByteSource bare(*stream);
    AnimationFile file = LoadAt(bare, kPayloadNotFound, progress, memoryBudget);
    file.InPage = true;
    return file;
  }
#endif
  const Result<std::int32_t> located = LocatePayload(source);
  if (!located) return unreadable(located.Error());
  const std::int32_t offset = *located;
  AnimationFile file = LoadAt(source, offset, progress, memoryBudget);
  if (!file.Accepted() && offset != kPayloadNotFound) {
    AnimationFile bare = LoadAt(source, kPayloadNotFound, progress, memoryBudget);
    if (bare.Accepted()) {
      return bare;
    }
  }
  return file;
}

}  // namespace tarvomi
