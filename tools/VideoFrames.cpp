#include "tools/VideoFrames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <unistd.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frames/MemoryBudget.h"
#include "stream/ByteSource.h"
#include "tools/CommandLine.h"
#include "tools/FrameConversion.h"
#include "tools/FrameDurations.h"
#include "tools/FrameSizeCheck.h"
#include "tools/GifStructure.h"
#include "tools/PictureCanvas.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct GraphFreer {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct InOutFreer {
  void operator()(AVFilterInOut* list) const { avfilter_inout_free(&list); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameFreer>;

// The first error FFmpeg's libraries report while a file is read. Demuxers and decoders conceal
// much of the damage they meet (a resynchronised cluster, a macroblock filled in from its
// neighbours) and say so only in their log; a file they had to mend is refused.
class LibraryErrors {
 public:
  LibraryErrors() {
    {
      const std::lock_guard lock(mutex_);
      first_.clear();  // what an earlier file reported
    }
    av_log_set_callback(&LibraryErrors::Record);
  }
  ~LibraryErrors() { av_log_set_callback(av_log_default_callback); }
  LibraryErrors(const LibraryErrors&) = delete;
  LibraryErrors& operator=(const LibraryErrors&) = delete;

  // Throws the first error reported so far.
  void ThrowIfAny(const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    if (!first_.empty()) FailFor(path, "the file is damaged: " + PrintableText(first_));
  }

 private:
  static void Record(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char line[512];
    int prefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    const std::lock_guard lock(mutex_);
    if (!first_.empty()) return;
    first_ = line;
    while (!first_.empty() && (first_.back() == '\n' || first_.back() == ' ')) first_.pop_back();
  }

  static inline std::mutex mutex_;
  static inline std::string first_;
};

// Demuxers that read other files than the one named (playlists, manifests, concatenation lists)
// or run scripts.
bool ReadsOtherFiles(const char* demuxer) {
  static constexpr std::array<const char*, 7> kRefused = {
      "hls", "dash", "concat", "imf", "webm_dash_manifest", "avisynth", "vapoursynth"};
  for (const char* refused : kRefused) {
    if (std::strcmp(demuxer, refused) == 0) return true;
  }
  return false;
}

// Opens the named file alone: through the file protocol (a name is never taken for a network
// address), with a demuxer chosen by its content that reads no other file, and a name taken as
// it is, never as a pattern of numbered files.
std::unique_ptr<AVFormatContext, FormatCloser> OpenInput(const std::filesystem::path& path) {
  // A folder, a pipe or a device is refused before FFmpeg opens it: a pipe would block.
  ::close(ValueOrFail(OpenRegularFileForReading(path), path));
  const std::string url = "file:" + path.string();
  const AVInputFormat* format = nullptr;
  {
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "protocol_whitelist", "file", 0);
    AVIOContext* bytes = nullptr;
    const int opened = avio_open2(&bytes, url.c_str(), AVIO_FLAG_READ, nullptr, &settings);
    av_dict_free(&settings);
    if (opened < 0) FailFor(path, "cannot read the file: " + ErrorText(opened));
    const int probed = av_probe_input_buffer2(bytes, &format, url.c_str(), nullptr, 0, 0);
    avio_closep(&bytes);
    if (probed < 0 || format == nullptr) {
      FailFor(path, "not an image or a video FFmpeg can read: " + ErrorText(probed));
    }
  }
  // A PNG comes here only when it carries an animation, which the reader of still pictures
  // that probing picks would drop after the first: read it as the animation it is, however many
  // chunks stand before its animation control chunk.
  if (std::strcmp(format->name, "png_pipe") == 0) {
    if (const AVInputFormat* animated = av_find_input_format("apng")) format = animated;
  }
  if (ReadsOtherFiles(format->name)) {
    FailFor(path, std::string("is a ") + format->long_name +
                      " file, which names other files; only the file named is read");
  }
  AVDictionary* settings = nullptr;
  av_dict_set(&settings, "protocol_whitelist", "file", 0);
  av_dict_set(&settings, "pattern_type", "none", 0);  // image2: the name is the file
  av_dict_set(&settings, "err_detect", "crccheck+bitstream+buffer", 0);
  AVFormatContext* context = nullptr;
  const int opened = avformat_open_input(&context, url.c_str(), format, &settings);
  av_dict_free(&settings);
  if (opened < 0) FailFor(path, "not an image or a video FFmpeg can read: " + ErrorText(opened));
  return std::unique_ptr<AVFormatContext, FormatCloser>(context);
}

