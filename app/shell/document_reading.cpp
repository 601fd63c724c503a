/*
 * Sorts a file's bytes into PDF content, a drawing's SVG text or a read error. vxmReadDocumentFile
 * loads the bytes, and vxmReadDocumentData tries one road after another, first by declared type
 * and extension, then by what vxmProbeBytes found. The bytes travel by value and are moved into
 * the result that keeps them, so each probe and check must run before that move. Parsing,
 * conversion and logging go through VXMReadServices, which vxmDefaultReadServices binds to the PDF
 * model, Ghostscript, the layered parser, the Skia model and the logger.
 */
#include "app/shell/document_reading.h"

#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"

#include <algorithm>
#include <cctype>
#include <future>
#include <optional>
#include <system_error>

#include "models/pdf/pdf_model.h"
#include "models/vector/skia_model.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/run_program.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/prepare.h"

namespace fs = std::filesystem;

VXMByteProbes vxmProbeBytes(std::string_view b) {
  VXMByteProbes p;
  p.pdfPrefix = b.size() >= 4 && b.compare(0, 4, "%PDF") == 0;
  p.postScriptPrefix = b.size() >= 2 && b.compare(0, 2, "%!") == 0;
  // The cut comes before the search, so the whole marker must fit: one starting at offset 4091
  // counts, one at 4092 does not.
  if (b.size() >= 5) p.pdfMarker = b.substr(0, std::min<std::size_t>(b.size(), 4096)).find("%PDF-") != std::string_view::npos;
  {
    const std::string_view head = b.substr(0, std::min<std::size_t>(b.size(), 4096));
    const std::size_t nul = head.find('\0');
    // Only the text before the first NUL is searched, so a NUL after "<svg" does no harm, while a
    // NUL at offset 0 leaves nothing to search and counts as binary.
    p.binaryHead = nul != std::string_view::npos && head.substr(0, nul).find("<svg") == std::string_view::npos;
  }
  if (b.size() >= 4) {
    const std::string_view head = b.substr(0, 4);
    // The TIFF headers need their explicit length of 4: taken as plain C strings they would end at
    // their NUL, "MM\0*" as "MM", and never equal a 4-byte head.
    if (head == "8BPS") {
      p.layeredKind = "psd";
    } else if (head == std::string_view("II*\0", 4) || head == std::string_view("MM\0*", 4)) {
      p.layeredKind = "tif";
    }
  }
  return p;
}

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which
  // bytes above 127 become where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void log(const VXMReadServices& s, const std::string& line, bool error = false) {
  if (s.log) s.log(line, error);
}

// Steps A and B: validate and keep the prepared document (or the bytes of a
// password-protected one).
VXMReadResult read_pdf(std::string bytes, const VXMReadServices& s, const std::string& logLine) {
  // Taken before the bytes are moved away, for the log line at the end.
  const std::size_t count = bytes.size();
  VXMPdfPrepareResult r;
  // Without this service r holds neither a document nor an error, and the read fails below with a
  // default VXMPdfModelError.
  if (s.preparePDF) r = s.preparePDF(std::move(bytes));
  VXMDocumentContent c;
  c.isPdfDocument = true;
  if (r.prepared) {
    c.preparedPdf = std::move(r.prepared);
  } else if (r.error && r.error->domain == "VXMPdfModelErrorDomain" && r.error->code == kVXMPdfErrorNeedsPassword) {
    // The domain is compared along with the code, so an equal number from another domain is not
    // taken for a password request. The read succeeds with preparedPdf null.
    c.pdfData = std::move(r.lockedBytes);
  } else {
    const VXMPdfModelError e = r.error.value_or(VXMPdfModelError{});
    std::string line = "read(): PDF validation refused the bytes — " + e.description;
    if (!e.debugDescription.empty()) line += " [" + e.debugDescription + "]";
    log(s, line, true);
    return VXMReadError{e.domain, e.code, e.description, e.recoverySuggestion, e.debugDescription};
  }
  // The caller's wording picks the tail of this line: rewording "PDF-based" at the call site
  // changes it here too.
  log(s, logLine + std::to_string(count) + " bytes" +
             (logLine.find("PDF-based") != std::string::npos ? " — native PDF document"
                                                             : " — model boots with the window"));
  return c;
}

}  // namespace

