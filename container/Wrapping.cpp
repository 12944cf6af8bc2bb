#include "container/Wrapping.h"

#include <string>
#include <vector>

#include "container/LocatePayload.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {
namespace {

// Copies the source from `offset` to its end.
void CopyRest(ByteSource& source, std::int64_t offset, const ByteWriter& write) {
  source.Seek(offset);
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  for (;;) {
    const std::size_t count = source.Read(block);
    if (count == 0) break;
    write(std::span(block).first(count));
  }
}

}  // namespace

Result<> WrapStream(ByteSource& stream, std::span<const std::uint8_t> player,
                    const ByteWriter& write) {
  AnimationHeader header;
  if (const LoadStatus status = CheckStreamHeader(stream, -1, header);
      status != LoadStatus::Loaded) {
    return Failure{std::string("not a bare stream: ") + DescribeLoadStatus(status)};
  }
  write(player);
  CopyRest(stream, 0, write);
  return {};
}

Result<> UnwrapStream(ByteSource& program, const ByteWriter& write) {
  const std::int32_t offset = LocatePayload(program);
  AnimationHeader header;
  if (offset == kPayloadNotFound) {
    if (CheckStreamHeader(program, 0, header) == LoadStatus::Loaded) {
      return Failure{"a bare stream already, not a program file: there is nothing to unwrap"};
    }
    return Failure{"no stream is appended to this program file"};
  }
  if (const LoadStatus status = CheckStreamHeader(program, offset, header);
      status != LoadStatus::Loaded) {
    return Failure{std::string("the appended stream is refused: ") + DescribeLoadStatus(status)};
  }
  CopyRest(program, offset, write);
  return {};
}

}  // namespace tarvomi
