#include "container/PackedStream.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "container/Page.h"
#include "stream/AnimationStreamFormat.h"
#include "stream/DecodeFrame.h"
#include "stream/FrameStore.h"
#include "stream/StreamWriter.h"

namespace tarvomi {
namespace {

// The dictionaries a chunk may ask for: liblzma's smallest (4 KiB) to what the writer uses, with
// room to spare.
constexpr int kSmallestDictionaryLog = 12;
constexpr int kLargestDictionaryLog = 26;

// Reads a varint at `at`, moving `at` past it; false when it is cut short or too long.
bool ReadVarint(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 63; shift += 7) {
    if (at == bytes.size()) return false;
    const std::uint8_t byte = bytes[at++];
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

bool StartLzma(lzma_stream& z, int dictionaryLog) {
  if (dictionaryLog < kSmallestDictionaryLog || dictionaryLog > kLargestDictionaryLog) {
    return false;
  }
  lzma_options_lzma options{};
  options.dict_size = std::uint32_t{1} << dictionaryLog;
  const std::array<lzma_filter, 2> filters = {lzma_filter{LZMA_FILTER_LZMA2, &options},
                                              lzma_filter{LZMA_VLI_UNKNOWN, nullptr}};
  return lzma_raw_decoder(&z, filters.data()) == LZMA_OK;
}

}  // namespace

bool IsPackedStream(std::span<const std::uint8_t> bytes) {
  return bytes.size() > kPackedMagic.size() &&
         std::memcmp(bytes.data(), kPackedMagic.data(), kPackedMagic.size()) == 0;
}

void AppendVarint(std::uint64_t value, std::vector<std::uint8_t>& out) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// The working state of the chunk being read.
struct PackedStreamSource::Decoder {
  lzma_stream Z = LZMA_STREAM_INIT;
  bool Started = false;
  bool EndSeen = false;
  // Palette chunks: the frames' layout, the frame decoded last and its codes not yet handed out.
  int Bits = 0;
  std::vector<std::uint16_t> Colours;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint64_t FramesLeft = 0;
  std::vector<std::uint8_t> Packed;  // the frame's colour numbers, packed
  std::vector<std::uint8_t> Delta;   // as the data holds them: XORed with the frame before
  std::vector<std::uint16_t> Pixels;
  std::vector<std::uint8_t> Codes;
  std::size_t CodesAt = 0;

