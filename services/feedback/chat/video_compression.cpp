/*
 * Shrinks a video to an MP4 that fits a byte limit and makes a poster picture from it. Work starts
 * on the compressor's own queue: compress() calls run(), and both progress and the outcome are
 * posted to the main queue, where cancellation is checked once more. run() takes FFmpeg's entry
 * points from a shared table, asks the planner for bit rates and a size, then decodes, scales and
 * re-encodes packet by packet. It measures the finished file before accepting it. The planner is
 * plain arithmetic and touches no media, and the small structs near the top release FFmpeg objects
 * on each return path.
 */
#include "services/feedback/chat/video_compression.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/core/main_queue.h"
#include "platform/core/shared_library.h"
#include "services/feedback/chat/feedback_temp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

namespace {

// FFmpeg's libraries are opened the first time a video is compressed or its
// poster made, by the file names their headers give, and their entry points
// taken by name.
#define VXM_VIDEO_FUNCTIONS(X) \
  X(avformat, av_find_best_stream) \
  X(avformat, av_guess_frame_rate) \
  X(avformat, av_interleaved_write_frame) \
  X(avformat, av_read_frame) \
  X(avformat, av_seek_frame) \
  X(avformat, av_stream_get_side_data) \
  X(avformat, av_stream_new_side_data) \
  X(avformat, av_write_trailer) \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_close_input) \
  X(avformat, avformat_find_stream_info) \
  X(avformat, avformat_free_context) \
  X(avformat, avformat_new_stream) \
  X(avformat, avformat_open_input) \
  X(avformat, avformat_write_header) \
  X(avformat, avio_closep) \
  X(avformat, avio_open) \
  X(avcodec, av_packet_alloc) \
  X(avcodec, av_packet_free) \
  X(avcodec, av_packet_rescale_ts) \
  X(avcodec, av_packet_unref) \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_find_decoder) \
  X(avcodec, avcodec_find_encoder) \
  X(avcodec, avcodec_find_encoder_by_name) \
  X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_open2) \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame) \
  X(avcodec, avcodec_receive_packet) \
  X(avcodec, avcodec_send_frame) \
  X(avcodec, avcodec_send_packet) \
  X(avutil, av_audio_fifo_alloc) \
  X(avutil, av_audio_fifo_free) \
  X(avutil, av_audio_fifo_read) \
  X(avutil, av_audio_fifo_size) \
  X(avutil, av_audio_fifo_write) \
  X(avutil, av_channel_layout_copy) \
  X(avutil, av_channel_layout_default) \
  X(avutil, av_channel_layout_uninit) \
  X(avutil, av_dict_free) \
  X(avutil, av_dict_set) \
  X(avutil, av_display_rotation_get) \
  X(avutil, av_frame_alloc) \
  X(avutil, av_frame_free) \
  X(avutil, av_frame_get_buffer) \
  X(avutil, av_frame_make_writable) \
  X(avutil, av_frame_unref) \
  X(avutil, av_log_set_level) \
  X(avutil, av_opt_set) \
  X(swscale, sws_getCachedContext) \
  X(swscale, sws_getContext) \
  X(swscale, sws_freeContext) \
  X(swscale, sws_scale) \
  X(swresample, swr_alloc_set_opts2) \
  X(swresample, swr_convert) \
  X(swresample, swr_free) \
  X(swresample, swr_get_out_samples) \
  X(swresample, swr_init)

// Each pointer gets its type from the header's declaration, so a call through the table is checked
// like a direct one. The list above drives both this struct and the filling below; a new function
// needs one entry there, under the library that exports it.
struct VideoFunctions {
#define VXM_VIDEO_MEMBER(lib, name) decltype(::name)* name = nullptr;
  VXM_VIDEO_FUNCTIONS(VXM_VIDEO_MEMBER)
#undef VXM_VIDEO_MEMBER
};

// Guards the override and the map of filled tables. videoLibraryFile reads the override without
// locking, so its caller must already hold this.
std::mutex videoLibraryMutex;
std::string videoLibraryOverride;  // tests: every library from this file

std::string videoLibraryFile(const char* lib) {
  if (!videoLibraryOverride.empty()) return videoLibraryOverride;
  const std::string name = lib;
  // The major version belongs in the name because the code reads and writes fields of FFmpeg's
  // structs directly, and their layout may differ between major versions.
  if (name == "avformat") return "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
  if (name == "avcodec") return "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
  if (name == "avutil") return "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  if (name == "swscale") return "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
  return "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
}

