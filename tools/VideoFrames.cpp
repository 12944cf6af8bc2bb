#include "tools/VideoFrames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream/ByteSource.h"
#include "tools/CommandLine.h"
#include "tools/FrameConversion.h"
#include "tools/FrameSizeCheck.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what) {
  throw ToolError(PrintableText(path.string()) + ": " + what);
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
struct ScalerFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// Opens the file through the file protocol alone: a name is never taken for a network address
// or another of FFmpeg's protocols, and a playlist cannot reach beyond local files.
std::unique_ptr<AVFormatContext, FormatCloser> OpenInput(const std::filesystem::path& path,
                                                         bool quiet) {
  // A folder, a pipe or a device is refused before FFmpeg opens it: a pipe would block.
  ::close(OpenRegularFileForReading(path));
  AVDictionary* settings = nullptr;
  av_dict_set(&settings, "protocol_whitelist", "file", 0);
  AVFormatContext* context = nullptr;
  const std::string url = "file:" + path.string();
  const int opened = avformat_open_input(&context, url.c_str(), nullptr, &settings);
  av_dict_free(&settings);
  if (opened < 0) {
    if (quiet) return nullptr;
    Fail(path, "not an image or a video FFmpeg can read: " + ErrorText(opened));
  }
  return std::unique_ptr<AVFormatContext, FormatCloser>(context);
}

// Converts decoded pictures into 15-bit pixels at the output size and keeps the last one. A
// picture of YUV samples becomes RGB555 in libswscale's one conversion (the pixels ffmpeg makes
// with -pix_fmt rgb555le); a picture of 8-bit RGB or palette colours (an animated GIF, PNG or
// WebP) becomes 8-bit RGB there, exactly, and then goes the way pictures read through Qt go
// (ToFrame15: composited over the background, 5 bits a channel), so that an animation gives
// the same frames through either reader.
class Converter {
 public:
  Converter(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
            std::uint32_t background)
      : path_(path), width_(width), height_(height), background_(background),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

  void Convert(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const bool rgb = descriptor != nullptr &&
                     (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
    const bool alpha = descriptor != nullptr &&
                       ((descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 ||
                        format == AV_PIX_FMT_PAL8);  // a palette entry may be transparent
    const AVPixelFormat target =
        !rgb ? AV_PIX_FMT_RGB555LE : alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    // The library's bicubic filter when scaling; its conversion alone otherwise.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height, format,
                                       width_, height_, target, SWS_BICUBIC, nullptr, nullptr,
                                       nullptr));
    if (!scaler_) Fail(path_, "cannot convert the video's pictures");
    if (!rgb) {
      std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(pixels_.data()), nullptr,
                                 nullptr, nullptr};
      int strides[4] = {width_ * 2, 0, 0, 0};
      sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    } else {
      const int bytes = alpha ? 4 : 3;
      rgb_.resize(pixels_.size() * static_cast<std::size_t>(bytes));
      std::uint8_t* planes[4] = {rgb_.data(), nullptr, nullptr, nullptr};
      int strides[4] = {width_ * bytes, 0, 0, 0};
      sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
      const QImage picture(rgb_.data(), width_, height_, width_ * bytes,
                           alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
      const QImage frame15 = ToFrame15(picture, QColor::fromRgba(background_));
      if (frame15.isNull()) throw std::bad_alloc();
      for (std::int32_t y = 0; y < height_; ++y) {
        std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
                    frame15.constScanLine(y), static_cast<std::size_t>(width_) * 2);
      }
    }
    held_ = true;
  }

  bool Held() const { return held_; }
  FrameView View() const { return FrameView{pixels_.data(), width_, height_, width_}; }

 private:
  const std::filesystem::path& path_;
  const std::int32_t width_;
  const std::int32_t height_;
  const std::uint32_t background_;
  std::vector<std::uint16_t> pixels_;  // RGB555LE: host order on the machines this runs on
  std::vector<std::uint8_t> rgb_;      // the picture as 8-bit RGB or RGBA
  std::unique_ptr<SwsContext, ScalerFreer> scaler_;
  bool held_ = false;
};

}  // namespace

bool IsVideoFile(const std::filesystem::path& path) {
  const auto input = OpenInput(path, /*quiet=*/true);
  if (!input || avformat_find_stream_info(input.get(), nullptr) < 0) return false;
  return av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
}

