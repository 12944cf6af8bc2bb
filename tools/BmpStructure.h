#pragma once

#include <cstdint>
#include <span>

#include "base/Result.h"

namespace tarvomi {

// Reads the headers of a Windows bitmap file and says whether the file ends before the picture
// they describe: inside the headers, or before the last line of an uncompressed picture.
// Succeeds when the file holds all of it, and for compressed pictures, whose length the headers
// do not tell. Qt's reader hands over a cut bitmap without an error, its missing lines left black.
Result<> CheckBmpStructure(std::span<const std::uint8_t> file);

}  // namespace tarvomi