VXMReadResult vxmReadDocumentData(std::string bytes, const std::string& typeName,
                                  const std::optional<fs::path>& readingURL, const VXMReadServices& s) {
  // Type and extension outrank content: SVG text in a file named "a.PDF" is validated as a PDF and
  // never tried as a drawing.
  if (typeName == "com.adobe.pdf") return read_pdf(std::move(bytes), s, "read(): native PDF, ");
  if (readingURL && lower(readingURL->extension().string()) == ".pdf")
    return read_pdf(std::move(bytes), s, "read(): native PDF, ");

  // The probes hold no view into bytes, so they stay usable after bytes is moved or rewritten.
  VXMByteProbes probes = vxmProbeBytes(bytes);
  if (probes.pdfPrefix || probes.pdfMarker) return read_pdf(std::move(bytes), s, "read(): PDF-based .ai/.pdf, ");

  if (probes.postScriptPrefix) {
    // A missing service, no answer and an empty answer all end the read here; PostScript never
    // falls through to the drawing checks.
    std::optional<std::string> pdf = s.convertPostScript ? s.convertPostScript(bytes) : std::nullopt;
    if (!pdf || pdf->empty())
      return VXMReadError{"TLGenericError", 0, std::string(kVXMPostScriptFailure), "", ""};
    log(s, "read(): PostScript → PDF, " + std::to_string(pdf->size()) + " bytes — native PDF document");
    VXMDocumentContent c;
    c.isPdfDocument = true;
    // These bytes skip preparePDF, so pdfData without a prepared document does not by itself mean
    // a password-protected file.
    c.pdfData = std::move(*pdf);
    return c;
  }

  // A TIFF this application saved carries the drawing's own text: it reopens
  // as that drawing, not as pictures of its layers.
  if (probes.layeredKind == "tif" && bytes.find(kSourceBegin) != std::string::npos) {
    // The marker search above spares other TIFFs this copy of the whole file. When no source comes
    // out, the layer reader gets its turn.
    if (std::optional<std::string> source = embeddedSourceSVG(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        source && !source->empty()) {
      log(s, "read(): TIFF with its source SVG — " + std::to_string(source->size()) + " bytes of drawing");
      VXMDocumentContent c;
      c.svgString = std::move(*source);
      return c;
    }
  }

  // Without layers the bytes go on to the drawing checks. A TIFF header has its own NUL at offset
  // 2 or 3, so binaryHead is already set for them.
  if (!probes.layeredKind.empty() && s.readLayers) {
    if (std::optional<VXMLayeredDrawing> layers = s.readLayers(bytes, probes.layeredKind)) {
      log(s, "read(): layered " + std::string(probes.layeredKind == "psd" ? "psd" : "tiff") + " — " +
                 std::to_string(layers->layerCount) + " layer(s), " + std::to_string(static_cast<long long>(layers->width)) +
                 "x" + std::to_string(static_cast<long long>(layers->height)));
      VXMDocumentContent c;
      c.svgString = std::move(layers->svg);
      return c;
    }
  }

  // A drawing: the text is the file's bytes, kept as they are, even where
  // they are not well-formed XML (the window then says where they break).
  // Both checks read the whole text: the well-formedness check runs on a
  // thread of its own, on a copy, while the drawing is read into the model
  // (its answer is waited for where it is first asked; a refused text waits
  // for it, and drops it).
  auto xmlLog = [log = s.log](const std::optional<svgscene::XmlError>& e) {
    if (e && log)
      log("read(): not well-formed XML at line " + std::to_string(e->line) + ", column " + std::to_string(e->column) +
              " (" + e->message + ") — opened as far as it reads",
          true);
  };
  const auto refused = [&s](const std::string& why, const std::string& logged) {
    log(s, "read(): not a drawing — " + logged, true);
    return VXMReadError{"VXMDocumentErrorDomain", 1, "This file could not be opened as a drawing: " + why + ".",
                        "The file may not be an SVG drawing, or it may be damaged. Nothing was opened.", why};
  };
  // UTF-16 text is read into UTF-8, as the drawing model reads it, so that
  // the checks below and the drawing read its characters.
  if (probes.binaryHead && svgscene::read_utf16_into_utf8(bytes)) probes.binaryHead = vxmProbeBytes(bytes).binaryHead;
  // Binary data is refused before either check reads (or copies) all of it.
  if (probes.binaryHead) return refused("not an SVG drawing: no svg root element", "binary data, no svg root element");
  std::shared_future<std::optional<svgscene::XmlError>> xmlCheck;
  try {
    // The task owns its copy because bytes is moved into the result below, possibly while the
    // check still runs. Explicit launch::async rules out a deferred task that would start only
    // when asked.
    xmlCheck = std::async(std::launch::async, [text = bytes] { return svgscene::first_xml_error(text); }).share();
  } catch (const std::system_error&) {
    // No thread to be had: it runs below, in its turn.
  }
  const std::string why = s.drawingRefusal ? s.drawingRefusal(bytes) : std::string();
  if (!why.empty()) return refused(why, why);
  VXMDocumentContent c;
  if (xmlCheck.valid()) {
    c.xmlError = VXMXmlCheck(std::move(xmlCheck), xmlLog);
  } else {
    // No callback is attached on this road, so the answer is logged at once. It must be computed
    // before bytes is moved.
    c.xmlError = svgscene::first_xml_error(bytes);
    xmlLog(c.xmlError.get());
  }
  c.svgString = std::move(bytes);
  return c;
}

VXMReadServices vxmDefaultReadServices() {
  VXMReadServices s;
  s.preparePDF = [](std::string bytes) {
    VXMPdfPrepareResult r;
    VXMPdfModelError error;
    std::string locked;
    std::unique_ptr<VXMPdfPreparedDocument> prepared = VXMPdfModel::preparePDFData(std::move(bytes), &error, &locked);
    if (prepared) {
      r.prepared = std::move(prepared);
    } else {
      // The error is read only when no document came back, and the bytes are returned only for the
      // password case; other refusals drop them.
      r.error = error;
      if (error.code == kVXMPdfErrorNeedsPassword) r.lockedBytes = std::move(locked);
    }
    return r;
  };
  s.convertPostScript = [](std::string_view bytes) { return vxmConvertPostScriptToPDF(bytes); };
  // Reading the layers of PSD and TIFF files comes with the export
  // subsystem; until then every such file is read as text.
  s.readLayers = [](std::string_view bytes, const std::string& kind) -> std::optional<VXMLayeredDrawing> {
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    std::optional<VXMLayeredImage> image = VXMLayeredImageParser::parseLayeredImage(data, kind);
    // An image without layers counts as no answer, so the read continues instead of opening an
    // empty drawing.
    if (!image || image->layers.empty()) return std::nullopt;
    VXMLayeredDrawing drawing;
    drawing.width = image->width;
    drawing.height = image->height;
    drawing.layerCount = int(image->layers.size());
    drawing.svg = VXMLayeredImageParser::layeredSVG(image->width, image->height, image->layers);
    return drawing;
  };
  s.drawingRefusal = [](const std::string& text) { return VXMSkiaModel::drawingRefusal(text); };
  s.log = [](const std::string& line, bool error) {
    tolvendi::ALog.generic_log(line, error ? tolvendi::tlog_level::error : tolvendi::tlog_level::debug);
  };
  return s;
}

std::variant<std::string, VXMReadError> vxmReadDocumentFile(const fs::path& path) {
  std::error_code ec;
  std::optional<std::string> bytes = platform::read_regular_file(path, kVXMMaxDocumentBytes, ec);
  // Moving out of the optional avoids a second copy of up to 2 GiB.
  if (bytes) return std::move(*bytes);
  std::string why = ec.message();
  if (ec == std::errc::no_such_device) why = "it is not a regular file";
  // The size is spelled out here and must follow kVXMMaxDocumentBytes if that changes.
  if (ec == std::errc::file_too_large) why = "it is larger than 2 GiB";
  return VXMReadError{"VXMDocumentErrorDomain", 2, "The file “" + path.filename().string() + "” could not be read: " + why + ".",
                      "", path.string()};
}

std::optional<std::string> vxmConvertPostScriptToPDF(std::string_view bytes, const VXMPostScriptLimits& limits) {
  std::error_code ec;
  const std::optional<fs::path> folder = platform::make_private_temp_folder("ps", ec);
  if (!folder) return std::nullopt;
  std::optional<std::string> result;
  const fs::path in = *folder / "input.ps", out = *folder / "output.pdf";
  // The failing steps fall through instead of returning, so that the folder is removed at the end
  // whatever happened.
  if (!platform::write_file_atomic(in, bytes)) {
    platform::RunOptions o;
    // The input has a fixed name, so the user's file name never reaches the command line. -dBATCH
    // and -dNOPAUSE make Ghostscript exit without waiting for a key.
    o.argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-dEPSCrop", "-sDEVICE=pdfwrite",
              "-sOutputFile=" + out.string(), "-f", in.string()};
    o.working_folder = folder->string();
    // HOME and TMPDIR point into the private folder, so what is written there goes away with it.
    o.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + folder->string(),
                                             "TMPDIR=" + folder->string(), "LC_ALL=C"};
    o.time_limit = limits.time;
    o.max_output = 256u << 10;
    o.max_file_bytes = limits.maxPdfBytes;
    const platform::RunResult r = platform::run_program(o);
    if (r.ok()) {
      std::optional<std::string> pdf = platform::read_regular_file(out, limits.maxPdfBytes, ec);
      // A clean exit is not enough: the output must also fit the limit and start with "%PDF-",
      // otherwise the answer is none.
      if (pdf && pdf->size() >= 5 && pdf->compare(0, 5, "%PDF-") == 0) result = std::move(pdf);
    } else {
      tolvendi::ALog.generic_log("read(): Ghostscript refused the PostScript — exit " + std::to_string(r.exit_code) +
                                     (r.timed_out ? ", timed out" : "") + (r.output_overflow ? ", too much output" : ""),
                                 tolvendi::tlog_level::warning);
    }
  }
  // The error_code overload does not throw on a failed removal, and result stands either way.
  fs::remove_all(*folder, ec);
  return result;
}
