#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarvomi {

// Reads the headers of a Windows bitmap file and says whether the file ends before the picture
// they describe: inside the headers, or before the last line of an uncompressed picture. Empty
// when the file holds all of it, and for compressed pictures, whose length the headers do not
// tell. Qt's reader hands over a cut bitmap without an error, its missing lines left black.
std::optional<std::string> BmpDamage(std::span<const std::uint8_t> file);

}  // namespace tarvomi
