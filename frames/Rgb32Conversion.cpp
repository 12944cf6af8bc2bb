#include "frames/Rgb32Conversion.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace tarvomi {
namespace {

std::uint32_t Widen(std::uint32_t channel) {
  return channel << 3 | channel >> 2;
}

// In each form the channel in the low byte of the 32-bit pixel is kLow (blue for Argb32, red for
// Rgba), and the one above green is the other.
template <PixelOrder order>
constexpr int kLowShift = order == PixelOrder::Argb32 ? 0 : 10;
template <PixelOrder order>
constexpr int kHighShift = order == PixelOrder::Argb32 ? 10 : 0;

template <PixelOrder order>
std::uint32_t ToRgb32(std::uint16_t word) {
  return 0xff000000u | Widen(word >> kHighShift<order> & 31u) << 16 | Widen(word >> 5 & 31u) << 8 |
         Widen(word >> kLowShift<order> & 31u);
}

template <PixelOrder order>
void ConvertScalar(const std::uint16_t* in, std::uint32_t* out, std::int32_t count) {
  for (std::int32_t x = 0; x < count; ++x) out[x] = ToRgb32<order>(in[x]);
}

#if defined(__x86_64__)
// The vector forms work on 16-bit lanes: each channel is masked out and widened in place, the
// low channel and green are packed into one lane (0xGGBB for Argb32) and the high one into
// another with the alpha (0xffRR), and interleaving the two gives the 32-bit pixels in order.

// Eight pixels at a time; SSE2 is part of every x86-64 processor.
template <PixelOrder order>
void ConvertSse2(const std::uint16_t* in, std::uint32_t* out, std::int32_t count) {
  const __m128i five = _mm_set1_epi16(0x1f);
  const __m128i alpha = _mm_set1_epi16(static_cast<short>(0xff00));
  std::int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    __m128i low = _mm_and_si128(_mm_srli_epi16(words, kLowShift<order>), five);
    __m128i green = _mm_and_si128(_mm_srli_epi16(words, 5), five);
    __m128i high = _mm_and_si128(_mm_srli_epi16(words, kHighShift<order>), five);
    low = _mm_or_si128(_mm_slli_epi16(low, 3), _mm_srli_epi16(low, 2));
    green = _mm_or_si128(_mm_slli_epi16(green, 3), _mm_srli_epi16(green, 2));
    high = _mm_or_si128(_mm_slli_epi16(high, 3), _mm_srli_epi16(high, 2));
    const __m128i greenLow = _mm_or_si128(low, _mm_slli_epi16(green, 8));
    const __m128i alphaHigh = _mm_or_si128(high, alpha);
    auto* target = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(target, _mm_unpacklo_epi16(greenLow, alphaHigh));
    _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(greenLow, alphaHigh));
  }
  ConvertScalar<order>(in + x, out + x, count - x);
}

