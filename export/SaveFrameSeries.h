#pragma once

#include <cstdint>

#include "export/ExportNaming.h"
#include "export/ImageFileWriters.h"
#include "frames/BitmapRecord.h"
#include "frames/ProgressSink.h"

namespace tarvomi {

// Writes the first `count` records of the list from `first` (the frames that play; a list that
// ended early holds one record more), numbered from 1, as SeriesFileName(name, n, format,
// digits), each through `workBitmap` (which must have the frames' size). Before each file the
// progress moves to Round(maximum x n / count). A file that cannot be written is reported and
// the series goes on. Returns the number of files that failed.
std::int64_t SaveFrameSeries(const BitmapRecord* first, std::int64_t count, Bitmap15& workBitmap,
                             const SplitName& name, ImageFileFormat format, int progressMaximum,
                             ProgressSink* progress, ExportFailureReporter& reporter,
                             int digits = 0);

}  // namespace tarvomi