// The filters ffmpeg puts first to show a picture upright, from the stream's display matrix;
// empty when it stands upright. The same angles and flips as ffmpeg's autorotation.
std::string UprightFilters(const AVStream& stream) {
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (matrix == nullptr) return {};
  double theta = -std::round(av_display_rotation_get(matrix));
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  if (std::fabs(theta - 90) < 1.0) {
    return matrix[3] > 0 ? "transpose=cclock_flip," : "transpose=clock,";
  }
  if (std::fabs(theta - 180) < 1.0) {
    return std::string(matrix[0] < 0 ? "hflip," : "") + (matrix[4] < 0 ? "vflip," : "");
  }
  if (std::fabs(theta - 270) < 1.0) {
    return matrix[3] < 0 ? "transpose=clock_flip," : "transpose=cclock,";
  }
  if (std::fabs(theta) > 1.0) {
    char rotate[64];
    std::snprintf(rotate, sizeof rotate, "rotate=%f*PI/180,", theta);
    return rotate;
  }
  return matrix[4] < 0 ? "vflip," : "";
}

// Whether pictures of this format hold RGB or palette colours rather than YUV samples.
bool IsRgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor != nullptr &&
         (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
}

// Whether its colours have more than 8 bits a channel.
bool IsDeep(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor != nullptr && descriptor->nb_components > 0 && descriptor->comp[0].depth > 8;
}

