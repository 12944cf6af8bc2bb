/*
 * Turns what the platform reports, or what a user types, into byte counts in signed 64-bit
 * integers. The preprocessor picks one of three budget functions, which share no state with the
 * arithmetic below them. Failure has two forms: a budget that cannot be measured becomes
 * unlimited, while an unreadable size becomes -1.
 */
#include "frames/MemoryBudget.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frames/Bitmap15.h"
#include "frames/BitmapRecord.h"

namespace tarvomi {

#if defined(_WIN32)
std::int64_t DefaultMemoryBudget() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) {
    return kUnlimitedMemory;
  }
  const auto total = static_cast<std::int64_t>(status.ullTotalPhys);
  const auto available = static_cast<std::int64_t>(status.ullAvailPhys);
  // With 16 GiB installed and 5 GiB available this gives 3.4 GiB; less than a tenth available
  // gives 0, not a negative budget.
  return std::max<std::int64_t>(available - total / 10, 0);
}
#elif defined(__EMSCRIPTEN__)
// WebAssembly's 32-bit memory holds 4 GiB at most, some of it taken by the program; a browser
// that gives less makes an allocation fail, which ends the loading as well.
std::int64_t DefaultMemoryBudget() {
  // 3840 MiB, computed in 64 bits because 4 GiB overflows a 32-bit integer.
  return (std::int64_t{4} << 30) - (std::int64_t{256} << 20);
}
#else
std::int64_t DefaultMemoryBudget() {
  // "MemTotal:  123 kB" and "MemAvailable:  45 kB" lines of /proc/meminfo, in one pass.
  std::int64_t total = -1;
  // -1 means not found, so a reported 0 still counts as a reading.
  std::int64_t available = -1;
  if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char key[64];
    long long kilobytes = 0;
    while ((total < 0 || available < 0) &&
           std::fscanf(meminfo, "%63s %lld %*[^\n]", key, &kilobytes) == 2) {
      if (std::strcmp(key, "MemTotal:") == 0) total = kilobytes * 1024;
      if (std::strcmp(key, "MemAvailable:") == 0) available = kilobytes * 1024;
    }
    std::fclose(meminfo);
  }
  if (total < 0) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) total = std::int64_t{pages} * pageSize;
  }
  if (available < 0 || total < 0) {
    return kUnlimitedMemory;
  }
  return std::max<std::int64_t>(available - total / 10, 0);
}
#endif

std::int64_t FrameRecordBytes(std::int32_t width, std::int32_t height) {
  const auto lines = static_cast<std::int64_t>(std::max(height, 0));
  const auto pixels = static_cast<std::int64_t>(AlignedLinePixels(std::max(width, 1)));
  // Two lines padded to 4 pixels, with 8-byte pointers, take 2 * (8 + 8) = 32 bytes plus the
  // record.
  return lines * (pixels * 2 + static_cast<std::int64_t>(sizeof(std::uint16_t*))) +
         static_cast<std::int64_t>(sizeof(BitmapRecord));
}

std::int64_t ParseMemorySize(const char* text) {
  // Requiring a digit first keeps out the signs and leading spaces strtoull would accept.
  if (text == nullptr || !std::isdigit(static_cast<unsigned char>(*text))) return -1;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text, &end, 10);
  int shift = 0;
  switch (std::toupper(static_cast<unsigned char>(*end))) {
    case '\0':
      break;
    case 'K':
      shift = 10;
      break;
    case 'M':
      shift = 20;
      break;
    case 'G':
      shift = 30;
      break;
    case 'T':
      shift = 40;
      break;
    default:
      return -1;
  }
  if (shift != 0) {
    ++end;
    if (*end == 'i') ++end;
    if (*end == 'B') ++end;
  }
  // Comparing before shifting prevents overflow: with G the largest number is 8589934591. strtoull
  // returns ULLONG_MAX for longer numbers, which fails here too.
  if (*end != '\0' || number > (static_cast<unsigned long long>(INT64_MAX) >> shift)) return -1;
  return static_cast<std::int64_t>(number << shift);
}

}  // namespace tarvomi
