#include "export/SaveFrameSeries.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "frames/WorkerThreads.h"

namespace tarvomi {
namespace {

constexpr std::uint8_t kJpegQuality = 100;

// One file's bytes, or why they could not be made.
struct EncodedFile {
  std::vector<std::uint8_t> Bytes;
  std::string Error;  // empty when Bytes hold the file
};

// Encodes into `file.Bytes` through `bitmap` (the 15-bit picture) and `rgb` (the 24-bit one the
// JPEG library reads), all three kept from one frame to the next, so that a series touches
// fresh memory only for its first frames.
void Encode(const BitmapRecord& record, Bitmap15& bitmap, std::vector<std::uint8_t>& rgb,
            ImageFileFormat format, EncodedFile& file) {
  file.Error.clear();
  try {
    if (format == ImageFileFormat::Bitmap) {
      FrameToBitmap(record, bitmap);
      EncodeBitmapFile(bitmap, file.Bytes);
    } else if (const Result<> encoded = EncodeJpegFile(record, bitmap.Width(), bitmap.Height(),
                                                       kJpegQuality, file.Bytes, &rgb);
               !encoded) {
      file.Bytes.clear();
      file.Error = encoded.Message();
    }
  } catch (const std::bad_alloc&) {
    file.Bytes.clear();
    file.Error = "not enough memory";
  }
}

std::string NumberedName(const SplitName& name, std::int64_t number, ImageFileFormat format,
                         int digits) {
  return SeriesFileName(name,
                        static_cast<std::int32_t>(std::min<std::int64_t>(
                            number, std::numeric_limits<std::int32_t>::max())),
                        format, digits);
}

// Frames encoded by worker threads into a bounded ring of slots, taken in frame order. At most
// `capacity` frames are encoded ahead of the one being written, so memory stays bounded.
class EncodingPipeline {
 public:
  EncodingPipeline(std::vector<const BitmapRecord*> records, std::int32_t width,
                   std::int32_t height, ImageFileFormat format, unsigned workers)
      : records_(std::move(records)),
        format_(format),
        slots_(2 * std::size_t{workers}),
        workers_(workers, [this, width, height] { Work(width, height); }) {}
  // Whether any worker runs; without one the frames are encoded by the caller.
  bool Running() const { return workers_.Running(); }

  // Hands back a written file's bytes, whose memory the next frame reuses.
  void Recycle(std::vector<std::uint8_t> bytes) {
    const Lock lock(workers_.Guard);
    spare_.push_back(std::move(bytes));
  }

  // The encoded file of frame `index`, in order from 0; waits until a worker has made it.
  EncodedFile Take(std::size_t index) {
    EncodedFile file;
    {
      const Lock lock(workers_.Guard);
      std::optional<EncodedFile>& slot = slots_[index % slots_.size()];
      workers_.Changed.Wait(workers_.Guard, [&] { return slot.has_value(); });
      file = std::move(*slot);
      slot.reset();
      taken_ = index + 1;
    }
    workers_.Changed.NotifyAll();
    return file;
  }