// Sixteen pixels at a time. AVX2 interleaves within each 128-bit half, so the words are first
// ordered 0-3, 8-11, 4-7, 12-15 in 64-bit groups, which puts pixels 0-7 in the low result and
// 8-15 in the high one.
template <PixelOrder order>
__attribute__((target("avx2"))) void ConvertAvx2(const std::uint16_t* in, std::uint32_t* out,
                                                 std::int32_t count) {
  const __m256i five = _mm256_set1_epi16(0x1f);
  const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xff00));
  std::int32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m256i words = _mm256_permute4x64_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)), 0xd8);
    __m256i low = _mm256_and_si256(_mm256_srli_epi16(words, kLowShift<order>), five);
    __m256i green = _mm256_and_si256(_mm256_srli_epi16(words, 5), five);
    __m256i high = _mm256_and_si256(_mm256_srli_epi16(words, kHighShift<order>), five);
    low = _mm256_or_si256(_mm256_slli_epi16(low, 3), _mm256_srli_epi16(low, 2));
    green = _mm256_or_si256(_mm256_slli_epi16(green, 3), _mm256_srli_epi16(green, 2));
    high = _mm256_or_si256(_mm256_slli_epi16(high, 3), _mm256_srli_epi16(high, 2));
    const __m256i greenLow = _mm256_or_si256(low, _mm256_slli_epi16(green, 8));
    const __m256i alphaHigh = _mm256_or_si256(high, alpha);
    auto* target = reinterpret_cast<__m256i*>(out + x);
    _mm256_storeu_si256(target, _mm256_unpacklo_epi16(greenLow, alphaHigh));
    _mm256_storeu_si256(target + 1, _mm256_unpackhi_epi16(greenLow, alphaHigh));
  }
  ConvertSse2<order>(in + x, out + x, count - x);
}
#elif defined(__wasm_simd128__)
// Eight pixels at a time, as with SSE2.
template <PixelOrder order>
void ConvertWasm(const std::uint16_t* in, std::uint32_t* out, std::int32_t count) {
  const v128_t five = wasm_i16x8_splat(0x1f);
  const v128_t alpha = wasm_i16x8_splat(static_cast<std::int16_t>(0xff00));
  const auto widen = [](v128_t channel) {
    return wasm_v128_or(wasm_i16x8_shl(channel, 3), wasm_u16x8_shr(channel, 2));
  };
  std::int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const v128_t words = wasm_v128_load(in + x);
    const v128_t low = widen(wasm_v128_and(wasm_u16x8_shr(words, kLowShift<order>), five));
    const v128_t green = widen(wasm_v128_and(wasm_u16x8_shr(words, 5), five));
    const v128_t high = widen(wasm_v128_and(wasm_u16x8_shr(words, kHighShift<order>), five));
    const v128_t greenLow = wasm_v128_or(low, wasm_i16x8_shl(green, 8));
    const v128_t alphaHigh = wasm_v128_or(high, alpha);
    wasm_v128_store(out + x, wasm_i16x8_shuffle(greenLow, alphaHigh, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(out + x + 4,
                    wasm_i16x8_shuffle(greenLow, alphaHigh, 4, 12, 5, 13, 6, 14, 7, 15));
  }
  ConvertScalar<order>(in + x, out + x, count - x);
}
#endif

using ConvertLine = void (*)(const std::uint16_t*, std::uint32_t*, std::int32_t);

// The widest form this processor runs, chosen once.
template <PixelOrder order>
ConvertLine LineConverter() {
#if defined(__x86_64__)
  static const ConvertLine converter =
      __builtin_cpu_supports("avx2") ? ConvertAvx2<order> : ConvertSse2<order>;
  return converter;
#elif defined(__wasm_simd128__)
  return ConvertWasm<order>;
#else
  return ConvertScalar<order>;
#endif
}

ConvertLine LineConverterFor(PixelOrder order) {
  return order == PixelOrder::Argb32 ? LineConverter<PixelOrder::Argb32>()
                                     : LineConverter<PixelOrder::Rgba>();
}

// Below this many pixels (a frame of 320 x 240 has 76,800) waking a helper costs about what it
// saves; a band of lines is large enough that taking it costs nothing beside converting it.
constexpr std::int64_t kSharedPixels = 256 * 1024;
constexpr std::int32_t kBandLines = 32;

// Lines [first, end) of `frame` into the lines of `destination` with the same numbers.
void ConvertLines(const BitmapRecord& frame, std::int32_t width, std::int32_t first,
                  std::int32_t end, std::uint32_t* destination, std::ptrdiff_t stride,
                  PixelOrder order = PixelOrder::Argb32) {
  const ConvertLine convert = LineConverterFor(order);
  auto* line = reinterpret_cast<std::byte*>(destination) + first * stride;
  for (std::int32_t y = first; y < end; ++y, line += stride) {
    convert(frame.Lines[static_cast<std::size_t>(y)], reinterpret_cast<std::uint32_t*>(line),
            width);
  }
}

}  // namespace

void ConvertLineToRgb32(const std::uint16_t* in, std::uint32_t* out, std::int32_t count,
                        PixelOrder order) {
  LineConverterFor(order)(in, out, count);
}

void ConvertFrameToRgb32(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         std::uint32_t* destination, std::ptrdiff_t stride) {
  ConvertLines(frame, width, 0, height, destination, stride);
}

void ConvertFrameToRgb32(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         std::uint32_t* destination, std::ptrdiff_t stride, SharedBands& helpers,
                         PixelOrder order) {
  if (!helpers.Shared() || std::int64_t{width} * height < kSharedPixels) {
    ConvertLines(frame, width, 0, height, destination, stride, order);
    return;
  }
  auto convertBand = [&](std::int32_t band) {
    const std::int32_t first = band * kBandLines;
    ConvertLines(frame, width, first, std::min(first + kBandLines, height), destination, stride,
                 order);
  };
  helpers.Run((height + kBandLines - 1) / kBandLines, convertBand);
}

}  // namespace tarvomi
