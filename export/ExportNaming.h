#pragma once

// The names of an exported image series: Folder + Stem + "-" + frame number from 1 +
// Extension, from the file name chosen in the save dialog.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvomi {

struct SplitName {
  std::string Folder;  // up to and including the last separator; empty without one
  std::string Stem;    // the rest, cut before its last "."
  bool Valid = false;  // the stem is not empty
};

// Splits a chosen file name at its last separator (slash, backslash or colon) into folder and
// stem, and cuts the stem before its last dot (which may be its first character).
SplitName SplitFileName(std::string_view fileName);

// The name without its extension: without the last "." that comes after the last separator and
// everything after it; unchanged when there is none.
std::string StripExtension(std::string_view name);

// The part of a path after its last separator.
std::string NamePart(std::string_view fileName);

enum class ImageFileFormat { Jpeg, Bitmap };

// ".jpg" for the dialog's first filter (JPEG), ".bmp" for any other.
ImageFileFormat FormatForFilterIndex(int filterIndex);
const char* ExtensionOf(ImageFileFormat format);

// Folder + Stem + "-" + number + extension, the number in decimal padded with zeros to `digits`
// (0: without leading zeros, as the player names them). Numbers are 32-bit: a series of more
// than 32767 frames goes on with 32768, never with a negative number.
std::string SeriesFileName(const SplitName& name, std::int32_t number, ImageFileFormat format,
                           int digits = 0);

// The progress position when file `number` of `count` is begun: Round(maximum x number /
// count), halves to even (8 frames: 12, 25, 38, 50, 62, 75, 88, 100).
int ExportProgressPosition(int maximum, std::int64_t number, std::int64_t count);

}  // namespace tarvomi
