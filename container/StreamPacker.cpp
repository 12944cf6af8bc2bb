#include "container/StreamPacker.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <thread>

#include "container/PackedStream.h"
#include "stream/AnimationStreamFormat.h"
#include "stream/DecodeFrame.h"
#include "stream/StreamWriter.h"

namespace tarvomi {
namespace {

// A group is packed once its frames' codes reach this much: large enough that LZMA finds what
// repeats from frame to frame, small enough that a reader decodes a frame soon.
constexpr std::size_t kGroupBytes = std::size_t{4} << 20;
constexpr int kLargestDictionaryLog = 23;  // 8 MiB, xz's default
constexpr std::size_t kMostColours = 16;

// The dictionary for `length` bytes: the smallest power of two that holds them, within limits.
int DictionaryLog(std::size_t length) {
  int log = 16;
  while (log < kLargestDictionaryLog && (std::size_t{1} << log) < length) ++log;
  return log;
}

// `bytes` as raw LZMA2 data (xz's default preset) behind the dictionary's size.
std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes, int dictionaryLog) {
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, 6);
  // Pixels are 16-bit words: literals and matches are modelled by their place in a word.
  options.lp = 1;
  options.pb = 1;
  options.dict_size = std::uint32_t{1} << dictionaryLog;
  const std::array<lzma_filter, 2> filters = {
      lzma_filter{LZMA_FILTER_LZMA2, &options}, lzma_filter{LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&z, filters.data()) != LZMA_OK) throw std::bad_alloc();
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(dictionaryLog)};
  out.resize(1 + bytes.size() + bytes.size() / 64 + 256);
  z.next_in = bytes.data();
  z.avail_in = bytes.size();
  z.next_out = out.data() + 1;
  z.avail_out = out.size() - 1;
  lzma_ret status = LZMA_OK;
  while ((status = lzma_code(&z, LZMA_FINISH)) == LZMA_OK) {
    const std::size_t used = out.size() - z.avail_out;
    out.resize(out.size() * 2);
    z.next_out = out.data() + used;
    z.avail_out = out.size() - used;
  }
  out.resize(out.size() - z.avail_out);
  lzma_end(&z);
  if (status != LZMA_STREAM_END) throw std::bad_alloc();
  return out;
}

std::vector<std::uint8_t> Chunk(PackedChunk kind, std::size_t rawLength,
                                std::span<const std::uint8_t> payload,
                                std::span<const std::uint8_t> before = {}) {
  std::vector<std::uint8_t> chunk{static_cast<std::uint8_t>(kind)};
  AppendVarint(rawLength, chunk);
  AppendVarint(before.size() + payload.size(), chunk);
  chunk.insert(chunk.end(), before.begin(), before.end());
  chunk.insert(chunk.end(), payload.begin(), payload.end());
  return chunk;
}

// Bytes as they are, or compressed where that is shorter.
std::vector<std::uint8_t> PackBytes(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) {
    const std::vector<std::uint8_t> compressed = Compress(bytes, DictionaryLog(bytes.size()));
    if (compressed.size() < bytes.size()) {
      return Chunk(PackedChunk::Lzma, bytes.size(), compressed);
    }
  }
  return Chunk(PackedChunk::Stored, bytes.size(), bytes);
}

// The frames of a group with few colours, each frame's colour numbers packed and XORed with the
// frame's before; none when the frames have more colours or are not coded as AppendFrame
// codes them (then only their own bytes give the stream back).
std::vector<std::uint8_t> PackFewColours(std::span<const std::uint8_t> raw,
                                         std::span<const std::size_t> frameEnds,
                                         std::int32_t width, std::int32_t height) {
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint16_t> picture(pixels);
  ScanlineArray lines(static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < lines.size(); ++y) lines[y] = picture.data() + y * static_cast<std::size_t>(width);
  std::vector<std::uint16_t> colours;
  std::vector<std::uint8_t> numbers;  // every frame's colour numbers, one a byte
  numbers.reserve(pixels * frameEnds.size());
  std::vector<std::uint8_t> recoded;
  std::size_t start = 0;
  for (const std::size_t end : frameEnds) {
    const std::span<const std::uint8_t> coded = raw.subspan(start, end - start);
    DecodeScannedFrame(coded, width, height, lines);
    bool known = false;  // `last` holds the pixel before, whose number is lastIndex
    std::uint16_t last = 0;
    std::size_t lastIndex = 0;
    for (const std::uint16_t pixel : picture) {
      if (!known || pixel != last) {
        auto found = std::find(colours.begin(), colours.end(), pixel);
        if (found == colours.end()) {
          if (colours.size() == kMostColours) return {};
          found = colours.insert(colours.end(), pixel);
        }
        last = pixel;
        lastIndex = static_cast<std::size_t>(found - colours.begin());
        known = true;
      }
      numbers.push_back(static_cast<std::uint8_t>(lastIndex));
    }
    recoded.clear();
    AppendFrame(FrameView{picture.data(), width, height, width}, recoded);
    if (!std::equal(coded.begin(), coded.end(), recoded.begin(), recoded.end())) return {};
    start = end;
  }
  const int bits = colours.size() <= 2 ? 1 : colours.size() <= 4 ? 2 : 4;
  const std::size_t frameBytes = (pixels * static_cast<std::size_t>(bits) + 7) / 8;
  std::vector<std::uint8_t> packed(frameBytes * frameEnds.size(), 0);
  for (std::size_t frame = 0; frame < frameEnds.size(); ++frame) {
    std::uint8_t* out = packed.data() + frame * frameBytes;
    const std::uint8_t* in = numbers.data() + frame * pixels;
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::size_t bit = i * static_cast<std::size_t>(bits);
      out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | in[i] << (bit % 8));
    }
  }
  // Each frame XORed with the one before, from the last back.
  for (std::size_t at = packed.size(); at-- > frameBytes;) packed[at] ^= packed[at - frameBytes];
  std::vector<std::uint8_t> head{static_cast<std::uint8_t>(bits),
                                 static_cast<std::uint8_t>(colours.size())};
  for (const std::uint16_t colour : colours) {
    head.push_back(static_cast<std::uint8_t>(colour));
    head.push_back(static_cast<std::uint8_t>(colour >> 8));
  }
  AppendVarint(static_cast<std::uint64_t>(width), head);
  AppendVarint(static_cast<std::uint64_t>(height), head);
  AppendVarint(frameEnds.size(), head);
  return Chunk(PackedChunk::Palette, raw.size(), Compress(packed, DictionaryLog(packed.size())),
               head);
}

