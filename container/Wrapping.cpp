/*
 * Joins a bare animation stream to a player and takes it out again, handing the result to a writer
 * callback. WrapStream and the program-file path of UnwrapStream check the stream's header before
 * the first write, then let CopyRest pump the bytes through in blocks. A page takes another path:
 * its stream comes whole from StreamOfPage and is written in one piece. StreamWithFrameDuration is
 * a source laid over another source that swaps four header bytes as they pass.
 */
#include "container/Wrapping.h"

#include <string>
#include <system_error>
#include <vector>

#include "container/LocatePayload.h"
#include "container/Page.h"
#include "stream/AnimationStreamFormat.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {
namespace {

// Copies the source from `offset` to its end. The source's errors end the copy as a result;
// the writer's are its caller's.
Result<> CopyRest(ByteSource& source, std::int64_t offset, const ByteWriter& write) {
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  for (bool first = true;; first = false) {
    std::size_t count = 0;
    try {
      // Only the first pass seeks; later reads go on where the previous one ended.
      if (first) source.Seek(offset);
      count = source.Read(block);
    } catch (const std::system_error& error) {
      return Failure(error.code());
    }
    if (count == 0) return {};
    // Called outside the try, because a std::system_error thrown by the writer would otherwise be
    // returned as an error of the source.
    write(std::span(block).first(count));
  }
}

}  // namespace

StreamWithFrameDuration::StreamWithFrameDuration(ByteSource& stream, std::uint32_t microseconds)
    : stream_(stream) {
  std::array<std::uint8_t, 1> wordCount{};
  stream_.Seek(0);
  // Word 25 exists only when the count in the first byte is at least 26. An empty stream yields no
  // byte and leaves applies_ false.
  applies_ = stream_.Read(wordCount) == 1 && wordCount[0] >= kFrameDurationWord + 2;
  stream_.Seek(0);
  // Big-endian words, the low-order word first (AnimationStreamFormat.h).
  words_ = {static_cast<std::uint8_t>(microseconds >> 8), static_cast<std::uint8_t>(microseconds),
            static_cast<std::uint8_t>(microseconds >> 24),
            static_cast<std::uint8_t>(microseconds >> 16)};
}

void StreamWithFrameDuration::Seek(std::int64_t offset) {
  stream_.Seek(offset);
  position_ = offset;
}

std::size_t StreamWithFrameDuration::Read(std::span<std::uint8_t> buffer) {
  const std::size_t count = stream_.Read(buffer);
  constexpr std::int64_t kAt = 1 + 2 * kFrameDurationWord;
  for (std::size_t i = 0; applies_ && i < words_.size(); ++i) {
    // Index of patched byte i in this buffer, negative when it lies before this read. The four
    // bytes sit at 49 to 52, so a read of 10 bytes from position 50 skips i = 0 and puts words_[1]
    // to words_[3] at indices 0 to 2.
    const std::int64_t at = kAt + static_cast<std::int64_t>(i) - position_;
    if (at >= 0 && at < static_cast<std::int64_t>(count)) {
      buffer[static_cast<std::size_t>(at)] = words_[i];
    }
  }
  position_ += static_cast<std::int64_t>(count);
  return count;
}

Result<> WrapStream(ByteSource& stream, std::span<const std::uint8_t> player,
                    const ByteWriter& write) {
  AnimationHeader header;
  if (const LoadOutcome checked = CheckStreamHeader(stream, -1, header);
      checked.Status != LoadStatus::Loaded) {
    if (checked.Status == LoadStatus::ReadError) return Failure(checked.Error);
    return Failure{std::string("not a bare stream: ") + DescribeLoadStatus(checked.Status)};
  }
  write(player);
  return CopyRest(stream, 0, write);
}

Result<> UnwrapStream(ByteSource& program, const ByteWriter& write) {
  const Result<bool> page = IsPage(program);
  if (!page) return page.Error();
  if (*page) {
    const Result<std::vector<std::uint8_t>> stream = StreamOfPage(program);
    if (!stream) return stream.Error();
    write(*stream);
    return {};
  }
  const Result<std::int32_t> located = LocatePayload(program);
  if (!located) return located.Error();
  const std::int32_t offset = *located;
  AnimationHeader header;
  if (offset == kPayloadNotFound) {
    // This check only chooses which failure to return; nothing is written on this path.
    const LoadOutcome bare = CheckStreamHeader(program, 0, header);
    if (bare.Status == LoadStatus::ReadError) return Failure(bare.Error);
    if (bare.Status == LoadStatus::Loaded) {
      return Failure{"a bare stream already, not a program file: there is nothing to unwrap"};
    }
    return Failure{"no stream is appended to this program file"};
  }
  if (const LoadOutcome checked = CheckStreamHeader(program, offset, header);
      checked.Status != LoadStatus::Loaded) {
    if (checked.Status == LoadStatus::ReadError) return Failure(checked.Error);
    return Failure{std::string("the appended stream is refused: ") +
                   DescribeLoadStatus(checked.Status)};
  }
  return CopyRest(program, offset, write);
}

}  // namespace tarvomi
