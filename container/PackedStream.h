#pragma once

// A packed stream: how an animation page carries its stream, byte for byte, in far fewer bytes
// than the stream's own coding (the stream, program files and bare streams keep theirs).
//
//   packed   := "TVPK" version(1) chunk* end(0xFF)
//   chunk    := kind(1) rawLength(varint) packedLength(varint) payload[packedLength]
//
// Varints are unsigned LEB128 (7 bits a byte, low first, at most 9 bytes). The chunks' raw
// bytes, in order, are the stream. A chunk decodes on its own, so a reader may start at any
// chunk; a writer puts the stream's header in a chunk of its own, then a group of whole frames
// in each chunk, then what follows the last frame. Kinds:
//   0 stored   the payload is the raw bytes.
//   1 lzma     dictionaryLog(1), then raw LZMA2 data (liblzma's) that ends exactly with the
//              payload and gives exactly rawLength bytes.
//   2 palette  frames of at most 16 colours: bits(1: 1, 2 or 4), colourCount(1), colourCount
//              pixel words (low byte first), width(varint), height(varint), frames(varint),
//              dictionaryLog(1), then raw LZMA2 data giving, for each frame, its pixels' colour
//              numbers packed `bits` to a byte from the lowest bit up, row after row without
//              padding, each frame's bytes XORed with the bytes of the frame before it in the
//              chunk. The raw bytes are the frames coded as StreamWriter's AppendFrame codes them
//              (a writer uses this kind only where that gives the stream's own bytes).

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "stream/ByteSource.h"

namespace tarvomi {

inline constexpr std::string_view kPackedMagic = "TVPK";
inline constexpr std::uint8_t kPackedVersion = 1;

enum class PackedChunk : std::uint8_t { Stored = 0, Lzma = 1, Palette = 2, End = 0xFF };

// Whether the bytes start as a packed stream does.
bool IsPackedStream(std::span<const std::uint8_t> bytes);

// Appends `value` as a varint.
void AppendVarint(std::uint64_t value, std::vector<std::uint8_t>& out);

// The stream a packed stream holds, read as a file is: decoded chunk by chunk as it is read, so
// that it holds the packed bytes and one chunk's working state. Seeking back starts again at the
// chunk that holds the place. Damaged data ends the stream where it is found (Damaged() then
// says so): a loader plays the frames before it.
class PackedStreamSource final : public ByteSource {
 public:
  // What to do with packed bytes that end inside a chunk: refuse them, or read the whole chunks
  // before (the stream then ends there, and CutShort() says so).
  enum class WhenCut { Refuse, KeepWholeChunks };
  // Refused when the chunks' framing is damaged or cut short (unless `cut` keeps the chunks
  // before), or the stream would be longer than `limit` bytes.
  static Result<std::unique_ptr<PackedStreamSource>> Open(std::vector<std::uint8_t> packed,
                                                          std::int64_t limit,
                                                          WhenCut cut = WhenCut::Refuse);
  // The same over bytes shared with the caller; the frames' codes are then kept there
  // (KeepsCodes), each group of frames decoded when one of its frames is shown.
  static Result<std::unique_ptr<PackedStreamSource>> Open(
      std::shared_ptr<const std::vector<std::uint8_t>> packed, std::int64_t limit,
      WhenCut cut = WhenCut::Refuse);
  // The same over bytes the caller keeps until the source is gone.
  static Result<std::unique_ptr<PackedStreamSource>> OpenView(std::span<const std::uint8_t> packed,
                                                              std::int64_t limit,
                                                              WhenCut cut = WhenCut::Refuse);
  ~PackedStreamSource() override;

  std::int64_t Size() override { return size_; }
  std::shared_ptr<const KeptCodes> KeepsCodes() override;
  void Seek(std::int64_t offset) override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  // A chunk's data was found damaged: the stream ended early.
  bool Damaged() const { return damaged_; }
  // The packed bytes ended inside a chunk: the stream is the chunks before.
  bool CutShort() const { return cutShort_; }

 private:
  struct Chunk {
    PackedChunk Kind = PackedChunk::Stored;
    std::int64_t Start = 0;    // its first byte's offset in the stream
    std::int64_t Length = 0;   // its raw bytes
    std::size_t Payload = 0;   // where its payload lies in the packed bytes
    std::size_t PayloadLength = 0;
  };
  struct Decoder;
  class Codes;
  PackedStreamSource(std::shared_ptr<const std::vector<std::uint8_t>> owner,
                     std::span<const std::uint8_t> packed);
  static Result<std::unique_ptr<PackedStreamSource>> Open(
      std::unique_ptr<PackedStreamSource> source, std::int64_t limit, WhenCut cut);
  bool StartChunk(std::size_t index);
  std::size_t Produce(std::span<std::uint8_t> buffer);

  std::shared_ptr<const std::vector<std::uint8_t>> owner_;  // the packed bytes, when shared
  std::span<const std::uint8_t> packed_;                    // ... and where they are
  bool sharesBytes_ = false;  // shared with the caller, who expects the codes kept there
  std::shared_ptr<const KeptCodes> codes_;
  std::vector<Chunk> chunks_;
  std::int64_t size_ = 0;
  std::int64_t limit_ = 0;     // the memory the stream may take
  std::int64_t position_ = 0;  // the next byte Read hands out
  std::size_t chunk_ = 0;      // the chunk that holds position_
  std::int64_t inChunk_ = 0;   // bytes of it produced
  std::unique_ptr<Decoder> decoder_;
  bool damaged_ = false;
  bool cutShort_ = false;
};

// The whole stream a packed stream holds; a failure when it is damaged, cut short or longer
// than `limit` bytes.
Result<std::vector<std::uint8_t>> UnpackStream(std::vector<std::uint8_t> packed,
                                               std::int64_t limit);

}  // namespace tarvomi