bool HasAlpha(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor != nullptr && ((descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 ||
                                   format == AV_PIX_FMT_PAL8);  // an entry may be transparent
}

// Turns decoded pictures into 15-bit frames through a filter graph as ffmpeg builds one:
// autorotation, libswscale's bicubic scaling, conversion with the picture's own colour matrix
// and range. Pictures of YUV samples become RGB555 in that one conversion (the pixels ffmpeg
// makes with -pix_fmt rgb555le); pictures of RGB or palette colours become 8-bit RGB there,
// exactly, and then go the way pictures read through Qt go (ToFrame15: composited over the
// background, 5 bits a channel), so that an animation gives the same frames through either
// reader. The frames libavfilter allocates carry the padding libswscale writes into.
class Converter {
 public:
  Converter(const std::filesystem::path& path, const AVStream& stream, std::string upright,
            std::int32_t width, std::int32_t height, std::uint32_t background)
      : path_(path),
        stream_(stream),
        upright_(std::move(upright)),
        width_(width),
        height_(height),
        background_(background),
        converted_(av_frame_alloc()) {
    if (!converted_) throw std::bad_alloc();
  }

  FrameView Convert(AVFrame& picture) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    if (!graph_ || format != format_ || picture.width != pictureWidth_ ||
        picture.height != pictureHeight_) {
      Configure(format, picture.width, picture.height);
    }
    av_frame_unref(converted_.get());
    if (av_buffersrc_write_frame(source_, &picture) < 0 ||
        av_buffersink_get_frame(sink_, converted_.get()) < 0) {
      FailFor(path_, "cannot convert the video's pictures");
    }
    const AVFrame& out = *converted_;
    if (out.width != width_ || out.height != height_) {
      FailFor(path_, "the video's pictures change their size to " + std::to_string(out.width) +
                         " x " + std::to_string(out.height) +
                         " pixels; all frames must have one size");
    }
    if (!IsRgb(format)) {
      return FrameView{reinterpret_cast<const std::uint16_t*>(out.data[0]), width_, height_,
                       out.linesize[0] / 2};
    }
    const bool alpha = HasAlpha(format);
    const bool deep = IsDeep(format);
    const QImage::Format pictureFormat = deep    ? QImage::Format_RGBA64
                                         : alpha ? QImage::Format_RGBA8888
                                                 : QImage::Format_RGB888;
    const int pixelBytes = deep ? 8 : alpha ? 4 : 3;
    QImage rgb(width_, height_, pictureFormat);
    if (rgb.isNull()) throw std::bad_alloc();
    for (std::int32_t y = 0; y < height_; ++y) {
      std::memcpy(rgb.scanLine(y), out.data[0] + std::ptrdiff_t{y} * out.linesize[0],
                  static_cast<std::size_t>(width_) * static_cast<std::size_t>(pixelBytes));
    }
    if (deep && !alpha) rgb.reinterpretAsFormat(QImage::Format_RGBX64);
    frame15_ = ToFrame15(rgb, QColor::fromRgba(background_));
    if (frame15_.isNull()) throw std::bad_alloc();
    return FrameView{reinterpret_cast<const std::uint16_t*>(frame15_.constBits()), width_, height_,
                     static_cast<std::ptrdiff_t>(frame15_.bytesPerLine() / 2)};
  }

 private:
  void Configure(AVPixelFormat format, int width, int height) {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) throw std::bad_alloc();
    graph_->nb_threads = 1;
    // The options ffmpeg gives the scalers it inserts.
    graph_->scale_sws_opts = av_strdup("flags=bicubic");
    const AVRational timeBase = stream_.time_base.num > 0 ? stream_.time_base : AVRational{1, 1};
    const AVRational aspect = stream_.codecpar->sample_aspect_ratio.num > 0
                                  ? stream_.codecpar->sample_aspect_ratio
                                  : AVRational{0, 1};
    const std::string sourceSettings =
        "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
        ":pix_fmt=" + std::to_string(format) + ":time_base=" + std::to_string(timeBase.num) + "/" +
        std::to_string(timeBase.den) + ":pixel_aspect=" + std::to_string(aspect.num) + "/" +
        std::to_string(aspect.den);
    const char* target = !IsRgb(format)     ? "rgb555le"
                         : IsDeep(format)   ? "rgba64le"
                         : HasAlpha(format) ? "rgba"
                                            : "rgb24";
    const std::string description = upright_ + "scale=" + std::to_string(width_) + ":" +
                                    std::to_string(height_) + ":flags=bicubic,format=" + target;
    if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                     sourceSettings.c_str(), nullptr, graph_.get()) < 0 ||
        avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph_.get()) < 0) {
      FailFor(path_, "cannot convert the video's pictures");
    }
    std::unique_ptr<AVFilterInOut, InOutFreer> outputs(avfilter_inout_alloc());
    std::unique_ptr<AVFilterInOut, InOutFreer> inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) throw std::bad_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    AVFilterInOut* openInputs = inputs.release();
    AVFilterInOut* openOutputs = outputs.release();
    const int parsed = avfilter_graph_parse_ptr(graph_.get(), description.c_str(), &openInputs,
                                                &openOutputs, nullptr);
    avfilter_inout_free(&openInputs);
    avfilter_inout_free(&openOutputs);
    if (parsed < 0 || avfilter_graph_config(graph_.get(), nullptr) < 0) {
      FailFor(path_, "cannot convert the video's pictures");
    }
    format_ = format;
    pictureWidth_ = width;
    pictureHeight_ = height;
  }

  const std::filesystem::path& path_;
  const AVStream& stream_;
  const std::string upright_;  // filters before the scaler: autorotation
  const std::int32_t width_;
  const std::int32_t height_;
  const std::uint32_t background_;
  std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
  AVFilterContext* source_ = nullptr;  // owned by the graph
  AVFilterContext* sink_ = nullptr;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;  // of the pictures the graph was made for
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  FramePointer converted_;  // the last picture out of the graph
  QImage frame15_;          // the last RGB picture as a 15-bit frame
};

// A decoded picture and its time in seconds from the video's first picture; no picture marks
// the end of the part.
struct TimedPicture {
  FramePointer Picture;
  Fraction Time;
};

