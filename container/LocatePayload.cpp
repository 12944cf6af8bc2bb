/*
 * Finds where an animation stream begins in a byte source and loads it from there. With pages
 * compiled in, the constructor first tries the source as a page or packed stream, then falls back
 * to searching a fixed window for the marker. Refusals wait in refused_ until Take() hands them
 * out in place of a loaded file.
 */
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
  // Caps the count at the span's size, since first() must not be asked for more bytes than there
  // are.
  const auto bytes = window.first(std::min<std::size_t>(window.size(), kPayloadWindowLength));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t found = text.find(std::string_view(marker.data(), marker.size()));
  if (found == std::string_view::npos) {
    return kPayloadNotFound;
  }
  // The result is one less than the marker's file position: found at index 10, it gives
  // kPayloadWindowStart + 9.
  return static_cast<std::int32_t>(kPayloadWindowStart - 1 + static_cast<std::int64_t>(found));
}

Result<std::int32_t> LocatePayload(ByteSource& source) {
  try {
    source.Seek(kPayloadWindowStart);
    std::vector<std::uint8_t> window(kPayloadWindowLength);
    // After a short read, drops the zero-filled tail so that only bytes from the source are
    // searched.
    window.resize(source.Read(window));
    return LocatePayloadInWindow(window);
  } catch (const std::system_error& error) {
    return Failure(error.code());
  }
}

AnimationFileLoader::AnimationFileLoader(ByteSource& source, ProgressSink* progress,
                                         std::int64_t memoryBudget) {
  const auto unreadable = [this](const Failure& failure) {
    // A failure without an error code means the content was not recognised, not that reading
    // failed.
    refused_.Outcome.Status = failure.Code ? LoadStatus::ReadError : LoadStatus::WrongSignature;
    refused_.Outcome.Error = failure.Code;
  };
#if TARVOMI_PAGES
  const Result<bool> page = IsPage(source);
  if (!page) {
    unreadable(page.Error());
    return;
  }
  // A page, or the packed stream a page's script hands over: the stream is decoded as it loads.
  Result<std::unique_ptr<ByteSource>> stream =
      *page ? OpenPageStream(source, memoryBudget) : OpenPackedStream(source, memoryBudget);
  if (!stream) {
    unreadable(stream.Error());
    refused_.InPage = true;
    if (!stream.Error().Code) refused_.PageProblem = stream.Message();
    return;
  }
  // A null stream without a failure falls through to the marker search.
  if (*stream) {
    pageSource_ = std::move(*stream);
    loader_.emplace(*pageSource_, kPayloadNotFound, progress, memoryBudget);
    inPage_ = true;
    return;
  }
#endif
  const Result<std::int32_t> located = LocatePayload(source);
  if (!located) {
    unreadable(located.Error());
    return;
  }
  offset_ = *located;
  loader_.emplace(source, offset_, progress, memoryBudget);
  if (!loader_->Accepted() && offset_ != kPayloadNotFound) {
    // Refused where a program file carries its stream: perhaps a bare stream of about the
    // window's size, which holds its trailer there.
    AnimationFile found = Take();
    // Take() has already saved the first refusal and its offset, which are reported if this second
    // attempt is refused too.
    loader_.emplace(source, kPayloadNotFound, progress, memoryBudget);
    offset_ = kPayloadNotFound;
    if (!loader_->Accepted()) {
      loader_.reset();
      refused_ = std::move(found);
    }
  }
}

AnimationFileLoader::~AnimationFileLoader() = default;

AnimationFile AnimationFileLoader::Take() {
  // An empty loader_ means refusal, or that an earlier call already took the result.
  if (!loader_) return std::move(refused_);
  AnimationFile file;
  static_cast<LoadedAnimation&>(file) = loader_->Take();
  file.Offset = offset_;
  file.InPage = inPage_;
  loader_.reset();
  return file;
}

AnimationFile LoadAnimationFile(ByteSource& source, ProgressSink* progress,
                                std::int64_t memoryBudget) {
  AnimationFileLoader loader(source, progress, memoryBudget);
  while (!loader.Done()) loader.Step();
  return loader.Take();
}

}  // namespace tarvomi
