#pragma once

#include <QColor>
#include <QImage>
#include <filesystem>
#include <functional>
#include <vector>

namespace tarvomi {

// Whether `make` reads the file through Qt's image readers, by its content: still pictures,
// GIFs and WebP pictures; everything else (videos, animated PNGs) goes through FFmpeg's
// libraries. Opens only a regular file; false for anything it cannot open.
bool ReadsThroughQt(const std::filesystem::path& path);

// Reads every picture of every file in order with Qt's image readers (all frames of an animated
// GIF) and hands each over as a 15-bit image (QImage::Format_RGB555), pictures with alpha
// composited over `background` (ToFrame15). Only regular files are opened. Throws ToolError naming
// the file that cannot be read whole: a reader's error, an animation that ends before the frames it
// announced, a picture larger than a frame can be.
// Returns the most common delay between the pictures of the animations read, in microseconds;
// 0 when none was an animation.
std::uint32_t ForEachImageFrame(
    const std::vector<std::filesystem::path>& paths, const QColor& background,
    const std::function<void(const QImage& frame, const std::filesystem::path& path)>& onFrame);

}  // namespace tarvomi