// Hands decoded pictures from the decoding thread to the converting one; a few at most, so that
// memory stays flat whatever the video's length.
class PictureQueue {
 public:
  // False when the taker has stopped.
  bool Put(TimedPicture picture) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pictures_.size() < kDepth || stopped_; });
    if (stopped_) return false;
    pictures_.push_back(std::move(picture));
    changed_.notify_all();
    return true;
  }
  // The next picture; an end without one, with the putter's error when it failed.
  TimedPicture Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pictures_.empty() || ended_; });
    if (pictures_.empty()) {
      if (error_) std::rethrow_exception(error_);
      return {};
    }
    TimedPicture next = std::move(pictures_.front());
    pictures_.pop_front();
    changed_.notify_all();
    return next;
  }
  void End(std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    error_ = std::move(error);
    changed_.notify_all();
  }
  void Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kDepth = 3;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TimedPicture> pictures_;
  bool ended_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

// The video's stream, its decoder and what is known of its time.
struct OpenVideo {
  std::unique_ptr<AVFormatContext, FormatCloser> Input;
  const AVStream* Stream = nullptr;
  std::unique_ptr<AVCodecContext, CodecCloser> Decoder;
  Fraction Period;  // one frame of the video, how long its last picture shows
};

// The video stream ffmpeg itself takes from a file of several: the one with the most pixels, a
// stream marked as the default one before the others, a cover picture only when there is nothing
// else. Empty when the file holds no video.
const AVStream* ChooseVideoStream(const AVFormatContext& input) {
  const AVStream* chosen = nullptr;
  std::int64_t bestScore = 0;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream* stream = input.streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    std::int64_t score =
        std::int64_t{stream->codecpar->width} * stream->codecpar->height +
        100'000'000 * ((stream->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) != 0) +
        5'000'000 * ((stream->disposition & AV_DISPOSITION_DEFAULT) != 0);
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) score = 1;
    if (score > bestScore) {
      bestScore = score;
      chosen = stream;
    }
  }
  return chosen;
}

// A GIF's structure and its canvas, checked before FFmpeg decodes it: its reader hands over the
// pictures of a file cut short without an error, and its decoder allocates the logical screen
// the header claims.
void CheckGif(const std::filesystem::path& path) {
  FileByteSource file = ValueOrFail(FileByteSource::Open(path), path);
  const std::int64_t size = file.Size();
  if (size > DefaultMemoryBudget()) FailFor(path, "not enough memory to read the GIF");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  bytes.resize(file.Read(bytes));
  if (const Result<> whole = CheckGifStructure(bytes); !whole) FailFor(path, whole.Message());
  if (const auto canvas = ContainerCanvas(bytes)) {
    CheckFrameSize(canvas->Width, canvas->Height, PrintableText(path.string()));
    const std::int64_t limit = PictureMemoryLimit(size, DefaultMemoryBudget());
    if (canvas->Width * canvas->Height * 4 > limit) {
      FailFor(path, "the GIF claims a screen of " + std::to_string(canvas->Width) + " x " +
                        std::to_string(canvas->Height) + " pixels, more than its " +
                        std::to_string(size) + " bytes can hold");
    }
  }
}

