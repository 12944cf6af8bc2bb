#include "export/SaveFrameSeries.h"

#include <limits>

namespace tarvomi {

std::int64_t SaveFrameSeries(const BitmapRecord* first, std::int64_t count, Bitmap15& workBitmap,
                             const SplitName& name, ImageFileFormat format, int progressMaximum,
                             ProgressSink* progress, ExportFailureReporter& reporter, int digits) {
  constexpr std::uint8_t kJpegQuality = 100;
  std::int64_t failures = 0;
  std::int64_t number = 1;
  for (const BitmapRecord* record = first; record != nullptr && number <= count;
       record = record->Next.get(), ++number) {
    if (progress != nullptr) {
      progress->SetPosition(ExportProgressPosition(progressMaximum, number, count));
    }
    const auto fileName = SeriesFileName(name,
                                         static_cast<std::int32_t>(std::min<std::int64_t>(
                                             number, std::numeric_limits<std::int32_t>::max())),
                                         format, digits);
    FrameToBitmap(*record, workBitmap);
    const bool saved = format == ImageFileFormat::Jpeg
                           ? SaveJpegFile(workBitmap, kJpegQuality, fileName, reporter)
                           : SaveBitmapFile(workBitmap, fileName, reporter);
    failures += saved ? 0 : 1;
  }
  return failures;
}

}  // namespace tarvomi
