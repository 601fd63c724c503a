// Reading a document: how the bytes of an opened file become a PDF document
// (a validated, prepared PDF or PDF bytes) or a drawing (SVG text). Plain
// C++; the document class calls vxmReadDocumentData from its read and keeps
// what it answers. The services it needs are passed in, so that tests and the
// document class choose them; vxmDefaultReadServices gives the application's.
//
// Steps, the first that decides ends the read:
//   1. type "com.adobe.pdf", or a reading URL whose extension is "pdf" (any
//      case): native PDF;
//   2. the bytes begin with "%PDF", or "%PDF-" lies wholly within the first
//      4096 bytes: a PDF-based file (also an .ai file carrying PDF);
//   3. the bytes begin with "%!": PostScript, converted to PDF;
//   4. "8BPS" or a TIFF header: the layered-image reader; layers give SVG text;
//   5. otherwise the bytes are the drawing's text, kept as they are.
// A PDF is validated (preparePDFData): a password-protected PDF passes with
// its bytes kept for the boot; any other refusal fails the read. A drawing is
// never empty or without an svg root element: such bytes (binary data, a
// PSD or TIFF the layered reader cannot split) fail the read
// with the drawing model's reason, and nothing opens.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "models/pdf/pdf_model_error.h"
#include "scene/core/xml_check.h"

class VXMPdfPreparedDocument;

// The byte probes of a read.
struct VXMByteProbes {
  bool pdfPrefix = false;         // the first 4 bytes are "%PDF"
  bool postScriptPrefix = false;  // the first 2 bytes are "%!"
  bool pdfMarker = false;         // "%PDF-" lies wholly within the first min(size, 4096) bytes
  std::string layeredKind;        // "psd" for "8BPS", "tif" for "II*\0" or "MM\0*"; empty otherwise
  // A NUL byte within the first min(size, 4096) bytes, before any "<svg":
  // binary data (or UTF-16 text, read into UTF-8 when it opens markup), which
  // no drawing's text starts with. The
  // drawing road refuses it at once, however large the file, instead of
  // scanning all of it for an svg root.
  bool binaryHead = false;
};
VXMByteProbes vxmProbeBytes(std::string_view bytes);

// Where a drawing's text is not well-formed XML, from a check that may still
// be running on a thread of its own: get() waits for it the first time, and
// then hands the answer to answered (on the thread that asked).
class VXMXmlCheck {
 public:
  using Answer = std::optional<svgscene::XmlError>;
  VXMXmlCheck() = default;
  VXMXmlCheck(Answer error) : error_(std::move(error)) {}
  VXMXmlCheck(std::shared_future<Answer> running, std::function<void(const Answer&)> answered)
      : running_(std::move(running)), answered_(std::move(answered)) {}
  const Answer& get() const {
    if (running_.valid()) {
      error_ = running_.get();
      running_ = {};
      if (answered_) std::exchange(answered_, nullptr)(error_);
    }
    return error_;
  }

 private:
  mutable Answer error_;
  mutable std::shared_future<Answer> running_;
  mutable std::function<void(const Answer&)> answered_;
};

// What a successful read holds.
struct VXMDocumentContent {
  bool isPdfDocument = false;
  std::string svgString;                                   // a drawing's text
  VXMXmlCheck xmlError;                                    // where a drawing file is not well-formed XML
  std::shared_ptr<VXMPdfPreparedDocument> preparedPdf;     // a validated PDF
  std::optional<std::string> pdfData;                      // PDF bytes without a prepared document
};

// Why a read failed, as the error alert shows it.
struct VXMReadError {
  std::string domain;  // "VXMPdfModelErrorDomain", "TLGenericError", "VXMDocumentErrorDomain"
  long code = 0;
  std::string description;
  std::string recoverySuggestion;
  std::string debugDescription;
};

using VXMReadResult = std::variant<VXMDocumentContent, VXMReadError>;

// A layered image the reader split (canvas size and the SVG text of its layers).
struct VXMLayeredDrawing {
  double width = 0, height = 0;
  int layerCount = 0;
  std::string svg;
};

// A PDF opened while it is read: the open document, or why it did not open.
struct VXMPdfPrepareResult {
  std::shared_ptr<VXMPdfPreparedDocument> prepared;  // set on success
  std::optional<VXMPdfModelError> error;             // set otherwise
  std::optional<std::string> lockedBytes;            // the bytes, handed back when they need a password
};

struct VXMReadServices {
  // Takes the bytes; a file that needs a password has them handed back.
  std::function<VXMPdfPrepareResult(std::string bytes)> preparePDF;
  // PDF bytes of PostScript, or none when it cannot be converted.
  std::function<std::optional<std::string>(std::string_view bytes)> convertPostScript;
  // The layers of a PSD ("psd") or TIFF ("tif"), or none.
  std::function<std::optional<VXMLayeredDrawing>(std::string_view bytes, const std::string& kind)> readLayers;
  // Why text cannot be a drawing ("" when it can).
  std::function<std::string(const std::string& text)> drawingRefusal;
  // Debug and error lines.
  std::function<void(const std::string& line, bool error)> log;
};

VXMReadServices vxmDefaultReadServices();

VXMReadResult vxmReadDocumentData(std::string bytes, const std::string& typeName,
                                  const std::optional<std::filesystem::path>& readingURL,
                                  const VXMReadServices& services);

// The file's bytes for a read: only regular files (a FIFO or device fails at
// once instead of blocking), at most kVXMMaxDocumentBytes.
inline constexpr std::uint64_t kVXMMaxDocumentBytes = std::uint64_t(2) << 30;
std::variant<std::string, VXMReadError> vxmReadDocumentFile(const std::filesystem::path& path);

// PostScript or EPS to PDF through Ghostscript: run without a shell, with
// -dSAFER, on a copy in a private temporary folder (removed afterwards), under
// a time limit, an output limit and a limit on the file it writes. None on
// any failure, a loop past the time limit or an overflow.
struct VXMPostScriptLimits {
  std::chrono::milliseconds time{60'000};
  std::uint64_t maxPdfBytes = std::uint64_t(512) << 20;
};
std::optional<std::string> vxmConvertPostScriptToPDF(std::string_view bytes, const VXMPostScriptLimits& limits = {});

// The message of a failed PostScript conversion.
inline constexpr std::string_view kVXMPostScriptFailure = "Could not convert this PostScript/EPS file to PDF for editing.";