OpenVideo OpenVideoStream(const std::filesystem::path& path) {
  OpenVideo video;
  video.Input = OpenInput(path);
  if (std::strcmp(video.Input->iformat->name, "gif") == 0) CheckGif(path);
  if (const int found = avformat_find_stream_info(video.Input.get(), nullptr); found < 0) {
    FailFor(path, "cannot read the video's streams: " + ErrorText(found));
  }
  video.Stream = ChooseVideoStream(*video.Input);
  if (video.Stream == nullptr) FailFor(path, "holds no video stream");
  const AVCodec* codec = avcodec_find_decoder(video.Stream->codecpar->codec_id);
  if (codec == nullptr) {
    FailFor(path, std::string("its video stream (") +
                      avcodec_get_name(video.Stream->codecpar->codec_id) +
                      ") is of a kind FFmpeg cannot decode");
  }
  video.Decoder.reset(avcodec_alloc_context3(codec));
  if (!video.Decoder) throw std::bad_alloc();
  video.Decoder->thread_count = 0;  // the decoder's own threads, one a core
  video.Decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // Report damage instead of hiding it.
  video.Decoder->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
  if (avcodec_parameters_to_context(video.Decoder.get(), video.Stream->codecpar) < 0 ||
      avcodec_open2(video.Decoder.get(), codec, nullptr) < 0) {
    FailFor(path, "cannot open the decoder for its video stream");
  }
  const AVRational rate =
      av_guess_frame_rate(video.Input.get(), const_cast<AVStream*>(video.Stream), nullptr);
  video.Period = rate.num > 0 && rate.den > 0 ? Fraction{rate.den, rate.num} : Fraction{1, 25};
  return video;
}

// Whether an MP4 or QuickTime file is fragmented (movie fragments at its top level) and does
// not end with the fragment index a writer puts last (an mfra box). Only the top-level box
// headers are read.
bool IsFragmentedMp4WithoutIndex(const std::filesystem::path& path, const AVFormatContext& input) {
  if (std::strncmp(input.iformat->name, "mov,", 4) != 0) return false;
  FileByteSource file = ValueOrFail(FileByteSource::Open(path), path);
  const std::int64_t size = file.Size();
  bool fragmented = false;
  std::string last;
  for (std::int64_t at = 0; at + 8 <= size;) {
    std::array<std::uint8_t, 16> head{};
    file.Seek(at);
    if (file.Read(head) < 8) break;
    const auto word = [&](std::size_t i) {
      return std::uint64_t{head[i]} << 24 | std::uint64_t{head[i + 1]} << 16 |
             std::uint64_t{head[i + 2]} << 8 | head[i + 3];
    };
    std::uint64_t length = word(0);
    last.assign(reinterpret_cast<const char*>(head.data()) + 4, 4);
    if (length == 1) length = word(8) << 32 | word(12);  // a 64-bit length follows the type
    if (length == 0) break;                              // the box runs to the end of the file
    if (length < 8 || length > static_cast<std::uint64_t>(size - at)) break;
    if (last == "moof") fragmented = true;
    at += static_cast<std::int64_t>(length);
  }
  return fragmented && last != "mfra";
}