// The libraries' entry points, filled once for each set of file names; null
// with the loader's message when one of them cannot be opened or lacks one.
const VideoFunctions* videoFunctions(std::string& error) {
  std::lock_guard lock(videoLibraryMutex);
  static std::map<std::string, std::unique_ptr<VideoFunctions>> filled;  // never emptied: callers keep pointers
  // Tables are keyed by the override, so a test's library gets its own table and leaves the others
  // alone. A failed fill is not stored: the partial table is dropped and the next call tries
  // again.
  if (const auto it = filled.find(videoLibraryOverride); it != filled.end()) return it->second.get();
  auto ff = std::make_unique<VideoFunctions>();
#define VXM_VIDEO_TAKE(lib, name)                                                                \
  {                                                                                              \
    const auto* library = platform::SharedLibrary::open(videoLibraryFile(#lib), &error);         \
    if (!library || !(ff->name = library->function<decltype(::name)>(#name, &error))) return nullptr; \
  }
  VXM_VIDEO_FUNCTIONS(VXM_VIDEO_TAKE)
#undef VXM_VIDEO_TAKE
  // The libraries' chatter (the encoder's statistics) stays out of the log.
  ff->av_log_set_level(AV_LOG_ERROR);
  return filled.emplace(videoLibraryOverride, std::move(ff)).first->second.get();
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int64_t videoRoundHalfAway(double v) { return static_cast<int64_t>(std::llround(v)); }

struct VideoInput {
  const VideoFunctions& ff;
  AVFormatContext* fmt = nullptr;
  ~VideoInput() {
    if (fmt) ff.avformat_close_input(&fmt);
  }
};
struct VideoCodec {
  const VideoFunctions& ff;
  AVCodecContext* ctx = nullptr;
  ~VideoCodec() { ff.avcodec_free_context(&ctx); }
};
// The I/O handle lives inside the context, so it is closed before the context is freed. run()
// clears `opened` when it has closed the file itself.
struct VideoOutputFile {
  const VideoFunctions& ff;
  AVFormatContext* fmt = nullptr;
  bool opened = false;
  ~VideoOutputFile() {
    if (!fmt) return;
    if (opened) ff.avio_closep(&fmt->pb);
    ff.avformat_free_context(fmt);
  }
};
struct VideoFrame {
  // Must stay declared before the frame, whose initializer already calls through it.
  const VideoFunctions& ff;
  AVFrame* f = ff.av_frame_alloc();
  ~VideoFrame() { ff.av_frame_free(&f); }
};
struct VideoPacket {
  const VideoFunctions& ff;
  AVPacket* p = ff.av_packet_alloc();
  ~VideoPacket() { ff.av_packet_free(&p); }
};

// The rotation of a stream's display matrix in degrees (0 without one).
double videoStreamRotation(const VideoFunctions& ff, const AVStream* stream) {
  size_t size = 0;
  const uint8_t* side = ff.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // A display matrix is nine 32-bit integers, 36 bytes; anything shorter counts as no rotation.
  if (!side || size < 9 * sizeof(int32_t)) return 0;
  const double angle = ff.av_display_rotation_get(reinterpret_cast<const int32_t*>(side));
  // The angle is NaN for a matrix that cannot be inverted, and that would spread into every size
  // computed from it.
  return std::isfinite(angle) ? angle : 0;
}

// The natural size turned by the rotation, each side absolute and rounded.
std::pair<int64_t, int64_t> videoDisplayedSize(int64_t w, int64_t h, double degrees) {
  const double r = degrees * M_PI / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  // A 1920x1080 picture turned by 90 degrees gives |1920*0 - 1080*1| = 1080 by |1920*1 + 1080*0| =
  // 1920. The cosine of 90 degrees is not exactly zero in floating point, hence the rounding.
  const double dw = std::fabs(w * c - h * s);
  const double dh = std::fabs(w * s + h * c);
  return {videoRoundHalfAway(dw), videoRoundHalfAway(dh)};
}

// The track's own length comes first, counted in its time base; the container's, in microseconds,
// is the fallback. Zero means unknown, and the planner refuses that.
double videoDurationSeconds(const AVFormatContext* fmt, const AVStream* stream) {
  if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  if (fmt->duration > 0 && fmt->duration != AV_NOPTS_VALUE)
    return static_cast<double>(fmt->duration) / AV_TIME_BASE;
  return 0;
}

VXMVideoCompressor::Result videoFail(const char* text) { return std::string(text); }

// Errors are swallowed, and a path that does not exist is not one, so this may be called whether
// or not the file was ever created.
void videoRemove(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

void setVideoLibraryForTests(std::string fileName) {
  std::lock_guard lock(videoLibraryMutex);
  videoLibraryOverride = std::move(fileName);
}

// The comparison is exact, so the caller has to lower the case first.
bool isVideoFileExtension(std::string_view lowerExtension) {
  return std::find(videoFileExtensions.begin(), videoFileExtensions.end(), lowerExtension) !=
         videoFileExtensions.end();
}

// Rows run from best to worst, because plan() takes the first one that fits. With sound there are
// seven: the top rung with 48 kbit/s audio, all five rungs with 24 kbit/s, and the lowest rung
// silent as a last resort.
std::vector<VXMVideoPlanner::Row> VXMVideoPlanner::ladder(bool hasAudio) {
  const std::vector<Rung> rungs = {{1280, 2500000, 900000},
                                   {960, 1600000, 600000},
                                   {854, 1200000, 450000},
                                   {640, 800000, 300000},
                                   {480, 500000, 200000}};
  std::vector<Row> rows;
  if (!hasAudio) {
    for (const auto& rung : rungs) rows.push_back({rung, 0});
    return rows;
  }
  rows.push_back({rungs[0], 48000});
  for (const auto& rung : rungs) rows.push_back({rung, 24000});
  rows.push_back({rungs.back(), 0});
  return rows;
}

// Scales the longer side down to longSide and keeps the proportions; a longSide of zero or less,
// or one not below the present size, leaves the scale alone, so nothing is enlarged. For 1920x1080
// and 854, the height is 480.375, rounded to 480.
std::pair<int64_t, int64_t> VXMVideoPlanner::fitSize(int64_t w, int64_t h, int64_t longSide) {
  const int64_t m = std::max(w, h);
  auto even = [](int64_t v) {
    // The 4:2:0 pixel format halves the chroma planes in both directions, so both sides are made
    // even, and neither goes below 16.
    v -= v % 2;
    return v <= 16 ? int64_t(16) : v;
  };
  if (longSide > 0 && longSide < m) {
    const double s = static_cast<double>(longSide) / static_cast<double>(m);
    return {even(videoRoundHalfAway(s * static_cast<double>(w))), even(videoRoundHalfAway(s * static_cast<double>(h)))};
  }
  return {even(w), even(h)};
}

std::string VXMVideoPlanner::tooLongText(int64_t maxBytes) {
  // Whole megabytes, rounded down: a limit of 20971520 bytes reads as 20 MB.
  return "This video is too long to send (max " + std::to_string(maxBytes / 1048576) + " MB after compression)";
}

std::variant<VXMVideoPlan, std::string> VXMVideoPlanner::plan(double duration, int64_t dw, int64_t dh,
                                                               bool hasAudio, int64_t maxBytes) {
  // Written as a negated comparison so that a NaN duration is refused too. An unknown duration
  // arrives as 0 and also ends here.
  if (!(duration > 0) || !std::isfinite(duration) || dw < 1 || dh < 1 || maxBytes < 1)
    return std::string("could not be read as a video");
  // The bits per second the limit allows, with a tenth held back for container overhead and an
  // encoder that overshoots. For 20971520 bytes and 300 seconds this is about 503316.
  const double budget = static_cast<double>(maxBytes) * 8.0 * 0.9 / duration;
  for (const Row& row : ladder(hasAudio)) {
    const double available = budget - static_cast<double>(row.audioBitsPerSecond);
    // Continuing that example, 479316 remains after 24000 for sound: below the floors of 900000
    // and 600000, above the 450000 of the 854 rung, so that row is chosen. Past roughly 755
    // seconds even the silent last row fails.
    if (available < static_cast<double>(row.rung.floorBitsPerSecond)) continue;
    VXMVideoPlan plan;
    // Capped at the rung's target, so a short clip does not use up the whole limit merely because
    // it could.
    plan.videoBitsPerSecond =
        static_cast<int64_t>(std::min(available, static_cast<double>(row.rung.targetBitsPerSecond)));
    plan.audioBitsPerSecond = row.audioBitsPerSecond;
    // The inner minimum keeps a small video at its own size; fitSize then only makes its sides
    // even.
    const auto [w, h] = fitSize(dw, dh, std::min(std::max(dw, dh), row.rung.longSide));
    plan.width = w;
    plan.height = h;
    plan.estimatedBytes =
        static_cast<int64_t>(duration * static_cast<double>(plan.videoBitsPerSecond + plan.audioBitsPerSecond) / 8.0);
    return plan;
  }
  return tooLongText(maxBytes);
}

// The plan is in displayed orientation, but frames are encoded as stored and turned on playback,
// so the same scale is applied to the natural sides. A 1920x1080 recording shown as 1080x1920 and
// planned at 720x1280 has a scale of 2/3 and is encoded at 1280x720. The displayed sides must be
// at least 1, which plan() has checked by then.
std::pair<int64_t, int64_t> VXMVideoPlanner::encoderSize(const VXMVideoPlan& plan, int64_t nw, int64_t nh,
                                                         int64_t dw, int64_t dh) {
  const double s = static_cast<double>(std::max(plan.width, plan.height)) / static_cast<double>(std::max(dw, dh));
  auto side = [s](int64_t natural) {
    int64_t v = videoRoundHalfAway(static_cast<double>(natural) * s);
    if (v < 16) v = 16;
    if (v > 16 && v % 2 != 0) --v;
    return v;
  };
  return {side(nw), side(nh)};
}

VXMVideoCompressor::VXMVideoCompressor() = default;
VXMVideoCompressor::~VXMVideoCompressor() = default;

void VXMVideoCompressor::start(const std::shared_ptr<VXMVideoCompressor>& compressor, std::filesystem::path source,
                               int64_t maxBytes, Progress progress, Completion completion) {
  // The queued work holds only a weak reference. If the last owner lets go before it begins,
  // nothing is compressed and neither callback is called; once begun, the lock below keeps the
  // compressor alive to the end.
  std::weak_ptr<VXMVideoCompressor> weak = compressor;
  compressor->work_.async([weak, source = std::move(source), maxBytes, progress = std::move(progress),
                           completion = std::move(completion)]() mutable {
    if (auto self = weak.lock()) self->compress(source, maxBytes, std::move(progress), std::move(completion));
  });
}

// Only raises a flag and returns at once, possibly while run() is still busy. run() polls the flag
// between packets and decoded video frames, and compress() looks again before handing over the
// result.
void VXMVideoCompressor::cancel() {
  std::lock_guard lock(lock_);
  cancelled_ = true;
}

bool VXMVideoCompressor::cancelled() const {
  std::lock_guard lock(lock_);
  return cancelled_;
}

void VXMVideoCompressor::compress(const std::filesystem::path& source, int64_t maxBytes, Progress progress,
                                  Completion completion) {
  auto weak = weak_from_this();
  Progress posting = [weak, progress](double fraction) {
    platform::MainQueue::shared().post([weak, progress, fraction] {
      // Checked when the block runs on the main queue, so progress posted before a cancellation is
      // not shown after it. A compressor that is already gone does not hold progress back.
      auto self = weak.lock();
      if (progress && (!self || !self->cancelled())) progress(fraction);
    });
  };
  Result result = run(source, maxBytes, posting);
  // A cancelled job ends silently: completion is not called, even if the file was finished in the
  // meantime, and that file is deleted because nobody will receive its path.
  if (cancelled()) {
    if (auto* out = std::get_if<Output>(&result)) videoRemove(out->url);
    return;
  }
  platform::MainQueue::shared().post([weak, completion, result = std::move(result)]() mutable {
    auto self = weak.lock();
    // The cancellation may have come after the check above but before this block got its turn on
    // the main queue, so the question is asked again here.
    if (self && self->cancelled()) {
      if (auto* out = std::get_if<Output>(&result)) videoRemove(out->url);
      return;
    }
    if (completion) completion(std::move(result));
  });
}

// Does the whole transcode on the calling thread and returns either the output or a text saying
// why there is none. The FFmpeg objects are owned by locals, so an early return releases them in
// reverse order of declaration.
VXMVideoCompressor::Result VXMVideoCompressor::run(const std::filesystem::path& source, int64_t maxBytes,
                                                   const Progress& progress) {
  std::string unavailable;
  const VideoFunctions* table = videoFunctions(unavailable);
  if (!table) return "could not be compressed: the video libraries are not available (" + unavailable + ")";
  const VideoFunctions& ff = *table;
  VideoInput in{ff};
  if (ff.avformat_open_input(&in.fmt, source.c_str(), nullptr, nullptr) < 0)
    return videoFail("could not be read as a video");
  if (ff.avformat_find_stream_info(in.fmt, nullptr) < 0) return videoFail("could not be read as a video");
  const int vindex = ff.av_find_best_stream(in.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vindex < 0) return videoFail("has no video track we can read");
  AVStream* vstream = in.fmt->streams[vindex];
  const int aindex = ff.av_find_best_stream(in.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVStream* astream = aindex >= 0 ? in.fmt->streams[aindex] : nullptr;

  const double duration = videoDurationSeconds(in.fmt, vstream);
  const int64_t nw = vstream->codecpar->width, nh = vstream->codecpar->height;
  const double rotation = videoStreamRotation(ff, vstream);
  // Planning uses the displayed size, so an upright phone recording is judged by what the viewer
  // sees; encoderSize below translates back to stored orientation.
  const auto [dw, dh] = videoDisplayedSize(nw, nh, rotation);
  auto planned = VXMVideoPlanner::plan(duration, dw, dh, astream != nullptr, maxBytes);
  if (auto* text = std::get_if<std::string>(&planned)) return *text;
  const VXMVideoPlan plan = std::get<VXMVideoPlan>(planned);
  const auto [ew, eh] = VXMVideoPlanner::encoderSize(plan, nw, nh, dw, dh);

  const auto folder = feedbackTempFolder();
  if (!folder) return videoFail("could not be opened for compression");
  const std::filesystem::path outPath = *folder / ("qro-feedback-" + feedbackUUID() + ".mp4");

  // Decoders.
  VideoCodec vdec{ff};
  const AVCodec* vdecCodec = ff.avcodec_find_decoder(vstream->codecpar->codec_id);
  if (!vdecCodec || !(vdec.ctx = ff.avcodec_alloc_context3(vdecCodec)) ||
      ff.avcodec_parameters_to_context(vdec.ctx, vstream->codecpar) < 0 || ff.avcodec_open2(vdec.ctx, vdecCodec, nullptr) < 0)
    return videoFail("could not be decoded for compression");

  // Output and the video encoder.
  VideoOutputFile out{ff};
  if (ff.avformat_alloc_output_context2(&out.fmt, nullptr, "mp4", outPath.c_str()) < 0 || !out.fmt)
    return videoFail("could not be opened for compression");
  VideoCodec venc{ff};
  // Asked for by name, since the "profile" option set below is a private option of this encoder.
  // An FFmpeg built without it ends the job here.
  const AVCodec* x264 = ff.avcodec_find_encoder_by_name("libx264");
  if (!x264 || !(venc.ctx = ff.avcodec_alloc_context3(x264))) return videoFail("could not be re-encoded on this computer");
  venc.ctx->width = static_cast<int>(ew);
  venc.ctx->height = static_cast<int>(eh);
  venc.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  // Sharing the input's time base lets encodeVideoFrame pass timestamps on with only an offset and
  // no rescaling.
  venc.ctx->time_base = vstream->time_base;
  const AVRational rate = ff.av_guess_frame_rate(in.fmt, vstream, nullptr);
  // A guess with a zero numerator means the rate is unknown; the field is then left at its
  // default.
  if (rate.num > 0) venc.ctx->framerate = rate;
  venc.ctx->bit_rate = plan.videoBitsPerSecond;
  // At most 120 frames between key frames, which is 4 seconds at 30 frames per second.
  venc.ctx->gop_size = 120;
  venc.ctx->sample_aspect_ratio = AVRational{1, 1};
  // MP4 keeps the codec's parameter sets in the file header instead of in the stream. The encoder
  // has to know before it is opened, because the stream parameters copied below include them.
  if (out.fmt->oformat->flags & AVFMT_GLOBALHEADER) venc.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ff.av_opt_set(venc.ctx->priv_data, "profile", "high", 0);
  if (ff.avcodec_open2(venc.ctx, x264, nullptr) < 0) return videoFail("could not be re-encoded on this computer");
  AVStream* vout = ff.avformat_new_stream(out.fmt, nullptr);
  if (!vout || ff.avcodec_parameters_from_context(vout->codecpar, venc.ctx) < 0)
    return videoFail("could not be re-encoded on this computer");
  vout->time_base = venc.ctx->time_base;
  // The pixels are not turned, so the display matrix is carried over for the player to do it. This
  // has to happen before the header is written.
  if (rotation != 0) {
    size_t size = 0;
    const uint8_t* side = ff.av_stream_get_side_data(vstream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (side) {
      uint8_t* copy = ff.av_stream_new_side_data(vout, AV_PKT_DATA_DISPLAYMATRIX, size);
      if (copy) std::copy(side, side + size, copy);
    }
  }

  // Audio: decoded, mixed down to mono at 44.1 kHz and encoded as AAC. A
  // track that cannot be set up is left out (the video goes without sound).
  VideoCodec adec{ff}, aenc{ff};
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVStream* aout = nullptr;
  if (plan.audioBitsPerSecond > 0 && astream) {
    const AVCodec* adecCodec = ff.avcodec_find_decoder(astream->codecpar->codec_id);
    const AVCodec* aac = ff.avcodec_find_encoder(AV_CODEC_ID_AAC);
    // The chain stops at the first step that fails, and the two codec holders free whatever had
    // been allocated by then.
    bool ok = adecCodec && aac && (adec.ctx = ff.avcodec_alloc_context3(adecCodec)) &&
              ff.avcodec_parameters_to_context(adec.ctx, astream->codecpar) >= 0 &&
              ff.avcodec_open2(adec.ctx, adecCodec, nullptr) >= 0 && (aenc.ctx = ff.avcodec_alloc_context3(aac));
    if (ok) {
      aenc.ctx->sample_rate = 44100;
      aenc.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
      ff.av_channel_layout_default(&aenc.ctx->ch_layout, 1);
      aenc.ctx->bit_rate = plan.audioBitsPerSecond;
      aenc.ctx->time_base = AVRational{1, 44100};
      if (out.fmt->oformat->flags & AVFMT_GLOBALHEADER) aenc.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      ok = ff.avcodec_open2(aenc.ctx, aac, nullptr) >= 0;
    }
    if (ok) {
      AVChannelLayout inLayout{};
      // When the decoder does not report a channel count, stereo is assumed so that the resampler
      // has an input layout to mix down from.
      if (adec.ctx->ch_layout.nb_channels > 0)
        ff.av_channel_layout_copy(&inLayout, &adec.ctx->ch_layout);
      else
        ff.av_channel_layout_default(&inLayout, 2);
      ok = ff.swr_alloc_set_opts2(&swr, &aenc.ctx->ch_layout, AV_SAMPLE_FMT_FLTP, 44100, &inLayout,
                               adec.ctx->sample_fmt, adec.ctx->sample_rate, 0, nullptr) >= 0 &&
           ff.swr_init(swr) >= 0;
      ff.av_channel_layout_uninit(&inLayout);
    }
    // Decoded frames and the encoder's frames differ in length, so samples are collected here and
    // taken out in the encoder's size. The buffer grows when more than 4096 samples are written.
    if (ok) fifo = ff.av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, 4096);
    if (ok && fifo) {
      aout = ff.avformat_new_stream(out.fmt, nullptr);
      ok = aout && ff.avcodec_parameters_from_context(aout->codecpar, aenc.ctx) >= 0;
      if (aout) aout->time_base = aenc.ctx->time_base;
    }
    if (!ok || !fifo || !aout) {
      // Without sound; a half-made stream would break the file, so start over
      // without it only when none was added.
      if (aout) return videoFail("could not be re-encoded on this computer");
      ff.swr_free(&swr);
      if (fifo) ff.av_audio_fifo_free(fifo);
      fifo = nullptr;
    }
  }
  // Holds the addresses of the two variables, not their values, and copes with null, so it also
  // suits a video that goes without sound.
  struct AudioCleanup {
    const VideoFunctions& ff;
    SwrContext** swr;
    AVAudioFifo** fifo;
    ~AudioCleanup() {
      ff.swr_free(swr);
      if (*fifo) ff.av_audio_fifo_free(*fifo);
    }
  } audioCleanup{ff, &swr, &fifo};

  if (ff.avio_open(&out.fmt->pb, outPath.c_str(), AVIO_FLAG_WRITE) < 0) return videoFail("could not be compressed");
  // The file exists from here on, so every failing return below deletes it first.
  out.opened = true;
  AVDictionary* muxOptions = nullptr;
  // The index is moved to the front of the file when the trailer is written, so a player can begin
  // before it has the whole file.
  ff.av_dict_set(&muxOptions, "movflags", "+faststart", 0);
  const int header = ff.avformat_write_header(out.fmt, &muxOptions);
  // Writing the header leaves unused options in the dictionary, so it is freed whether or not the
  // header succeeded.
  ff.av_dict_free(&muxOptions);
  if (header < 0) {
    videoRemove(outPath);
    return videoFail("could not be compressed");
  }

  SwsContext* sws = nullptr;
  struct SwsCleanup {
    const VideoFunctions& ff;
    // Points at the variable because sws_getCachedContext may replace the context during the run;
    // the one to free is whichever is there at the end.
    SwsContext** s;
    ~SwsCleanup() { ff.sws_freeContext(*s); }
  } swsCleanup{ff, &sws};
  // One frame is reused for all scaled pictures; encodeVideoFrame makes it writable again before
  // each use.
  VideoFrame scaled{ff};
  scaled.f->format = AV_PIX_FMT_YUV420P;
  scaled.f->width = static_cast<int>(ew);
  scaled.f->height = static_cast<int>(eh);
  if (ff.av_frame_get_buffer(scaled.f, 0) < 0) {
    videoRemove(outPath);
    return videoFail("could not be compressed");
  }

  // The timeline starts at the first sample, whichever track it is on.
  bool started = false;
  double startSeconds = 0;
  // Below zero so that the very first frame, at fraction 0, is already reported.
  double lastReported = -1.0;
  int64_t audioSamples = 0;
  bool audioStarted = false;
  bool writeFailed = false;

  VideoPacket encoded{ff};
  // Takes every packet the encoder has ready, stopping when it wants more input or is finished.
  // Writing hands the packet's data to the muxer and leaves it blank, so no unref is needed before
  // the next round. A write error only sets the flag, which ends the reading loop.
  auto drainEncoder = [&](AVCodecContext* enc, AVStream* stream) {
    while (ff.avcodec_receive_packet(enc, encoded.p) == 0) {
      // Writing the header may have changed the stream's time base from the one requested, so
      // timestamps are converted here and not assumed equal.
      ff.av_packet_rescale_ts(encoded.p, enc->time_base, stream->time_base);
      encoded.p->stream_index = stream->index;
      if (ff.av_interleaved_write_frame(out.fmt, encoded.p) < 0) writeFailed = true;
    }
  };
  auto markStart = [&](double seconds) {
    if (!started) {
      started = true;
      startSeconds = seconds;
    }
  };

  VideoFrame decoded{ff};
  auto encodeVideoFrame = [&](AVFrame* frame) {
    int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) pts = 0;
    const double seconds = static_cast<double>(pts) * av_q2d(vstream->time_base);
    markStart(seconds);
    // The context is kept while size and pixel format stay the same and rebuilt when a stream
    // changes them midway.
    sws = ff.sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               static_cast<int>(ew), static_cast<int>(eh), AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                               nullptr, nullptr, nullptr);
    // The encoder may still hold the previous picture's buffer for reordering; this gives the
    // frame a fresh buffer in that case, so scaling does not overwrite a picture not yet encoded.
    if (!sws || ff.av_frame_make_writable(scaled.f) < 0) {
      writeFailed = true;
      return;
    }
    ff.sws_scale(sws, frame->data, frame->linesize, 0, frame->height, scaled.f->data, scaled.f->linesize);
    // Moves the timeline to start at zero. With a time base of 1/90000 and a start at 2 seconds,
    // 180000 is subtracted from each timestamp.
    scaled.f->pts = pts - static_cast<int64_t>(std::llround(startSeconds / av_q2d(vstream->time_base)));
    if (ff.avcodec_send_frame(venc.ctx, scaled.f) >= 0) drainEncoder(venc.ctx, vout);
    if (duration > 0) {
      double fraction = seconds / duration;
      if (std::isnan(fraction)) fraction = 0;
      fraction = std::clamp(fraction, 0.0, 1.0);
      // Reports in steps of at least 2 percent, so a long video does not flood the main queue with
      // one block per frame. The final 1.0 is sent separately at the end of run().
      if (fraction - lastReported >= 0.02) {
        lastReported = fraction;
        progress(fraction);
      }
    }
  };
  // Encodes the collected samples in whole encoder frames. With 2500 samples and a frame size of
  // 1024, two frames go out and 452 samples wait for more; only a flush sends a short one, which
  // the encoder accepts solely as its last.
  auto pushAudio = [&](bool flush) {
    const int frameSize = aenc.ctx->frame_size > 0 ? aenc.ctx->frame_size : 1024;
    while (ff.av_audio_fifo_size(fifo) >= frameSize || (flush && ff.av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(frameSize, ff.av_audio_fifo_size(fifo));
      // A new frame each round, because the encoder may keep a reference to the one it was given.
      VideoFrame chunk{ff};
      chunk.f->nb_samples = n;
      chunk.f->format = AV_SAMPLE_FMT_FLTP;
      chunk.f->sample_rate = 44100;
      ff.av_channel_layout_copy(&chunk.f->ch_layout, &aenc.ctx->ch_layout);
      if (ff.av_frame_get_buffer(chunk.f, 0) < 0) return;
      ff.av_audio_fifo_read(fifo, reinterpret_cast<void**>(chunk.f->data), n);
      // The encoder's time base is 1/44100, so the running sample count is itself the timestamp.
      chunk.f->pts = audioSamples;
      audioSamples += n;
      if (ff.avcodec_send_frame(aenc.ctx, chunk.f) >= 0) drainEncoder(aenc.ctx, aout);
    }
  };
  auto takeAudioFrame = [&](AVFrame* frame) {
    if (!audioStarted) {
      audioStarted = true;
      int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
      const double seconds = static_cast<double>(pts) * av_q2d(astream->time_base);
      markStart(seconds);
      // Keeps sound and picture aligned when the tracks begin at different times: if video starts
      // at 1.0 s and audio at 1.5 s, audio timestamps begin at 22050. Audio earlier than the start
      // is placed at 0.
      audioSamples = std::max<int64_t>(0, std::llround((seconds - startSeconds) * 44100.0));
    }
    // An upper bound that includes samples still held in the resampler; the converter then returns
    // how many it really wrote.
    const int capacity = ff.swr_get_out_samples(swr, frame->nb_samples);
    if (capacity <= 0) return;
    std::vector<float> buffer(static_cast<size_t>(capacity));
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    const int got = ff.swr_convert(swr, planes, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got > 0) ff.av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got);
    pushAudio(false);
  };

  VideoPacket packet{ff};
  bool readFailed = false;
  while (!cancelled() && !writeFailed) {
    const int read = ff.av_read_frame(in.fmt, packet.p);
    // Only a true end of file counts as success; any other read error rejects the file, so a
    // truncated video is not sent as if complete.
    if (read == AVERROR_EOF) break;
    if (read < 0) {
      readFailed = true;
      break;
    }
    if (packet.p->stream_index == vindex) {
      // A packet the decoder refuses is skipped, so one damaged packet does not fail the whole
      // job.
      if (ff.avcodec_send_packet(vdec.ctx, packet.p) >= 0)
        while (!cancelled() && ff.avcodec_receive_frame(vdec.ctx, decoded.f) == 0) {
          encodeVideoFrame(decoded.f);
          ff.av_frame_unref(decoded.f);
        }
    } else if (aout && packet.p->stream_index == aindex) {
      if (ff.avcodec_send_packet(adec.ctx, packet.p) >= 0)
        while (ff.avcodec_receive_frame(adec.ctx, decoded.f) == 0) {
          takeAudioFrame(decoded.f);
          ff.av_frame_unref(decoded.f);
        }
    }
    ff.av_packet_unref(packet.p);
  }
  // Tested before the read error, so a cancelled job is reported as such. The text goes no further
  // than compress(), which sees the flag and drops the result.
  if (cancelled()) {
    videoRemove(outPath);
    return videoFail("cancelled");
  }
  if (readFailed) {
    videoRemove(outPath);
    return videoFail("could not be read to the end");
  }
  // Flush the decoders and encoders.
  ff.avcodec_send_packet(vdec.ctx, nullptr);
  while (ff.avcodec_receive_frame(vdec.ctx, decoded.f) == 0) {
    encodeVideoFrame(decoded.f);
    ff.av_frame_unref(decoded.f);
  }
  ff.avcodec_send_frame(venc.ctx, nullptr);
  drainEncoder(venc.ctx, vout);
  if (aout) {
    // Sound is emptied in the order it flows: decoder, then the collected samples with their short
    // remainder, then the encoder.
    ff.avcodec_send_packet(adec.ctx, nullptr);
    while (ff.avcodec_receive_frame(adec.ctx, decoded.f) == 0) {
      takeAudioFrame(decoded.f);
      ff.av_frame_unref(decoded.f);
    }
    pushAudio(true);
    ff.avcodec_send_frame(aenc.ctx, nullptr);
    drainEncoder(aenc.ctx, aout);
  }
  if (cancelled()) {
    videoRemove(outPath);
    return videoFail("cancelled");
  }
  // The flag is tested again because flushing also writes packets. The trailer holds the MP4
  // index, and without it the file cannot be played.
  if (writeFailed || ff.av_write_trailer(out.fmt) < 0) {
    videoRemove(outPath);
    return videoFail("could not be written as an MP4");
  }
  // Closing writes out buffered data, so the size read next is the real one. Clearing the flag
  // keeps the destructor from closing again.
  ff.avio_closep(&out.fmt->pb);
  out.opened = false;

  std::error_code ec;
  const auto size = std::filesystem::file_size(outPath, ec);
  if (ec || size == 0) {
    videoRemove(outPath);
    return videoFail("came out empty");
  }
  // The planned bit rate is an average the encoder may exceed, so the limit is enforced on the
  // actual file.
  if (static_cast<int64_t>(size) > maxBytes) {
    videoRemove(outPath);
    return VXMVideoPlanner::tooLongText(maxBytes);
  }
  progress(1.0);
  Output output;
  output.url = outPath;
  output.bytes = static_cast<int64_t>(size);
  output.durationSeconds = duration;
  output.plan = plan;
  // Made from the compressed file. An empty picture here does not turn the success into a failure.
  output.thumbnail = videoPoster(outPath);
  return output;
}

// Decodes one frame about a tenth of the way in, turns it upright and fits it into 480x480.
// Whatever goes wrong, the caller gets a null image and no reason.
QImage videoPoster(const std::filesystem::path& video) {
  std::string unavailable;
  const VideoFunctions* table = videoFunctions(unavailable);
  if (!table) return {};
  const VideoFunctions& ff = *table;
  VideoInput in{ff};
  if (ff.avformat_open_input(&in.fmt, video.c_str(), nullptr, nullptr) < 0) return {};
  if (ff.avformat_find_stream_info(in.fmt, nullptr) < 0) return {};
  const int vindex = ff.av_find_best_stream(in.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vindex < 0) return {};
  AVStream* stream = in.fmt->streams[vindex];
  VideoCodec dec{ff};
  const AVCodec* codec = ff.avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec || !(dec.ctx = ff.avcodec_alloc_context3(codec)) ||
      ff.avcodec_parameters_to_context(dec.ctx, stream->codecpar) < 0 || ff.avcodec_open2(dec.ctx, codec, nullptr) < 0)
    return {};
  const double duration = videoDurationSeconds(in.fmt, stream);
  const double at = std::max(duration * 0.1, 0.0);
  // From seconds to the stream's ticks: a 60-second video aims at 6 seconds, which is 92160 with a
  // time base of 1/15360.
  const int64_t target = static_cast<int64_t>(at / av_q2d(stream->time_base));
  // Lands on a key frame at or before the target, because decoding can only begin there; the loop
  // below then decodes forward. The result is ignored, since a failed seek just means more frames
  // to read.
  ff.av_seek_frame(in.fmt, vindex, target, AVSEEK_FLAG_BACKWARD);
  VideoPacket packet{ff};
  VideoFrame frame{ff};
  QImage image;
  bool haveAny = false;
  auto convert = [&](AVFrame* f) {
    SwsContext* sws = ff.sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                     f->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return;
    // This format stores bytes in the order red, green, blue, alpha, matching the scaler's output,
    // so it can write straight into the image.
    QImage rgba(f->width, f->height, QImage::Format_RGBA8888);
    uint8_t* dst[1] = {rgba.bits()};
    int stride[1] = {static_cast<int>(rgba.bytesPerLine())};
    ff.sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
    ff.sws_freeContext(sws);
    image = rgba;
    haveAny = true;
  };
  bool done = false;
  while (!done && ff.av_read_frame(in.fmt, packet.p) >= 0) {
    if (packet.p->stream_index == vindex && ff.avcodec_send_packet(dec.ctx, packet.p) >= 0) {
      while (ff.avcodec_receive_frame(dec.ctx, frame.f) == 0) {
        const int64_t pts = frame.f->best_effort_timestamp;
        // The first frame is converted as a fallback, the ones before the target are decoded but
        // not converted, and the first at or past it replaces the fallback. A frame without a
        // timestamp cannot be compared and is accepted at once.
        if (!haveAny || pts == AV_NOPTS_VALUE || pts >= target) convert(frame.f);
        if (pts == AV_NOPTS_VALUE || pts >= target) done = true;
        ff.av_frame_unref(frame.f);
        if (done) break;
      }
    }
    ff.av_packet_unref(packet.p);
  }
  // The file ended before the target was reached, so the frames still inside the decoder are
  // drained; each replaces the image, and the last one stays.
  if (!done) {
    ff.avcodec_send_packet(dec.ctx, nullptr);
    while (ff.avcodec_receive_frame(dec.ctx, frame.f) == 0) {
      convert(frame.f);
      ff.av_frame_unref(frame.f);
    }
  }
  if (image.isNull()) return {};
  const double rotation = videoStreamRotation(ff, stream);
  // The display matrix turns counter-clockwise; QTransform turns clockwise.
  if (rotation != 0) image = image.transformed(QTransform().rotate(-rotation));
  // Only shrinks: 1920x1080 becomes 480x270, while a smaller picture keeps its size.
  if (image.width() > 480 || image.height() > 480)
    image = image.scaled(480, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

std::string durationText(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return "0:00";
  // Rounded before the parts are split, so 59.6 seconds reads "1:00" and not "0:60", and 3599.5
  // already takes the form with hours, "1:00:00".
  const long long total = std::llround(seconds);
  char buffer[48];
  if (total < 3600)
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
  else
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
  return buffer;
}

std::string compressedVideoName(const std::filesystem::path& source) {
  // Only the last extension is replaced: "clip.mov" gives "clip.mp4". A path ending in a slash has
  // no file name, and the result is then "recording.mp4".
  std::string stem = source.filename().stem().string();
  if (stem.empty()) stem = "recording";
  return stem + ".mp4";
}