  ~Decoder() {
    if (Started) lzma_end(&Z);
  }
  // Fills `out` from the LZMA2 data; false when the data is damaged or ends first.
  bool Fill(std::span<std::uint8_t> out) {
    Z.next_out = out.data();
    Z.avail_out = out.size();
    while (Z.avail_out > 0) {
      if (EndSeen) return false;
      const lzma_ret status = lzma_code(&Z, LZMA_RUN);
      if (status == LZMA_STREAM_END) {
        EndSeen = true;
      } else if (status != LZMA_OK || (Z.avail_in == 0 && Z.avail_out > 0)) {
        return false;
      }
    }
    return true;
  }
  // Palette chunks: the next frame's colour numbers, unchained from the frame before, made
  // pixels and coded into Codes; false when the data is damaged or holds no more frames.
  bool NextFrame() {
    if (FramesLeft == 0) return false;
    --FramesLeft;
    if (!Fill(Delta)) return false;
    // The chunk's first frame is XORed with zeros, which Packed starts as.
    for (std::size_t i = 0; i < Packed.size(); ++i) Packed[i] ^= Delta[i];
    const auto bits = static_cast<std::size_t>(Bits);
    const unsigned mask = (1u << Bits) - 1;
    for (std::size_t i = 0; i < Pixels.size(); ++i) {
      const std::size_t bit = i * bits;
      const unsigned index = (Packed[bit / 8] >> (bit % 8)) & mask;
      if (index >= Colours.size()) return false;
      Pixels[i] = Colours[index];
    }
    Codes.clear();
    CodesAt = 0;
    AppendFrame(FrameView{Pixels.data(), Width, Height, Width}, Codes);
    return FramesLeft > 0 || Ended();
  }
  // The LZMA2 data ends here, with all of it read.
  bool Ended() {
    if (!EndSeen) {
      std::uint8_t spare = 0;
      Z.next_out = &spare;
      Z.avail_out = 1;
      EndSeen = lzma_code(&Z, LZMA_RUN) == LZMA_STREAM_END && Z.avail_out == 1;
    }
    return EndSeen && Z.avail_in == 0;
  }
};

PackedStreamSource::PackedStreamSource(std::shared_ptr<const std::vector<std::uint8_t>> owner,
                                       std::span<const std::uint8_t> packed)
    : owner_(std::move(owner)), packed_(owner_ ? std::span(*owner_) : packed) {}
PackedStreamSource::~PackedStreamSource() = default;

Result<std::unique_ptr<PackedStreamSource>> PackedStreamSource::Open(
    std::vector<std::uint8_t> packed, std::int64_t limit, WhenCut cut) {
  // The source's own: the loader copies the codes, and decoding threads never wait on a group.
  return Open(std::unique_ptr<PackedStreamSource>(new PackedStreamSource(
                  std::make_shared<const std::vector<std::uint8_t>>(std::move(packed)), {})),
              limit, cut);
}

Result<std::unique_ptr<PackedStreamSource>> PackedStreamSource::Open(
    std::shared_ptr<const std::vector<std::uint8_t>> packed, std::int64_t limit, WhenCut cut) {
  std::unique_ptr<PackedStreamSource> source(new PackedStreamSource(std::move(packed), {}));
  source->sharesBytes_ = true;
  return Open(std::move(source), limit, cut);
}

Result<std::unique_ptr<PackedStreamSource>> PackedStreamSource::OpenView(
    std::span<const std::uint8_t> packed, std::int64_t limit, WhenCut cut) {
  return Open(std::unique_ptr<PackedStreamSource>(new PackedStreamSource({}, packed)), limit, cut);
}

Result<std::unique_ptr<PackedStreamSource>> PackedStreamSource::Open(
    std::unique_ptr<PackedStreamSource> source, std::int64_t limit, WhenCut cut) {
  if (!IsPackedStream(source->packed_) || source->packed_[kPackedMagic.size()] != kPackedVersion) {
    return Failure("the page's animation is in a form this version does not read");
  }
  const std::span<const std::uint8_t> bytes = source->packed_;
  std::size_t at = kPackedMagic.size() + 1;
  std::int64_t size = 0;
  for (;;) {
    std::uint64_t raw = 0;
    std::uint64_t payload = 0;
    const bool whole = at < bytes.size();
    const auto kind = whole ? static_cast<PackedChunk>(bytes[at++]) : PackedChunk::End;
    if (whole && kind == PackedChunk::End) break;
    if (!whole || !ReadVarint(bytes, at, raw) || !ReadVarint(bytes, at, payload) ||
        payload > bytes.size() - at) {
      // The bytes end inside this chunk, or before the end's mark.
      if (cut == WhenCut::Refuse) return Failure("the page's animation is cut short");
      source->cutShort_ = true;
      at = bytes.size();
      break;
    }
    if ((kind != PackedChunk::Stored && kind != PackedChunk::Lzma &&
         kind != PackedChunk::Palette) ||
        (kind == PackedChunk::Stored && raw != payload)) {
      return Failure("the page's animation is damaged");
    }
    if (raw > static_cast<std::uint64_t>(limit - size)) return Failure(StreamTooLargeText(limit));
    source->chunks_.push_back(
        {kind, size, static_cast<std::int64_t>(raw), at, static_cast<std::size_t>(payload)});
    size += static_cast<std::int64_t>(raw);
    at += static_cast<std::size_t>(payload);
  }
  if (at != bytes.size()) return Failure("the page's animation is damaged");
  source->size_ = size;
  source->limit_ = limit;
  // Empty chunks are passed over as they are read.
  std::erase_if(source->chunks_, [](const Chunk& chunk) { return chunk.Length == 0; });
  return source;
}

bool PackedStreamSource::StartChunk(std::size_t index) {
  decoder_ = std::make_unique<Decoder>();
  const Chunk& chunk = chunks_[index];
  if (chunk.Kind == PackedChunk::Stored) return true;
  Decoder& decoder = *decoder_;
  const std::span<const std::uint8_t> payload = packed_.subspan(chunk.Payload, chunk.PayloadLength);
  std::size_t at = 0;
  if (chunk.Kind == PackedChunk::Palette) {
    if (payload.size() < 2) return false;
    decoder.Bits = payload[0];
    const std::size_t colours = payload[1];
    at = 2;
    if ((decoder.Bits != 1 && decoder.Bits != 2 && decoder.Bits != 4) || colours == 0 ||
        colours > (std::size_t{1} << decoder.Bits) || payload.size() - at < 2 * colours) {
      return false;
    }
    for (std::size_t i = 0; i < colours; ++i, at += 2) {
      decoder.Colours.push_back(static_cast<std::uint16_t>(payload[at] | payload[at + 1] << 8));
    }
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (!ReadVarint(payload, at, width) || !ReadVarint(payload, at, height) ||
        !ReadVarint(payload, at, decoder.FramesLeft) || width < 1 || width > kMaximumFrameWidth ||
        height < kMinimumFrameHeight || height > kMaximumFrameHeight) {
      return false;
    }
    decoder.Width = static_cast<std::int32_t>(width);
    decoder.Height = static_cast<std::int32_t>(height);
    // A frame's picture and codes are bounded by its raw bytes: a frame of this size takes at
    // least one word a line and its first line whole.
    const std::uint64_t pixels = width * height;
    // and its picture within the memory the stream may take.
    if (static_cast<std::uint64_t>(chunk.Length) < 2 * (width + height - 1) ||
        pixels > static_cast<std::uint64_t>(limit_) / 2) {
      return false;
    }
    try {
      decoder.Packed.resize(
          static_cast<std::size_t>((pixels * static_cast<std::uint64_t>(decoder.Bits) + 7) / 8));
      decoder.Delta.resize(decoder.Packed.size());
      decoder.Pixels.resize(static_cast<std::size_t>(pixels));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  if (at == payload.size()) return false;
  if (!StartLzma(decoder.Z, payload[at++])) return false;
  decoder.Started = true;
  decoder.Z.next_in = payload.data() + at;
  decoder.Z.avail_in = payload.size() - at;
  return true;
}

// Hands out the current chunk's next bytes, at most to its end; 0 when its data is damaged.
std::size_t PackedStreamSource::Produce(std::span<std::uint8_t> buffer) {
  const Chunk& chunk = chunks_[chunk_];
  const auto count = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), chunk.Length - inChunk_));
  const bool last = inChunk_ + static_cast<std::int64_t>(count) == chunk.Length;
  Decoder& decoder = *decoder_;
  switch (chunk.Kind) {
    case PackedChunk::Stored:
      std::memcpy(buffer.data(), packed_.data() + chunk.Payload + inChunk_, count);
      return count;
    case PackedChunk::Lzma:
      if (!decoder.Fill(buffer.first(count))) return 0;
      return !last || decoder.Ended() ? count : 0;
    case PackedChunk::Palette:
      break;
    case PackedChunk::End:
      return 0;
  }
  if (decoder.CodesAt == decoder.Codes.size() && !decoder.NextFrame()) return 0;
  const std::size_t piece = std::min(count, decoder.Codes.size() - decoder.CodesAt);
  std::memcpy(buffer.data(), decoder.Codes.data() + decoder.CodesAt, piece);
  decoder.CodesAt += piece;
  // The frames give exactly the chunk's bytes.
  if (inChunk_ + static_cast<std::int64_t>(piece) == chunk.Length &&
      (decoder.CodesAt != decoder.Codes.size() || decoder.FramesLeft != 0)) {
    return 0;
  }
  return piece;
}

std::size_t PackedStreamSource::Read(std::span<std::uint8_t> buffer) {
  std::size_t total = 0;
  while (total < buffer.size() && position_ < size_ && !damaged_) {
    if (!decoder_ && !StartChunk(chunk_)) {
      damaged_ = true;
      break;
    }
    std::size_t produced = 0;
    try {
      produced = Produce(buffer.subspan(total));
    } catch (const std::bad_alloc&) {
      produced = 0;
    }
    if (produced == 0) {
      damaged_ = true;
      break;
    }
    total += produced;
    position_ += static_cast<std::int64_t>(produced);
    inChunk_ += static_cast<std::int64_t>(produced);
    if (inChunk_ == chunks_[chunk_].Length) {
      ++chunk_;
      inChunk_ = 0;
      decoder_.reset();
    }
  }
  return total;
}

void PackedStreamSource::Seek(std::int64_t offset) {
  offset = std::clamp<std::int64_t>(offset, 0, size_);
  if (offset == position_) return;
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                      [](std::int64_t at, const Chunk& c) { return at < c.Start; });
  const auto index = static_cast<std::size_t>(after - chunks_.begin()) - 1;
  const bool sameChunk = index == chunk_ && offset > position_;
  if (!sameChunk) {
    damaged_ = false;
    decoder_.reset();
    chunk_ = index;
    inChunk_ = 0;
    position_ = offset == size_ ? size_ : chunks_[index].Start;
    if (offset == size_) {
      chunk_ = chunks_.size();
      return;
    }
  }
  std::array<std::uint8_t, 65536> skipped;
  while (position_ < offset) {
    const auto piece = static_cast<std::size_t>(
        std::min<std::int64_t>(offset - position_, static_cast<std::int64_t>(skipped.size())));
    if (Read(std::span(skipped).first(piece)) == 0) return;
  }
}