// Reads and decodes the video's pictures in order, with their times, until the part ends.
void DecodePictures(const std::filesystem::path& path, OpenVideo& video, Fraction end, bool hasEnd,
                    LibraryErrors& errors, PictureQueue& queue) {
  const AVStream& stream = *video.Stream;
  const AVRational timeBase = stream.time_base;
  std::int64_t firstStamp = stream.start_time;
  std::int64_t decoded = 0;
  std::int64_t dataEnd = 0;  // where the last video packet's bytes end in the file
  // How many of the frames the container counts (AVStream.nb_frames) the demuxer has delivered.
  // Every packet counts, also those it marks to be decoded and not shown (the frames before an
  // edit list's start, which the decoder drops). An AVI file counts its empty chunks too (a
  // frame dropped by a variable-rate or B-frame writer), which its demuxer skips; it stamps each
  // chunk with its number, so there the last stamp tells.
  std::int64_t delivered = 0;
  const bool stampsCountChunks = std::strcmp(video.Input->iformat->name, "avi") == 0;
  Fraction lastTime{-1, 1};
  bool ended = false;
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  const auto drain = [&] {
    for (;;) {
      FramePointer picture(av_frame_alloc());
      if (!picture) throw std::bad_alloc();
      const int received = avcodec_receive_frame(video.Decoder.get(), picture.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      if (received < 0) FailFor(path, "the video cannot be decoded: " + ErrorText(received));
      if (picture->decode_error_flags != 0 || (picture->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        FailFor(path, "picture " + std::to_string(decoded + 1) + " is damaged");
      }
      ++decoded;
      std::int64_t stamp = picture->best_effort_timestamp;
      if (firstStamp == AV_NOPTS_VALUE) firstStamp = stamp;
      Fraction time;
      std::int64_t ticks = 0;
      std::int64_t scaled = 0;
      if (stamp == AV_NOPTS_VALUE || firstStamp == AV_NOPTS_VALUE || timeBase.num <= 0 ||
          timeBase.den <= 0) {
        // No time: one frame period after the picture before.
        time = lastTime.Numerator < 0 ? Fraction{} : Sum(lastTime, video.Period);
      } else if (__builtin_sub_overflow(stamp, firstStamp, &ticks) ||
                 __builtin_mul_overflow(ticks, std::int64_t{timeBase.num}, &scaled)) {
        FailFor(path, "picture " + std::to_string(decoded) + " has a time out of any range");
      } else {
        time = Fraction{scaled, timeBase.den};
      }
      lastTime = time;
      if (hasEnd && time >= end) {
        ended = true;
        return;
      }
      if (!queue.Put(TimedPicture{std::move(picture), time})) {
        ended = true;
        return;
      }
    }
  };
  while (!ended) {
    const int read = av_read_frame(video.Input.get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) FailFor(path, "the video is damaged or cut short: " + ErrorText(read));
    if (packet->stream_index == stream.index) {
      if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
        FailFor(path, "the video is cut short or damaged at byte " + std::to_string(packet->pos));
      }
      if (packet->pos >= 0) dataEnd = packet->pos + packet->size;
      ++delivered;
      if (stampsCountChunks && packet->pts != AV_NOPTS_VALUE && packet->pts >= 0 &&
          packet->pts < std::numeric_limits<std::int64_t>::max()) {
        delivered = std::max(delivered, packet->pts + 1);
      }
      const int sent = avcodec_send_packet(video.Decoder.get(), packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        FailFor(path, "the video cannot be decoded: " + ErrorText(sent));
      }
      drain();
    }
    av_packet_unref(packet.get());
    errors.ThrowIfAny(path);
  }
  if (ended) return;
  avcodec_send_packet(video.Decoder.get(), nullptr);  // the pictures the decoder still holds
  drain();
  errors.ThrowIfAny(path);
  // A YUV4MPEG file is its header and whole pictures of one size; its reader drops a last
  // picture cut short as if the file had ended before it.
  if (std::strcmp(video.Input->iformat->name, "yuv4mpegpipe") == 0) {
    const std::int64_t size = avio_size(video.Input->pb);
    if (size > dataEnd) {
      FailFor(path, "the video is cut short: its last " + std::to_string(size - dataEnd) +
                        " bytes hold part of a picture");
    }
  }
  // A container that counts its frames tells a file cut at a frame's boundary.
  if (stream.nb_frames > 0 && delivered < stream.nb_frames) {
    FailFor(path, "the video is cut short: " + std::to_string(delivered) + " of its " +
                      std::to_string(stream.nb_frames) + " frames are there");
  }
  // A fragmented MP4 counts no frames; the index a writer puts at its end tells it whole.
  if (IsFragmentedMp4WithoutIndex(path, *video.Input)) {
    FailFor(path,
            "a fragmented MP4 without the index (mfra) that ends a whole one: it may be cut "
            "short at a fragment's end; a copy made with ffmpeg -i FILE -c copy OUT.mp4 is read");
  }
}

}  // namespace

