#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarvomi {

// Walks the blocks of a GIF file without decoding its pictures and says where the data breaks
// off: inside the header, a colour table, an extension or the coded data of a picture, or
// before the trailer byte that ends every GIF. Empty when the file is whole. Qt's reader hands over
// the decoded part of a cut picture without an error, so this is how a damaged file is told from a
// whole one.
std::optional<std::string> GifDamage(std::span<const std::uint8_t> file);

}  // namespace tarvomi
