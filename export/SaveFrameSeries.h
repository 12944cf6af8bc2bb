#pragma once

#include <cstdint>

#include "export/ExportNaming.h"
#include "export/ImageFileWriters.h"
#include "frames/ProgressSink.h"
#include "stream/FrameStore.h"

namespace tarvomi {

// Writes frames 0 to `count` - 1 of `frames`, numbered from 1, as SeriesFileName(name, n, format,
// digits). The frames are decoded, converted and compressed on every core, a few ahead of the one
// being written; the files are written, failures reported and the progress moved in frame order,
// on the calling thread: before each file the progress moves to Round(maximum x n / count). The
// first file that cannot be written is reported and ends the series (a full disk fails every
// file after it alike); the files before it stay. Returns the number of files that failed: 0 or
// 1.
std::int64_t SaveFrameSeries(const FrameStore& frames, std::int64_t count, const SplitName& name,
                             ImageFileFormat format, int progressMaximum, ProgressSink* progress,
                             ExportFailureReporter& reporter, int digits = 0);
// The same into `output` rather than the file system.
std::int64_t SaveFrameSeries(const FrameStore& frames, std::int64_t count, const SplitName& name,
                             ImageFileFormat format, int progressMaximum, ProgressSink* progress,
                             ExportFailureReporter& reporter, SeriesOutput& output, int digits = 0);

}  // namespace tarvomi
