#pragma once

// `tarvomi make` runs as a program of its own, tarvomi-make, which the tool puts in its place
// (beside the tool in a build, in lib/tarvomi once installed): it alone reads pictures and
// videos, through Qt's image readers and FFmpeg's libraries, so that every other command starts
// without loading them.

namespace tarvomi {

inline constexpr const char* kMakeProgramName = "tarvomi-make";

}  // namespace tarvomi
