/*
 * Measures an export off the main thread and hands the outcome back on the main queue. A request
 * takes a new token, waits on the serial queue, assembles the new file, renders one page from the
 * private model and from the new bytes, and compares the two. The token, under its lock, tells
 * both threads whether a request is still current; the model and the cached open failure belong to
 * the queue's tasks. The free functions parse save reports and compare PNG renders, and hold no
 * state.
 */
#include "pdfui/compression/export_job.h"

#include <cctype>
#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "models/pdf/pdf_model.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"

namespace vxm::pdfui {

namespace {

// The run of characters at `from` that `keep` accepts.
std::string_view export_job_run(std::string_view text, size_t from, bool (*keep)(char)) {
  // The offset must not lie past the end of the text, or substr throws; the callers pass the end
  // of a match, which at most equals the size and then gives an empty run.
  size_t end = from;
  while (end < text.size() && keep(text[end])) ++end;
  return text.substr(from, end - from);
}

bool export_job_digit(char c) { return c >= '0' && c <= '9'; }
bool export_job_byte_range_char(char c) { return export_job_digit(c) || c == '>' || c == '-'; }

// A decimal integer with an optional sign, the whole text; none otherwise.
std::optional<int64_t> export_job_integer(std::string_view text) {
  int64_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars reads a minus sign but refuses a plus, so the plus is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  const auto [at, ec] = std::from_chars(begin, end, value);
  // Leftover characters and numbers beyond 64 bits both give none: "12-" stops at the dash, short
  // of the end.
  if (ec != std::errc() || at != end || begin == end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> reportCount(std::string_view key, std::string_view report) {
  const std::string needle = std::string(key) + "=";
  // A plain substring search that looks at the first match alone: the key "seen" would be found
  // inside "images_seen=3", so callers give the whole key.
  const size_t at = report.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = export_job_run(report, at + needle.size(), export_job_digit);
  if (digits.empty()) return std::nullopt;
  return export_job_integer(digits);
}

std::optional<VXMPdfExportImageLedger> VXMPdfExportImageLedger::parse(std::string_view report) {
  const std::optional<int64_t> seen = reportCount("images_seen", report);
  if (!seen) return std::nullopt;
  VXMPdfExportImageLedger ledger;
  ledger.seen = *seen;
  // Only images_seen decides whether there is a ledger; another count that is absent or unreadable
  // becomes 0.
  ledger.recompressed = reportCount("images_recompressed", report).value_or(0);
  ledger.skipped = reportCount("images_skipped", report).value_or(0);
  static constexpr std::string_view kBytes = "image_bytes=";
  if (const size_t at = report.find(kBytes); at != std::string_view::npos) {
    const std::string_view run = export_job_run(report, at + kBytes.size(), export_job_byte_range_char);
    std::vector<std::string_view> pieces;
    // Splits at each arrow: "1200->300" gives "1200" and "300", and then the lack of a further
    // arrow ends the loop.
    for (size_t from = 0;;) {
      const size_t arrow = run.find("->", from);
      pieces.push_back(run.substr(from, arrow == std::string_view::npos ? std::string_view::npos : arrow - from));
      if (arrow == std::string_view::npos) break;
      from = arrow + 2;
    }
    // A run without an arrow, or with two, leaves both byte counts at 0.
    if (pieces.size() == 2) {
      ledger.bytesBefore = export_job_integer(pieces[0]).value_or(0);
      ledger.bytesAfter = export_job_integer(pieces[1]).value_or(0);
    }
  }
  return ledger;
}

std::optional<Raster> decodeRGBA(std::string_view png) {
  if (png.empty()) return std::nullopt;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
  if (!codec) return std::nullopt;
  const int64_t w = codec->width(), h = codec->height();
  // Checked before the pixel buffers are allocated: at the limit each of the two takes 255,999,996
  // bytes. The product is formed in 64 bits.
  if (w <= 0 || h <= 0 || w * h > 63'999'999) return std::nullopt;
  std::vector<uint32_t> argb;
  Raster out;
  try {
    argb.assign(size_t(w * h), 0u);
    out.pixels.resize(size_t(w * h) * 4);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (codec->decode(argb.data(), size_t(w) * 4, gfx::AlphaType::Premultiplied) != gfx::DecodeResult::Success)
    return std::nullopt;
  // Each word holds alpha, red, green and blue from its high byte down, so 0xFF102030 is written
  // as 10 20 30 FF; shifting the value keeps this loop independent of the machine's byte order.
  uint8_t* dst = out.pixels.data();
  for (const uint32_t p : argb) {
    *dst++ = uint8_t(p >> 16);
    *dst++ = uint8_t(p >> 8);
    *dst++ = uint8_t(p);
    *dst++ = uint8_t(p >> 24);
  }
  out.width = int32_t(w);
  out.height = int32_t(h);
  return out;
}

std::optional<std::pair<double, double>> compareDecodedRenders(const Raster& before, const Raster& after) {
  if (!before.valid() || !after.valid() || before.width != after.width || before.height != after.height)
    return std::nullopt;
  const RasterDiff diff = diff_rasters(before, after, false);
  return std::make_pair(diff.mad, diff.frac32);
}

std::optional<std::pair<double, double>> comparePageRenders(std::string_view beforePNG, std::string_view afterPNG) {
  const std::optional<Raster> before = decodeRGBA(beforePNG);
  if (!before) return std::nullopt;
  const std::optional<Raster> after = decodeRGBA(afterPNG);
  if (!after) return std::nullopt;
  return compareDecodedRenders(*before, *after);
}

// ---- the job ------------------------------------------------------------------------------------

std::shared_ptr<VXMPdfExportJob> VXMPdfExportJob::create(pdfm::SavedBytes snapshot) {
  // The constructor is private, so make_shared cannot reach it. A job must be owned by a shared
  // pointer, since its tasks start from weak_from_this and deliver calls shared_from_this.
  return std::shared_ptr<VXMPdfExportJob>(new VXMPdfExportJob(std::move(snapshot)));
}

VXMPdfExportJob::VXMPdfExportJob(pdfm::SavedBytes snapshot)
    : snapshot_(std::move(snapshot)),
      queue_(std::make_unique<platform::SerialQueue>("com.quirnelpro.pdf.export-preview")) {}

// The queue goes first: its waiting tasks find the job gone and end; a
// job released by its own task ends the queue without waiting.
VXMPdfExportJob::~VXMPdfExportJob() { queue_.reset(); }

void VXMPdfExportJob::invalidate() {
  std::lock_guard<std::mutex> hold(lock_);
  ++token_;
}

bool VXMPdfExportJob::isCurrent(int64_t token) const {
  std::lock_guard<std::mutex> hold(lock_);
  return token_ == token;
}

int64_t VXMPdfExportJob::snapshotOpens() const { return opens_.load(); }

void VXMPdfExportJob::waitIdle() { queue_->wait_idle(); }

void VXMPdfExportJob::measure(const VXMPdfExportSettings& settings, int64_t pageIndex, Completion completion) {
  // The settings are resolved here, so later edits to them do not reach a request already queued.
  measureWithOptions(settings.saveOptions(), settings.identity(), pageIndex, std::move(completion));
}

void VXMPdfExportJob::measureWithOptions(nlohmann::json options, std::string identity, int64_t pageIndex,
                                         Completion completion) {
  int64_t token = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    token = ++token_;
  }
  // Weak, so requests still waiting do not keep a released job alive; a task takes a shared
  // pointer when it starts.
  const std::weak_ptr<VXMPdfExportJob> weak = weak_from_this();
  queue_->async([weak, token, options = std::move(options), identity = std::move(identity), pageIndex,
                 completion = std::move(completion)] {
    const std::shared_ptr<VXMPdfExportJob> job = weak.lock();
    if (!job) return;
    job->runMeasurement(token, options, identity, pageIndex, kVXMPdfExportPreviewDPI, completion);
  });
}

void VXMPdfExportJob::runMeasurement(int64_t token, const nlohmann::json& options, const std::string& identity,
                                     int64_t pageIndex, double dpi, const Completion& completion) {
  if (!isCurrent(token)) return;
  // The snapshot is opened at most once: later requests reuse the model or, after a failure, the
  // stored text, and do not try again.
  if (!model_ && !openFailure_) {
    ++opens_;
    VXMPdfModelError error;
    model_ = VXMPdfModel::initWithData(snapshot_.str(), &error);
    if (!model_) openFailure_ = error.description;
  }
  if (!model_) {
    const std::string text = openFailure_ && !openFailure_->empty()
                                 ? *openFailure_
                                 : std::string("The document could not be re-opened for measurement.");
    deliver(token, std::nullopt, text, completion);
    return;
  }
  if (!isCurrent(token)) return;
  VXMPdfModelError assemblyError;
  std::optional<pdfm::SavedBytes> bytes = model_->assembleDataFullWithOptions(options, &assemblyError);
  if (!bytes) {
    deliver(token, std::nullopt, assemblyError.description, completion);
    return;
  }
  VXMPdfExportMeasurement m;
  m.identity = identity;
  // Must follow the assembly above and precede the next one, as the report belongs to the model's
  // last save.
  m.saveReport = model_->lastSaveReport();
  m.pageIndex = pageIndex;
  if (!isCurrent(token)) return;
  m.beforePNG = model_->pageExportPNG(pageIndex, dpi);
  if (!isCurrent(token)) return;
  {
    VXMPdfModelError reopenError;
    // A new file that cannot be reopened or rendered costs the preview, not the measurement, whose
    // bytes are still delivered. The enclosing block gives up this second model before the rasters
    // are decoded.
    const std::shared_ptr<VXMPdfModel> after = VXMPdfModel::initWithData(bytes->str(), &reopenError);
    if (!after) {
      m.previewNote = "the new file could not be re-opened for the preview: " + reopenError.description;
    } else {
      m.afterPNG = after->pageExportPNG(pageIndex, dpi);
      if (!m.afterPNG) m.previewNote = "this page could not be rendered from the new file";
    }
  }
  if (!m.beforePNG && !m.previewNote) m.previewNote = "this page could not be rendered from the current document";
  if (!isCurrent(token)) return;
  std::optional<Raster> before = m.beforePNG ? decodeRGBA(*m.beforePNG) : std::nullopt;
  std::optional<Raster> after = m.afterPNG ? decodeRGBA(*m.afterPNG) : std::nullopt;
  if (m.beforePNG && m.afterPNG) {
    const std::optional<std::pair<double, double>> compared =
        before && after ? compareDecodedRenders(*before, *after) : std::nullopt;
    if (compared) {
      m.mad = compared->first;
      m.frac32 = compared->second;
    } else if (!m.previewNote) {
      m.previewNote = "the two renders have different sizes \u2014 no comparison was made";
    }
  }
  if (before) m.beforePixels = std::make_shared<const Raster>(std::move(*before));
  if (after) m.afterPixels = std::make_shared<const Raster>(std::move(*after));
  m.bytes = std::move(*bytes);
  deliver(token, std::move(m), std::nullopt, completion);
}

void VXMPdfExportJob::deliver(int64_t token, std::optional<VXMPdfExportMeasurement> measurement,
                              std::optional<std::string> failure, const Completion& completion) {
  // The posted work keeps the job until it has compared the tokens.
  std::shared_ptr<VXMPdfExportJob> self = shared_from_this();
  // Held by pointer so that copying the posted closure does not copy the file's bytes.
  auto result = std::make_shared<std::pair<std::optional<VXMPdfExportMeasurement>, std::optional<std::string>>>(
      std::move(measurement), std::move(failure));
  platform::MainQueue::shared().post([self = std::move(self), token, result, completion] {
    // The last check runs on the main thread, where new requests and invalidate are made, so none
    // can slip in between it and the completion.
    if (!self->isCurrent(token) || !completion) return;
    completion(std::move(result->first), std::move(result->second));
  });
}

}  // namespace vxm::pdfui
