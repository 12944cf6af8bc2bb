#pragma once

#include <cstdint>
#include <vector>

namespace tarvomi {

// A built-in animation that looks like a rendered one: a still scene of sky and tiled floor
// with fine detail, and three shaded balls that move over it with their shadows. The same size
// and frame count always give the same pixels.
class DemoAnimation {
 public:
  DemoAnimation(std::int32_t width, std::int32_t height, std::int32_t frameCount);

  // Renders frame `index` (0 to frameCount - 1) as host-order 15-bit pixels, lines of `width`
  // pixels without padding, top line first.
  void RenderFrame(std::int32_t index, std::vector<std::uint16_t>& pixels) const;

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::int32_t frameCount_;
  std::vector<std::uint16_t> background_;
};

}  // namespace tarvomi
