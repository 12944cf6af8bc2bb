// One frame scanned from arbitrary words, as loading does, and decoded from the codes the scan
// kept when it found them whole, as showing a frame does; checked alone, as loading from a file
// does, it must end the same way. The same words are also decoded as codes read again from a
// file that was rewritten since its scan: the decoder checks them again and must stop inside
// the picture. The first four bytes give the frame's
// size (width 1 to 1024, height 2 to 129). Every line is a heap block of its own, so
// AddressSanitizer sees a run that writes one pixel past any line, not only the last.
// Read as frames one after the other from a file, the words are also checked on several threads
// (blocks of 2 to 64 bytes, as the fifth byte says, on 0 to 2 workers), which must end every
// frame as the one-thread check does.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "stream/DecodeFrame.h"
#include "stream/ParallelFrameCheck.h"

namespace {

// The words as a file's codes.
class MemoryCodes final : public tarvomi::KeptCodes {
 public:
  explicit MemoryCodes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Holds(std::int64_t, std::int64_t) const override { return true; }
  bool HoldsAll() const override { return true; }
  bool Decode(std::int64_t, std::size_t, std::size_t, std::int32_t, std::int32_t,
              const tarvomi::ScanlineArray&) const override {
    return false;
  }
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes) const override {
    tarvomi::MemoryByteSource source(bytes_);
    source.Seek(offset);
    return source.Read(bytes);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Frames one after the other, checked on one thread and on several, end alike.
void CheckOnThreads(std::span<const std::uint8_t> words, const tarvomi::FrameGeometry& geometry,
                    std::size_t blockBytes, unsigned workers) {
  const MemoryCodes codes(words);
  tarvomi::ParallelFrameCheck check(codes, 0, static_cast<std::int64_t>(words.size()),
                                    geometry.Width, geometry.Height, blockBytes, workers);
  tarvomi::MemoryByteSource source(words);
  tarvomi::StreamReader reader(source);
  tarvomi::ProgressTracker progress(nullptr);
  for (std::int32_t frameNo = 0; frameNo < 64; ++frameNo) {
    const std::int64_t before = reader.BytesRead();
    const tarvomi::FrameDecodeResult result =
        tarvomi::CheckFrame(reader, frameNo, geometry, progress);
    const tarvomi::ParallelFrameCheck::Checked checked = check.Next(frameNo, geometry, progress);
    if (checked.Result != result) __builtin_trap();
    if (result != tarvomi::FrameDecodeResult::Decoded) return;
    if (checked.Length != reader.BytesRead() - before) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  const std::int32_t width = 1 + ((data[0] | data[1] << 8) % 1024);
  const std::int32_t height = 2 + ((data[2] | data[3] << 8) % 128);
  std::vector<std::unique_ptr<std::uint16_t[]>> blocks;
  tarvomi::ScanlineArray lines;
  for (std::int32_t y = 0; y < height; ++y) {
    blocks.push_back(std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(width)));
    lines.push_back(blocks.back().get());
  }
  tarvomi::MemoryByteSource source(std::span(data + 4, size - 4));
  tarvomi::StreamReader reader(source);
  tarvomi::ProgressTracker progress(nullptr);
  tarvomi::CodedFrame coded;
  const tarvomi::FrameDecodeResult result =
      tarvomi::ScanFrame(reader, 0, tarvomi::FrameGeometry{width, height, 1}, coded, progress);
  if (reader.BytesRead() > static_cast<std::int64_t>(size - 4)) {
    __builtin_trap();  // the reader handed out bytes the data does not have
  }
  if (result == tarvomi::FrameDecodeResult::Decoded &&
      !tarvomi::DecodeScannedFrame(coded.View(), width, height, lines)) {
    __builtin_trap();  // codes the scan found whole did not decode
  }
  tarvomi::MemoryByteSource again(std::span(data + 4, size - 4));
  tarvomi::StreamReader checker(again);
  if (tarvomi::CheckFrame(checker, 0, tarvomi::FrameGeometry{width, height, 1}, progress) !=
          result ||
      checker.BytesRead() != reader.BytesRead()) {
    __builtin_trap();  // checking alone ended otherwise than scanning
  }
  (void)tarvomi::DecodeScannedFrame(std::span(data + 4, size - 4), width, height, lines);
  if (size >= 5) {
    CheckOnThreads(std::span(data + 5, size - 5), tarvomi::FrameGeometry{width, height, 64},
                   2 + 2 * static_cast<std::size_t>(data[4] % 32),
                   static_cast<unsigned>(data[4] / 32 % 3));
  }
  return 0;
}
