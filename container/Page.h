#pragma once

// An animation page: the browser player's page (tarvomi-player.html), in windows-1252, with a
// bare stream inside, packed (PackedStream.h) in one element the page's scripts read and never
// run (PageForm.h says how), placed before the page's closing </body>. The page opens from the
// file system with no server. Pages of earlier versions hold the stream compressed in zlib's
// format, or as it is, as base64 text; they are read as well.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/Wrapping.h"
#include "frames/MemoryBudget.h"
#include "base/Result.h"
#include "stream/ByteSource.h"

namespace tarvomi {

// Whether the file is a page (it starts with an HTML document type, a byte-order mark allowed).
Result<bool> IsPage(ByteSource& file);

class StreamPacker;

// Writes a page in one pass while its stream is made: the stream is packed as it comes, behind
// its header, which the page holds at a fixed place of its text, so that a header completed at
// the end (the number of frames) is written there, in place, with the same length.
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
  class EscapedText;
  static std::string HeadText(std::span<const std::uint8_t> header);

  ByteWriter write_;
  std::unique_ptr<EscapedText> text_;
  std::unique_ptr<StreamPacker> packer_;
  std::string suffix_;  // the page from its closing </body> on
};

// Writes the player page `player` with the bare stream `stream` inside. Refused, with nothing
// written, when the page is none the build made (it has no place for a stream, or carries one),
// or when `stream` does not start with a stream whose header loads.
Result<> WritePage(std::span<const std::uint8_t> player, ByteSource& stream,
                   const ByteWriter& write);

// The bare stream inside a page, read as a file is (a packed stream is decoded as it is read);
// a failure when the page holds none, its text or compressed data is damaged or cut short, or
// the stream is longer than `limit` bytes (memory).
Result<std::unique_ptr<ByteSource>> OpenPageStream(ByteSource& page,
                                                   std::int64_t limit = DefaultMemoryBudget());

// The stream of a file that holds a packed stream (PackedStream.h) and nothing else, as a page's
// script hands it over; null for any other file.
Result<std::unique_ptr<ByteSource>> OpenPackedStream(ByteSource& file,
                                                     std::int64_t limit = DefaultMemoryBudget());

// The bare stream inside a page, whole; a failure as above, or when its packed data is damaged.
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