std::uint32_t ForEachVideoFrame(const std::filesystem::path& path, const VideoOptions& options,
                                ProgressSink* progress,
                                const std::function<void(const FrameView&)>& onFrame) {
  LibraryErrors errors;
  OpenVideo video = OpenVideoStream(path);
  const std::string upright = options.Autorotate ? UprightFilters(*video.Stream) : "";
  const bool turned = upright.find("transpose") != std::string::npos;
  const std::int32_t width = options.Width > 0 ? options.Width
                             : turned          ? video.Decoder->height
                                               : video.Decoder->width;
  const std::int32_t height = options.Height > 0 ? options.Height
                              : turned           ? video.Decoder->width
                                                 : video.Decoder->height;
  CheckFrameSize(width, height, PrintableText(path.string()));
  Converter converter(path, *video.Stream, upright, width, height, options.Background);

  const Fraction start = options.Start;
  const bool hasEnd = options.Duration.has_value();
  const Fraction end = hasEnd ? Sum(start, *options.Duration) : Fraction{};
  // The progress runs over the part's time.
  const double length =
      video.Input->duration > 0 ? static_cast<double>(video.Input->duration) / AV_TIME_BASE : 0;
  const double progressEnd =
      hasEnd && (length <= 0 || ToDouble(end) < length) ? ToDouble(end) : length;

  PictureQueue queue;
  std::thread decoding([&] {
    try {
      DecodePictures(path, video, end, hasEnd, errors, queue);
      queue.End(nullptr);
    } catch (...) {
      queue.End(std::current_exception());
    }
  });
  struct JoinDecoding {
    std::thread& Thread;
    PictureQueue& Queue;
    ~JoinDecoding() {
      Queue.Stop();
      Thread.join();
    }
  } join{decoding, queue};

  std::int64_t emitted = 0;
  std::int64_t pictures = 0;
  TimedPicture held;  // with a rate: the latest picture, converted only when an instant shows it
  const auto output = [&](AVFrame& picture, std::int64_t copies) {
    if (copies <= 0) return;
    const FrameView frame = converter.Convert(picture);
    for (std::int64_t copy = 0; copy < copies; ++copy) onFrame(frame);
    emitted += copies;
  };
  // With a rate: the frames the held picture fills until `until`, after the bound is checked.
  const auto fillUntil = [&](Fraction until) {
    if (!held.Picture) return;
    const Fraction last = hasEnd && end < until ? end : until;
    const std::int64_t frames = TicksBefore(start, *options.Rate, last);
    const std::int64_t bound =
        options.MaxFrames > 0
            ? options.MaxFrames
            : 10 * pictures + TicksBefore(Fraction{}, *options.Rate, Fraction{60, 1});
    if (frames > bound && options.MaxFrames > 0) {
      FailFor(path, "at the rate asked the video makes more than the " +
                        std::to_string(options.MaxFrames) + " frames --max-frames allows");
    }
    if (frames > bound) {
      FailFor(path, "the video jumps from " + SecondsText(held.Time) + " s to " +
                        SecondsText(until) + " s between two pictures; at the rate asked that " +
                        "gap alone would make " + std::to_string(frames - emitted) +
                        " copies of one picture, far more frames than the video holds " +
                        "(--max-frames N allows up to N frames)");
    }
    output(*held.Picture, frames - emitted);
  };
  FrameDurations durations;
  Fraction previousTime{-1, 1};
  for (;;) {
    TimedPicture next = queue.Take();
    if (!next.Picture) break;
    ++pictures;
    const Fraction time = next.Time;
    if (previousTime.Numerator >= 0 && time >= start) {
      durations.Add(std::llround((ToDouble(time) - ToDouble(previousTime)) * 1e6));
    }
    previousTime = time;
    if (options.Rate) {
      fillUntil(next.Time);
      held = std::move(next);
    } else if (time >= start) {
      output(*next.Picture, 1);
    }
    if (progress != nullptr && progressEnd > ToDouble(start)) {
      const double done = (ToDouble(time) - ToDouble(start)) / (progressEnd - ToDouble(start));
      progress->SetPosition(static_cast<int>(std::clamp(done, 0.0, 1.0) * 100));
    }
  }
  // The last picture shows for one frame period of the video.
  if (options.Rate && held.Picture) {
    fillUntil(Sum(held.Time, video.Period));
  }
  if (emitted == 0) FailFor(path, "the part of the video chosen holds no frames");
  if (progress != nullptr) progress->SetPosition(100);
  if (options.Rate) {
    return FrameDurations::Clamped(std::llround(1e6 / ToDouble(*options.Rate)));
  }
  return durations.MostCommon().value_or(
      FrameDurations::Clamped(std::llround(ToDouble(video.Period) * 1e6)));
}

}  // namespace tarvomi
