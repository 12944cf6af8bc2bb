#pragma once

// An animation page: the browser player's page (tarvomi-player.html) with a bare stream inside,
// compressed in zlib's format and written as base64 text in one element the page's scripts read
// and never run:
//   <script id="tarvomi-stream" type="application/octet-stream" data-compression="deflate">
//   BASE64</script>
// placed before the page's closing </body>. The page opens from the file system with no server.
// Pages written before the stream was compressed have no data-compression attribute and hold
// the stream's own bytes; they are read as well.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/Wrapping.h"
#include "frames/MemoryBudget.h"
#include "frames/Result.h"
#include "stream/ByteSource.h"

namespace tarvomi {

// Whether the file is a page (it starts with an HTML document type, a byte-order mark allowed).
Result<bool> IsPage(ByteSource& file);

class Base64Writer;

// Writes a page in one pass while its stream is made: the stream is compressed in zlib's format
// as it comes, behind its header, which zlib keeps uncompressed at a fixed place of the page's
// text, so that a header completed at the end (the number of frames) is written there, in
// place, with the same length.
class PageStreamWriter {
 public:
  explicit PageStreamWriter(ByteWriter write);
  ~PageStreamWriter();
  PageStreamWriter(const PageStreamWriter&) = delete;
  PageStreamWriter& operator=(const PageStreamWriter&) = delete;

  // Where the header's text lies in the page, and the text.
  struct HeaderText {
    std::int64_t Offset = 0;
    std::string Text;
  };
  // Writes the page `player` up to the stream, and `header` (the stream's header and source
  // path, as StreamWriter writes them). Refused, with nothing written, when the page is none
  // the build made (no place for a stream, or one there).
  Result<HeaderText> Start(std::span<const std::uint8_t> player,
                           std::span<const std::uint8_t> header);
  // The stream's bytes after its header, in order.
  void Append(std::span<const std::uint8_t> bytes);
  // Ends the stream and the page. Returns the text of `header`, the completed header of the
  // same length as the one Start wrote, for the caller to write at HeaderText::Offset.
  std::string Finish(std::span<const std::uint8_t> header);

 private:
  struct Deflater;
  std::string HeadText(std::span<const std::uint8_t> header) const;
  void Deflate(std::span<const std::uint8_t> bytes, int flush);

  ByteWriter write_;
  std::unique_ptr<Deflater> deflater_;
  std::unique_ptr<Base64Writer> base64_;
  std::string suffix_;              // the page from its closing </body> on
  std::uint32_t bodyChecksum_ = 1;  // Adler-32 of the bytes after the header
  std::int64_t bodyLength_ = 0;
  std::int64_t written_ = 0;  // the page's bytes before the header's text
};

// Writes the player page `player` with the bare stream `stream` inside. Refused, with nothing
// written, when the page is none the build made (it has no place for a stream, or carries one),
// or when `stream` does not start with a stream whose header loads.
Result<> WritePage(std::span<const std::uint8_t> player, ByteSource& stream,
                   const ByteWriter& write);

// The bare stream inside a page; a failure when the page holds none, its text or compressed
// data is damaged or cut short, or the stream is longer than `limit` bytes (memory).
Result<std::vector<std::uint8_t>> StreamOfPage(ByteSource& page,
                                               std::int64_t limit = DefaultMemoryBudget());

// A stream compressed in zlib's format (as a page holds it, once its base64 is decoded),
// inflated; a failure when the data is damaged or cut short or the stream is longer than
// `limit` bytes.
Result<std::vector<std::uint8_t>> InflateStream(std::span<const std::uint8_t> compressed,
                                                std::int64_t limit = DefaultMemoryBudget());

// Why a page's stream longer than `limit` bytes is refused.
std::string StreamTooLargeText(std::int64_t limit);

}  // namespace tarvomi