 private:
  void Work(std::int32_t width, std::int32_t height) {
    Bitmap15 bitmap(width, height);
    std::vector<std::uint8_t> rgb;
    for (;;) {
      std::size_t index = 0;
      EncodedFile file;
      {
        const Lock lock(workers_.Guard);
        workers_.Changed.Wait(workers_.Guard, [&] {
          return workers_.Stopping() || next_ >= records_.size() || next_ < taken_ + slots_.size();
        });
        if (workers_.Stopping() || next_ >= records_.size()) {
          return;
        }
        index = next_++;
        if (!spare_.empty()) {
          file.Bytes = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      Encode(*records_[index], bitmap, rgb, format_, file);
      {
        const Lock lock(workers_.Guard);
        slots_[index % slots_.size()] = std::move(file);
      }
      workers_.Changed.NotifyAll();
    }
  }

  const std::vector<const BitmapRecord*> records_;
  const ImageFileFormat format_;
  std::vector<std::optional<EncodedFile>> slots_;  // frame i in slot i % size
  std::size_t next_ = 0;                           // the next frame a worker takes
  std::size_t taken_ = 0;                          // frames taken by the writer
  std::vector<std::vector<std::uint8_t>> spare_;   // written files' bytes, for reuse
  WorkerGroup workers_;                            // last: ends first
};

}  // namespace

std::int64_t SaveFrameSeries(const BitmapRecord* first, std::int64_t count, Bitmap15& workBitmap,
                             const SplitName& name, ImageFileFormat format, int progressMaximum,
                             ProgressSink* progress, ExportFailureReporter& reporter, int digits) {
  FileSeriesOutput files;
  return SaveFrameSeries(first, count, workBitmap, name, format, progressMaximum, progress,
                         reporter, files, digits);
}

std::int64_t SaveFrameSeries(const BitmapRecord* first, std::int64_t count, Bitmap15& workBitmap,
                             const SplitName& name, ImageFileFormat format, int progressMaximum,
                             ProgressSink* progress, ExportFailureReporter& reporter,
                             SeriesOutput& output, int digits) {
  std::vector<const BitmapRecord*> records;
  for (const BitmapRecord* record = first;
       record != nullptr && static_cast<std::int64_t>(records.size()) < count;
       record = record->Next.get()) {
    records.push_back(record);
  }
  const auto frames = static_cast<std::int64_t>(records.size());
  // What the frames in flight may take: each worker's bitmap and two encoded files per worker,
  // each counted at three times a frame's pixels (a JPEG at quality 100 stays below that).
  // Larger frames are exported one at a time, on this thread.
  const std::int64_t pipelineBytes = std::int64_t{256} << 20;
  const std::int64_t frameBytes = std::int64_t{workBitmap.Width()} * workBitmap.Height() * 2 + 1;
  const std::int64_t cores = std::max(1u, ProcessorCount());
  const auto workers =
      static_cast<unsigned>(std::min({cores, frames, pipelineBytes / (frameBytes * 3 * 3)}));
  std::optional<EncodingPipeline> pipeline;
  // A bitmap file is the frame's own lines behind a header: written from the record (straight
  // to a file), it needs no encoding, and no worker.
  const bool direct = format == ImageFileFormat::Bitmap;
  if (workers > 1 && !direct) {
    pipeline.emplace(records, workBitmap.Width(), workBitmap.Height(), format, workers);
    if (!pipeline->Running()) pipeline.reset();
  }

  std::vector<std::uint8_t> rgb;  // for the frames encoded here, without workers
  EncodedFile encoded;
  for (std::int64_t number = 1; number <= frames; ++number) {
    if (progress != nullptr) {
      progress->SetPosition(ExportProgressPosition(progressMaximum, number, count));
    }
    const std::string fileName = NumberedName(name, number, format, digits);
    const auto index = static_cast<std::size_t>(number - 1);
    if (direct) {
      if (const Result<> written = output.WriteBitmap(*records[index], workBitmap.Width(),
                                                      workBitmap.Height(), fileName);
          !written) {
        reporter.ReportSaveFailure(format, fileName, written.Message());
        return 1;
      }
      continue;
    }
    if (pipeline) {
      encoded = pipeline->Take(index);
    } else {
      Encode(*records[index], workBitmap, rgb, format, encoded);
    }
    const EncodedFile& file = encoded;
    struct Return {  // the bytes go back for reuse however the file's writing ends
      std::optional<EncodingPipeline>& pipeline;
      EncodedFile& file;
      ~Return() {
        if (pipeline) pipeline->Recycle(std::move(file.Bytes));
      }
    } giveBack{pipeline, encoded};
    if (!file.Error.empty()) {
      reporter.ReportSaveFailure(format, fileName, file.Error);
      return 1;
    }
    if (const Result<> written = output.WriteFile(fileName, file.Bytes); !written) {
      reporter.ReportSaveFailure(format, fileName, written.Message());
      return 1;
    }
  }
  return 0;
}

}  // namespace tarvomi
