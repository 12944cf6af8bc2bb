/*
 * Takes chosen file names apart and builds the numbered names of an image series. SplitFileName
 * supplies the folder and stem that SeriesFileName joins again with a number and the extension of
 * the format, so an extension in the chosen name is not carried over.
 */
#include "export/ExportNaming.h"

#include "frames/RoundHalfEven.h"

namespace tarvomi {
namespace {

constexpr std::string_view kSeparators = "/\\:";

}  // namespace

SplitName SplitFileName(std::string_view fileName) {
  SplitName split;
  const auto separator = fileName.find_last_of(kSeparators);
  const std::size_t stemStart = separator == std::string_view::npos ? 0 : separator + 1;
  split.Folder = std::string(fileName.substr(0, stemStart));
  std::string_view stem = fileName.substr(stemStart);
  // Only the last dot counts: "a.b.png" gives the stem "a.b", while ".png" gives an empty one and
  // Valid becomes false.
  if (const auto dot = stem.rfind('.'); dot != std::string_view::npos) {
    stem = stem.substr(0, dot);
  }
  split.Stem = std::string(stem);
  split.Valid = !split.Stem.empty();
  return split;
}

std::string StripExtension(std::string_view name) {
  const auto separator = name.find_last_of(kSeparators);
  const auto dot = name.rfind('.');
  // A dot before the last separator belongs to a folder, so "v1.2/clip" stays whole.
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
    return std::string(name);
  }
  return std::string(name.substr(0, dot));
}

std::string NamePart(std::string_view fileName) {
  const auto separator = fileName.find_last_of(kSeparators);
  return std::string(separator == std::string_view::npos ? fileName
                                                         : fileName.substr(separator + 1));
}

ImageFileFormat FormatForFilterIndex(int filterIndex) {
  return filterIndex == 1 ? ImageFileFormat::Jpeg : ImageFileFormat::Bitmap;
}

const char* ExtensionOf(ImageFileFormat format) {
  return format == ImageFileFormat::Jpeg ? ".jpg" : ".bmp";
}

std::string SeriesFileName(const SplitName& name, std::int32_t number, ImageFileFormat format,
                           int digits) {
  std::string decimal = std::to_string(number);
  // Pads but does not cut: with digits 3, 7 becomes "007" and 1234 stays as it is.
  if (decimal.size() < static_cast<std::size_t>(digits)) {
    decimal.insert(0, static_cast<std::size_t>(digits) - decimal.size(), '0');
  }
  return name.Folder + name.Stem + "-" + decimal + ExtensionOf(format);
}

int ExportProgressPosition(int maximum, std::int64_t number, std::int64_t count) {
  // Widened before multiplying, so the product is not limited to the range of int. count must not
  // be zero.
  const auto product = static_cast<std::int64_t>(maximum) * number;
  return static_cast<int>(RoundHalfEven(static_cast<double>(product) / static_cast<double>(count)));
}

}  // namespace tarvomi
