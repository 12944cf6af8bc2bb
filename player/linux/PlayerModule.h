#pragma once

// The player module that the program file carries inside its launcher: its bytes (from the
// build, see Launcher.cpp) and the entry the launcher calls with the program's arguments.

#include <cstddef>

extern "C" {
extern const unsigned char tarvomi_player_module[];
extern const unsigned char tarvomi_player_module_end[];

using TarvomiPlayerEntry = int (*)(int argc, char** argv);
}

inline constexpr const char* kPlayerEntryName = "TarvomiPlayerMain";