void ForEachVideoFrame(const std::filesystem::path& path, const VideoOptions& options,
                       ProgressSink* progress,
                       const std::function<void(const FrameView&)>& onFrame) {
  av_log_set_level(AV_LOG_QUIET);  // faults are reported once, as this tool's errors
  const auto input = OpenInput(path, /*quiet=*/false);
  if (const int found = avformat_find_stream_info(input.get(), nullptr); found < 0) {
    Fail(path, "cannot read the video's streams: " + ErrorText(found));
  }
  const AVCodec* codec = nullptr;
  const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (streamIndex < 0 || codec == nullptr) {
    Fail(path, "no video stream that FFmpeg can decode");
  }
  const AVStream* stream = input->streams[streamIndex];
  std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
  if (decoder) {
    decoder->thread_count = 0;  // the decoder's own threads, one a core
    decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    Fail(path, "cannot open the decoder for its video stream");
  }
  const std::int32_t width = options.Width > 0 ? options.Width : decoder->width;
  const std::int32_t height = options.Height > 0 ? options.Height : decoder->height;
  CheckFrameSize(width, height, path.string());

  const double timeBase = av_q2d(stream->time_base);
  const std::int64_t firstStamp = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const double end = options.Duration >= 0 ? options.Start + options.Duration : INFINITY;
  const double span = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE
                                          : 0;
  const AVRational rate = av_guess_frame_rate(input.get(), const_cast<AVStream*>(stream), nullptr);
  const double framePeriod = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0.04;

  Converter converter(path, width, height, options.Background);
  double heldTime = 0;   // the time of the picture the converter holds
  std::int64_t emitted = 0;
  std::int64_t decoded = 0;
  bool ended = false;
  // With a rate, output frame n shows at Start + n / Fps the picture decoded last at or before
  // that time; without one, every picture in the part is a frame.
  const auto emitUntil = [&](double until) {
    if (!converter.Held()) return;
    if (options.Fps <= 0) {
      onFrame(converter.View());
      ++emitted;
      return;
    }
    for (;;) {
      const double at = options.Start + static_cast<double>(emitted) / options.Fps;
      if (at >= until || at >= end) break;
      onFrame(converter.View());
      ++emitted;
    }
  };
  const auto take = [&](const AVFrame& frame) {
    ++decoded;
    const std::int64_t stamp =
        frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : firstStamp;
    const double time = static_cast<double>(stamp - firstStamp) * timeBase;
    if (time >= end) {
      ended = true;
      return;
    }
    if (options.Fps > 0) {
      emitUntil(time);  // the held picture covers the times before this one
    } else if (time < options.Start) {
      return;
    }
    converter.Convert(frame);
    heldTime = time;
    if (options.Fps <= 0) emitUntil(time);
    if (progress != nullptr && span > 0) {
      const double done = (time - options.Start) / (std::min(end, span) - options.Start);
      progress->SetPosition(static_cast<int>(std::clamp(done, 0.0, 1.0) * 100));
    }
  };

  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame) throw std::bad_alloc();
  const auto drain = [&] {
    for (;;) {
      const int received = avcodec_receive_frame(decoder.get(), frame.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      if (received < 0) Fail(path, "the video cannot be decoded: " + ErrorText(received));
      take(*frame);
      av_frame_unref(frame.get());
    }
  };
  while (!ended) {
    const int read = av_read_frame(input.get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) Fail(path, "the video is damaged or cut short: " + ErrorText(read));
    if (packet->stream_index == streamIndex) {
      const int sent = avcodec_send_packet(decoder.get(), packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        Fail(path, "the video cannot be decoded: " + ErrorText(sent));
      }
      drain();
    }
    av_packet_unref(packet.get());
  }
  if (!ended) {
    avcodec_send_packet(decoder.get(), nullptr);  // the pictures the decoder still holds
    drain();
    // A container that counts its frames tells a file cut at a frame's boundary.
    if (stream->nb_frames > 0 && decoded < stream->nb_frames) {
      Fail(path, "the video is cut short: " + std::to_string(decoded) + " of its " +
                     std::to_string(stream->nb_frames) + " frames are there");
    }
  }
  // The last picture lasts one frame period.
  if (options.Fps > 0) emitUntil(heldTime + framePeriod);
  if (emitted == 0) Fail(path, "the part of the video chosen holds no frames");
}

}  // namespace tarvomi
