#pragma once

#include <cstdint>
#include <span>

#include "base/Result.h"

namespace tarvomi {

// Walks the blocks of a GIF file without decoding its pictures and says where the data breaks
// off: inside the header, a colour table, an extension or the coded data of a picture, or
// before the trailer byte that ends every GIF; succeeds when the file is whole. Qt's reader hands over
// the decoded part of a cut picture without an error, so this is how a damaged file is told from a
// whole one.
Result<> CheckGifStructure(std::span<const std::uint8_t> file);

}  // namespace tarvomi
