#pragma once

#include <cstdint>

#include "export/ExportNaming.h"
#include "export/ImageFileWriters.h"
#include "frames/BitmapRecord.h"
#include "frames/ProgressSink.h"

namespace tarvomi {

// Writes every record of the list from `first`, numbered from 1, as Folder + Stem + "-" + n +
// extension, each through `workBitmap` (which must have the frames' size). Before each file the
// progress moves to Round(maximum x n / count). A file that cannot be written is reported and
// the series goes on. Returns the number of files that failed.
std::int64_t SaveFrameSeries(const BitmapRecord* first, Bitmap15& workBitmap, const SplitName& name,
                             ImageFileFormat format, int progressMaximum, ProgressSink* progress,
                             ExportFailureReporter& reporter);

}  // namespace tarvomi