// The codes of frames kept in the packed bytes: the group that holds a frame is decoded whole
// when one of its frames is wanted, and kept until a frame of another group is.
class PackedStreamSource::Codes final : public KeptCodes {
 public:
  explicit Codes(const PackedStreamSource& source)
      : reader_(new PackedStreamSource(source.owner_, {})) {
    reader_->chunks_ = source.chunks_;
    reader_->size_ = source.size_;
    reader_->limit_ = source.limit_;
  }
  bool Holds(std::int64_t offset, std::int64_t length) const override {
    const std::size_t index = ChunkAt(offset);
    if (index == kNone) return false;
    const Chunk& chunk = reader_->chunks_[index];
    return length > 0 && length <= chunk.Start + chunk.Length - offset;
  }
  bool Decode(std::int64_t offset, std::size_t length, std::size_t, std::int32_t width,
              std::int32_t height, const ScanlineArray& lines) const override {
    const std::lock_guard lock(mutex_);
    const std::size_t index = ChunkAt(offset);
    if (index == kNone) return false;
    const Chunk& chunk = reader_->chunks_[index];
    if (index != cached_) {
      cached_ = index;
      group_.clear();
      reader_->Seek(chunk.Start);
    }
    // The group is decoded from its start as far as the frames wanted so far reach, which the
    // loading read: no further than the data justifies.
    const auto at = static_cast<std::size_t>(offset - chunk.Start);
    if (length > static_cast<std::size_t>(chunk.Length) - at) return false;
    if (at + length > group_.size()) {
      const std::size_t had = group_.size();
      group_.resize(at + length);
      group_.resize(had + reader_->Read(std::span(group_).subspan(had)));
      if (at + length > group_.size()) return false;
    }
    return DecodeScannedFrame(std::span(group_).subspan(at, length), width, height, lines);
  }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;
  std::size_t ChunkAt(std::int64_t offset) const {
    const std::vector<Chunk>& chunks = reader_->chunks_;
    const auto after =
        std::upper_bound(chunks.begin(), chunks.end(), offset,
                         [](std::int64_t at, const Chunk& c) { return at < c.Start; });
    if (after == chunks.begin() || offset >= reader_->size_) return kNone;
    return static_cast<std::size_t>(after - chunks.begin()) - 1;
  }
  std::unique_ptr<PackedStreamSource> reader_;
  mutable std::mutex mutex_;
  mutable std::size_t cached_ = kNone;
  mutable std::vector<std::uint8_t> group_;  // the raw bytes of chunk cached_ read so far
};

std::shared_ptr<const KeptCodes> PackedStreamSource::KeepsCodes() {
  if (!sharesBytes_) return nullptr;
  if (!codes_) codes_ = std::make_shared<const Codes>(*this);
  return codes_;
}

Result<std::vector<std::uint8_t>> UnpackStream(std::vector<std::uint8_t> packed,
                                               std::int64_t limit) {
  Result<std::unique_ptr<PackedStreamSource>> source =
      PackedStreamSource::Open(std::move(packed), limit);
  if (!source) return source.Error();
  try {
    std::vector<std::uint8_t> stream(static_cast<std::size_t>((*source)->Size()));
    if ((*source)->Read(stream) != stream.size()) {
      return Failure("the page's animation is damaged");
    }
    return stream;
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory for the page's animation");
  }
}

}  // namespace tarvomi