std::vector<std::uint8_t> PackGroup(const std::vector<std::uint8_t>& raw,
                                    const std::vector<std::size_t>& frameEnds,
                                    std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> chunk = PackFewColours(raw, frameEnds, width, height);
  return chunk.empty() ? PackBytes(raw) : chunk;
}

}  // namespace

std::int64_t CodedFrameLength(std::span<const std::uint8_t> bytes, std::int32_t width,
                              std::int32_t height) {
  std::size_t at = 2 * static_cast<std::size_t>(width);
  if (bytes.size() < at) return 0;
  for (std::int32_t y = 1; y < height; ++y) {
    std::int32_t covered = 0;
    while (covered < width) {
      if (bytes.size() - at < 2) return 0;
      const std::int32_t code = static_cast<std::int16_t>(bytes[at] << 8 | bytes[at + 1]);
      at += 2;
      if (code == -32768) return -1;
      const std::int32_t run = code < 0 ? -code : code;
      if (run > width - covered) return -1;
      covered += run;
      if (code < 0) {
        if (bytes.size() - at < 2 * static_cast<std::size_t>(run)) return 0;
        at += 2 * static_cast<std::size_t>(run);
      }
    }
  }
  return static_cast<std::int64_t>(at);
}

StreamPacker::StreamPacker(ByteWriter write, std::span<const std::uint8_t> header)
    : write_(std::move(write)) {
  AnimationHeader read;
  const std::size_t words = std::min<std::size_t>(header[0], kHeaderWords);
  for (std::size_t i = 0; i < words; ++i) {
    SetHeaderWord(read, static_cast<int>(i),
                  static_cast<std::uint16_t>(header[1 + 2 * i] << 8 | header[2 + 2 * i]));
  }
  framesEnded_ = !HasLoadableFrameSize(read);
  width_ = read.FrameWidth;
  height_ = read.FrameHeight;
  // Line 0, then each pixel of every later line a literal run of its own.
  longestFrame_ = framesEnded_ ? 0
                               : 2 * (static_cast<std::size_t>(width_) +
                                      static_cast<std::size_t>(height_ - 1) * 2 *
                                          static_cast<std::size_t>(width_));
  helpers_ = std::max(1u, std::thread::hardware_concurrency());
}

StreamPacker::~StreamPacker() {
  for (auto& chunk : packing_) chunk.wait();
}

std::vector<std::uint8_t> StreamPacker::Prefix(std::span<const std::uint8_t> header) {
  std::vector<std::uint8_t> prefix(kPackedMagic.begin(), kPackedMagic.end());
  prefix.push_back(kPackedVersion);
  const std::vector<std::uint8_t> chunk = Chunk(PackedChunk::Stored, header.size(), header);
  prefix.insert(prefix.end(), chunk.begin(), chunk.end());
  return prefix;
}

void StreamPacker::Append(std::span<const std::uint8_t> bytes) {
  group_.insert(group_.end(), bytes.begin(), bytes.end());
  TakeFrames();
}

void StreamPacker::TakeFrames() {
  while (!framesEnded_) {
    const std::int64_t length =
        CodedFrameLength(std::span(group_).subspan(scanned_), width_, height_);
    // A frame longer than any a writer makes (endless zero codes) is packed as bytes, as is
    // what follows it.
    if (length == 0 && group_.size() - scanned_ <= longestFrame_) return;
    if (length <= 0) {
      // Not a frame: the trailer, or damage. What follows is packed as it is.
      framesEnded_ = true;
      return;
    }
    scanned_ += static_cast<std::size_t>(length);
    frameEnds_.push_back(scanned_);
    if (scanned_ >= kGroupBytes) SendGroup();
  }
}

void StreamPacker::SendGroup() {
  std::vector<std::uint8_t> frames(group_.begin(),
                                   group_.begin() + static_cast<std::ptrdiff_t>(scanned_));
  group_.erase(group_.begin(), group_.begin() + static_cast<std::ptrdiff_t>(scanned_));
  scanned_ = 0;
  std::vector<std::size_t> ends = std::move(frameEnds_);
  frameEnds_.clear();
  while (packing_.size() >= helpers_) WriteOldest();
  packing_.push_back(std::async(
      std::launch::async,
      [frames = std::move(frames), ends = std::move(ends), width = width_, height = height_] {
        return PackGroup(frames, ends, width, height);
      }));
}

void StreamPacker::WriteOldest() {
  const std::vector<std::uint8_t> chunk = packing_.front().get();
  packing_.pop_front();
  write_(chunk);
}

void StreamPacker::Finish() {
  if (!frameEnds_.empty()) SendGroup();
  while (!packing_.empty()) WriteOldest();
  // The trailer, and whatever was no frame.
  write_(PackBytes(group_));
  group_.clear();
  const std::uint8_t end = static_cast<std::uint8_t>(PackedChunk::End);
  write_(std::span(&end, 1));
}

}  // namespace tarvomi
