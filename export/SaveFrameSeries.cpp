#include "export/SaveFrameSeries.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "base/WorkerThreads.h"

namespace tarvomi {
namespace {

constexpr std::uint8_t kJpegQuality = 100;

// One file's bytes, or why they could not be made.
struct EncodedFile {
  std::vector<std::uint8_t> Bytes;
  std::string Error;  // empty when Bytes hold the file
};

// What one thread needs to make files: the decoded frame and the 24-bit picture the JPEG
// library reads, kept from one frame to the next, so that a series touches fresh memory only for
// its first frames.
struct Encoder {
  Encoder(std::int32_t width, std::int32_t height)
      : Picture(CreateBitmapRecord(width, height)), Width(width), Height(height) {}
  std::unique_ptr<BitmapRecord> Picture;
  std::int32_t Width;
  std::int32_t Height;
  std::vector<std::uint8_t> Rgb;
};

// Decodes frame `index` and encodes it into `file.Bytes`.
void Encode(const FrameStore& frames, std::int32_t index, Encoder& encoder, ImageFileFormat format,
            EncodedFile& file) {
  file.Error.clear();
  try {
    if (!frames.Decode(index, *encoder.Picture)) {
      file.Bytes.clear();
      file.Error = kFrameNoLongerReadable;
      return;
    }
    if (format == ImageFileFormat::Bitmap) {
      EncodeBitmapFile(*encoder.Picture, encoder.Width, encoder.Height, file.Bytes);
    } else if (const Result<> encoded =
                   EncodeJpegFile(*encoder.Picture, encoder.Width, encoder.Height, kJpegQuality,
                                  file.Bytes, &encoder.Rgb);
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
  EncodingPipeline(const FrameStore& frames, std::size_t count, ImageFileFormat format,
                   unsigned workers)
      : frames_(frames),
        count_(count),
        format_(format),
        slots_(2 * std::size_t{workers}),
        workers_(workers, [this] { Work(); }) {}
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
  void Work() {
    std::optional<Encoder> encoder;
    for (;;) {
      std::size_t index = 0;
      EncodedFile file;
      {
        const Lock lock(workers_.Guard);
        workers_.Changed.Wait(workers_.Guard, [&] {
          return workers_.Stopping() || next_ >= count_ || next_ < taken_ + slots_.size();
        });
        if (workers_.Stopping() || next_ >= count_) {
          return;
        }
        index = next_++;
        if (!spare_.empty()) {
          file.Bytes = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      try {
        if (!encoder) encoder.emplace(frames_.Width(), frames_.Height());
        Encode(frames_, static_cast<std::int32_t>(index), *encoder, format_, file);
      } catch (const std::bad_alloc&) {
        file.Bytes.clear();
        file.Error = "not enough memory";
      }
      {
        const Lock lock(workers_.Guard);
        slots_[index % slots_.size()] = std::move(file);
      }
      workers_.Changed.NotifyAll();
    }
  }

  const FrameStore& frames_;
  const std::size_t count_;
  const ImageFileFormat format_;
  std::vector<std::optional<EncodedFile>> slots_;  // frame i in slot i % size
  std::size_t next_ = 0;                           // the next frame a worker takes
  std::size_t taken_ = 0;                          // frames taken by the writer
  std::vector<std::vector<std::uint8_t>> spare_;   // written files' bytes, for reuse
  WorkerGroup workers_;                            // last: ends first
};

}  // namespace

std::int64_t SaveFrameSeries(const FrameStore& frames, std::int64_t count, const SplitName& name,
                             ImageFileFormat format, int progressMaximum, ProgressSink* progress,
                             ExportFailureReporter& reporter, int digits) {
  FileSeriesOutput files;
  return SaveFrameSeries(frames, count, name, format, progressMaximum, progress, reporter, files,
                         digits);
}

std::int64_t SaveFrameSeries(const FrameStore& frames, std::int64_t count, const SplitName& name,
                             ImageFileFormat format, int progressMaximum, ProgressSink* progress,
                             ExportFailureReporter& reporter, SeriesOutput& output, int digits) {
  const std::int64_t frameCount = std::clamp<std::int64_t>(count, 0, frames.Count());
  // What the frames in flight may take: each worker's picture and two encoded files per worker,
  // each counted at three times a frame's pixels (a JPEG at quality 100 stays below that).
  // Larger frames are exported one at a time, on this thread.
  const std::int64_t pipelineBytes = std::int64_t{256} << 20;
  const std::int64_t frameBytes = std::int64_t{frames.Width()} * frames.Height() * 2 + 1;
  const std::int64_t cores = std::max(1u, ProcessorCount());
  const auto workers =
      static_cast<unsigned>(std::min({cores, frameCount, pipelineBytes / (frameBytes * 3 * 3)}));
  std::optional<EncodingPipeline> pipeline;
  // A bitmap file is the frame's own lines behind a header: written from the decoded frame
  // (straight to a file), it needs no encoding, and no worker.
  const bool direct = format == ImageFileFormat::Bitmap;
  if (workers > 1 && !direct) {
    pipeline.emplace(frames, static_cast<std::size_t>(frameCount), format, workers);
    if (!pipeline->Running()) pipeline.reset();
  }

  std::optional<Encoder> encoder;  // for the frames decoded here, without workers
  EncodedFile encoded;
  for (std::int64_t number = 1; number <= frameCount; ++number) {
    if (progress != nullptr) {
      progress->SetPosition(ExportProgressPosition(progressMaximum, number, count));
    }
    const std::string fileName = NumberedName(name, number, format, digits);
    const auto index = static_cast<std::size_t>(number - 1);
    if (!pipeline && !encoder) {
      try {
        encoder.emplace(frames.Width(), frames.Height());
      } catch (const std::bad_alloc&) {
        reporter.ReportSaveFailure(format, fileName, "not enough memory");
        return 1;
      }
    }
    if (direct) {
      if (!frames.Decode(static_cast<std::int32_t>(index), *encoder->Picture)) {
        reporter.ReportSaveFailure(format, fileName, kFrameNoLongerReadable);
        return 1;
      }
      if (const Result<> written =
              output.WriteBitmap(*encoder->Picture, encoder->Width, encoder->Height, fileName);
          !written) {
        reporter.ReportSaveFailure(format, fileName, written.Message());
        return 1;
      }
      continue;
    }
    if (pipeline) {
      encoded = pipeline->Take(index);
    } else {
      Encode(frames, static_cast<std::int32_t>(index), *encoder, format, encoded);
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
