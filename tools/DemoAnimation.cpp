/*
 * Draws a small ray-free 3D look into 15-bit pixels. The constructor paints the still sky and
 * floor once into background_; RenderFrame copies that picture and draws each ball of the table
 * with its shadow over it. A frame depends only on its index and the constructor's arguments, so
 * frames can be rendered in any order.
 */
#include "tools/DemoAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvomi {
namespace {

struct Color {
  double Red, Green, Blue;  // 0 to 1
};

// Packs five bits per channel, red highest and blue lowest. The clamp matters because highlights
// push channels above 1, which would spill into the neighbouring bits. The star colour {1, 1, 0.9}
// becomes 31, 31, 28, or 0x7FFC.
std::uint16_t ToPixel(const Color& color) {
  const auto channel = [](double value) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * 31));
  };
  return static_cast<std::uint16_t>(channel(color.Red) << 10 | channel(color.Green) << 5 |
                                    channel(color.Blue));
}

Color Mix(const Color& a, const Color& b, double t) {
  return {a.Red + (b.Red - a.Red) * t, a.Green + (b.Green - a.Green) * t,
          a.Blue + (b.Blue - a.Blue) * t};
}

struct Ball {
  Color Paint;
  double Radius;  // share of the picture height
  double Orbit;   // share of the picture width
  double Phase;   // where on its path the ball starts, in turns
  double Laps;    // turns per animation
};

// Laps are whole numbers, so every ball is back at its start when the animation cycles.
constexpr Ball kBalls[] = {
    {{0.9, 0.25, 0.2}, 0.11, 0.30, 0.00, 1},
    {{0.2, 0.7, 0.35}, 0.08, 0.22, 0.33, 2},
    {{0.25, 0.4, 0.95}, 0.06, 0.38, 0.66, 1},
};

}  // namespace

// At least one frame is assumed, since RenderFrame divides by the count.
DemoAnimation::DemoAnimation(std::int32_t width, std::int32_t height, std::int32_t frameCount)
    : width_(width), height_(height), frameCount_(std::max(frameCount, 1)) {
  background_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const double horizon = height * 0.55;
  const Color skyTop{0.05, 0.08, 0.25};
  const Color skyLow{0.55, 0.65, 0.85};
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      Color color;
      if (y < horizon) {
        color = Mix(skyTop, skyLow, y / horizon);
        // Fine detail: a few fixed stars in the upper sky.
        const std::uint32_t hash =
            static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
        // The hash depends on the position alone, which keeps the stars the same on every run; the
        // corner pixel hashes to 0 and is always a star.
        if (y < horizon * 0.5 && hash % 997 == 0) {
          color = {1, 1, 0.9};
        }
      } else {
        // A tiled floor seen in perspective, darker towards the viewer's feet.
        const double depth = (y - horizon + 1) / (height - horizon);
        // Dividing by depth makes the tiles shrink towards the horizon. The 1 added above keeps
        // depth over 0 on the first floor row: at height 240 it runs from 1/108 on row 132 to 1 on
        // row 239, where four tiles span the width.
        const double u = (x - width / 2.0) / (depth * width) * 4;
        const double v = 1.0 / depth * 2;
        const bool dark =
            (static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) % 2 != 0;
        const Color tile = dark ? Color{0.35, 0.3, 0.25} : Color{0.75, 0.7, 0.6};
        color = Mix(tile, Color{0.1, 0.1, 0.12}, depth * 0.4);
      }
      background_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] = ToPixel(color);
    }
  }
}

void DemoAnimation::RenderFrame(std::int32_t index, std::vector<std::uint16_t>& pixels) const {
  // Starting from the background erases whatever an earlier frame left in the buffer. Balls are
  // then drawn in table order, so a later ball or shadow covers the earlier ones.
  pixels = background_;
  const double time = static_cast<double>(index) / frameCount_;
  const double floorLine = height_ * 0.8;
  for (const Ball& ball : kBalls) {
    const double angle = 2 * std::numbers::pi * (ball.Phase + ball.Laps * time);
    const double radius = std::max(1.0, ball.Radius * height_);
    const double centerX = width_ / 2.0 + std::cos(angle) * ball.Orbit * width_;
    // The absolute value gives four hops per turn, with 0 meaning that the ball rests on the floor
    // line.
    const double bounce = std::abs(std::sin(angle * 2));
    const double centerY = floorLine - radius - bounce * height_ * 0.25;
    // The shadow: a flat dark ellipse on the floor that shrinks as the ball rises.
    const double shadowX = radius * (1.2 - 0.5 * bounce);
    const double shadowY = shadowX * 0.25;
    const auto clampRow = [this](double value) {
      // Limits are cut to whole pixels and held within the picture, so balls partly outside it
      // never index beyond the buffer. The end is exclusive, hence the 1 added by the loops: a
      // shadow from 184.08 to 199.92 covers rows 184 to 199.
      return std::clamp(static_cast<std::int32_t>(value), 0, height_);
    };
    const auto clampColumn = [this](double value) {
      return std::clamp(static_cast<std::int32_t>(value), 0, width_);
    };
    for (std::int32_t y = clampRow(floorLine - shadowY); y < clampRow(floorLine + shadowY + 1);
         ++y) {
      for (std::int32_t x = clampColumn(centerX - shadowX); x < clampColumn(centerX + shadowX + 1);
           ++x) {
        const double dx = (x - centerX) / shadowX;
        const double dy = (y - floorLine) / shadowY;
        if (dx * dx + dy * dy <= 1) {
          std::uint16_t& pixel =
              pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                     static_cast<std::size_t>(x)];
          // The shift drops each channel's lowest bit into the channel below, and the mask clears
          // those bits: green 1 alone (0x0020) would otherwise turn into blue 16.
          pixel = static_cast<std::uint16_t>((pixel >> 1) & 0x3DEF);  // halve every channel
        }
      }
    }
    // The ball, lit from the upper left with a highlight.
    for (std::int32_t y = clampRow(centerY - radius); y < clampRow(centerY + radius + 1); ++y) {
      for (std::int32_t x = clampColumn(centerX - radius); x < clampColumn(centerX + radius + 1);
           ++x) {
        const double nx = (x - centerX) / radius;
        const double ny = (y - centerY) / radius;
        const double d2 = nx * nx + ny * ny;
        if (d2 > 1) {
          continue;
        }
        // Completes nx and ny to a unit normal of the sphere; the test above keeps the root's
        // argument from going negative.
        const double nz = std::sqrt(1 - d2);
        // The cosine between the normal and the light direction (-1, -1, 1), with sides facing
        // away held at 0. The high power below leaves a bright spot only where it is close to 1.
        const double light = std::max(0.0, (-nx - ny + nz) / std::sqrt(3.0));
        const double highlight = std::pow(light, 24);
        const double shade = 0.15 + 0.85 * light;
        const Color color{ball.Paint.Red * shade + highlight, ball.Paint.Green * shade + highlight,
                          ball.Paint.Blue * shade + highlight};
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x)] = ToPixel(color);
      }
    }
  }
}

}  // namespace tarvomi
