#include "pdfui/imports/office_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <mutex>
#include <set>
#include <system_error>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "pdfui/imports/office_layout.h"
#include "pdfui/imports/pdf_join.h"
#include "pdfui/imports/zip_reader.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/run_program.h"
#include "platform/tolvendi/logger.h"

namespace VXMOfficeImport {

namespace fs = std::filesystem;

std::string rawValue(Approximation a) { return a == Approximation::tables ? "tables" : "embedded objects"; }

std::optional<Approximation> approximationFromRaw(const std::string& raw) {
  if (raw == "tables") return Approximation::tables;
  if (raw == "embedded objects") return Approximation::embeddedObjects;
  return std::nullopt;
}

std::string Failure::describe(Kind k, const std::string& detail) {
  switch (k) {
    case Kind::unreadable: return "The system Office reader could not read this document. " + detail;
    case Kind::layoutFailed: return "The document could not be laid out as PDF pages. " + detail;
    case Kind::empty: return "The document contains no text or graphics to convert.";
  }
  return detail;
}

PageSetup pageSetupOfReader(const std::optional<VXMDocxReader::PaperSize>& paper,
                            const std::optional<VXMDocxReader::Margins>& margins) {
  PageSetup s;
  if (paper && paper->width >= 72 && paper->height >= 72 && std::isfinite(paper->width) &&
      std::isfinite(paper->height)) {
    s.paperWidth = paper->width;
    s.paperHeight = paper->height;
  }
  if (margins) {
    s.top = margins->top;
    s.left = margins->left;
    s.bottom = margins->bottom;
    s.right = margins->right;
  }
  return s;
}

PageSetup pageSetupOfConverted(const std::optional<VXMDocxReader::PaperSize>& paper,
                               const std::optional<VXMDocxReader::Margins>& margins) {
  PageSetup s;
  if (paper && paper->width > 1 && paper->height > 1 && std::isfinite(paper->width) && std::isfinite(paper->height)) {
    s.paperWidth = paper->width;
    s.paperHeight = paper->height;
  }
  if (margins) {
    auto side = [](double v) { return v >= 0 && std::isfinite(v) ? v : 72.0; };
    s.top = side(margins->top);
    s.left = side(margins->left);
    s.bottom = side(margins->bottom);
    s.right = side(margins->right);
  }
  if (s.paperWidth - 36 <= s.left + s.right) s.left = s.right = 72;
  if (s.paperHeight - 36 <= s.top + s.bottom) s.top = s.bottom = 72;
  return s;
}

std::vector<Approximation> approximationsOf(const VXMStyledText& text, bool hasDrawings) {
  std::vector<Approximation> out;
  for (const VXMStyledText::Paragraph& p : text.paragraphs)
    if (p.style.block) {
      out.push_back(Approximation::tables);
      break;
    }
  if (hasDrawings || text.attachments > 0 || text.text.find("\xEF\xBF\xBC") != std::string::npos)
    out.push_back(Approximation::embeddedObjects);
  return out;
}

std::vector<VXMStyledText> piecesAtFormFeeds(const VXMStyledText& text) {
  std::vector<VXMStyledText> out;
  size_t start = 0;
  while (start <= text.text.size()) {
    size_t end = text.text.find('\f', start);
    if (end == std::string::npos) end = text.text.size();
    if (end > start) out.push_back(text.slice(start, end));
    if (end == text.text.size()) break;
    start = end + 1;
  }
  return out;
}

Converter& converter() {
  static Converter c;
  return c;
}

namespace {

std::string officeLowerExtension(const fs::path& url) {
  std::string ext = url.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The file the converter reads: an RTFD package's text, else the file.
fs::path officeConverterInput(const fs::path& url, const std::string& ext) {
  return ext == "rtfd" ? url / "TXT.rtf" : url;
}

// The converter's profile: one private folder a process, made at the first
// conversion and removed when the process ends, so that only the first
// conversion pays for setting a profile up. Conversions take turns (the
// converter hands a second request on one profile to the first instance).
struct OfficeConverterProfile {
  std::mutex lock;
  std::optional<fs::path> folder;
  ~OfficeConverterProfile() { forget(); }
  // The profile folder (made when missing), or none.
  std::optional<fs::path> get() {
    std::error_code ec;
    if (!folder) folder = platform::make_private_temp_folder("OfficeProfile", ec);
    return folder;
  }
  // After a failed run the profile may be half written: the next run starts afresh.
  void forget() {
    std::error_code ec;
    if (folder) fs::remove_all(*folder, ec);
    folder.reset();
  }
};

OfficeConverterProfile& officeConverterProfile() {
  static OfficeConverterProfile profile;
  return profile;
}

// The converter's office process opens a socket for its single-instance
// link in /tmp (whatever TMPDIR says), named "OSL_PIPE_<uid>_…", and removes
// it when it ends by itself; stopped at a limit, it leaves the socket behind.
// The sockets of this account there now.
std::set<std::string> officeSockets() {
  std::set<std::string> names;
  const std::string prefix = "OSL_PIPE_" + std::to_string(::getuid()) + "_";
  std::error_code ec;
  for (fs::directory_iterator it("/tmp", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.insert(name);
  }
  return names;
}

// Whether a process listens on the socket at path.
bool listenedOn(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return true;  // not ours to judge
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const bool refused =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
  ::close(fd);
  return !refused;
}

// Removes the sockets a stopped converter left: those that were not there
// before it ran, are this account's, and nobody listens on (an office the
// user started meanwhile listens on its own, and keeps it).
void removeSocketsLeftSince(const std::set<std::string>& before) {
  for (const std::string& name : officeSockets()) {
    if (before.count(name)) continue;
    const std::string path = "/tmp/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (!listenedOn(path)) ::unlink(path.c_str());
  }
}

// The document converter: the file copied into a private folder and turned
// there into `outputExtension` by the converter's filter; the bytes it wrote.
// Throws Failure(unreadable) with the reason.
std::string officeConvert(const fs::path& source, const std::string& inputExtension, const std::string& filter,
                          const std::string& outputExtension) {
  const Converter settings = converter();
  std::error_code ec;
  const std::optional<fs::path> folder = platform::make_private_temp_folder("OfficeConvert", ec);
  if (!folder) throw Failure(Failure::Kind::unreadable, "No private folder could be made for the converter.");
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(folder, e);
    }
  } cleanup{*folder};

  std::optional<std::string> bytes = platform::read_regular_file(source, settings.maxOutputBytes, ec);
  if (!bytes) throw Failure(Failure::Kind::unreadable, "The file could not be read: " + ec.message() + ".");
  const fs::path in = *folder / ("input." + inputExtension), out = *folder / "out";
  fs::create_directories(out, ec);
  if (platform::write_file_atomic(in, *bytes))
    throw Failure(Failure::Kind::unreadable, "The file could not be copied for the converter.");

  OfficeConverterProfile& profiles = officeConverterProfile();
  std::lock_guard<std::mutex> turn(profiles.lock);
  const fs::path profile = profiles.get().value_or(*folder / "profile");
  platform::RunOptions o;
  o.argv = {settings.program,
            "--headless",
            "--norestore",
            "--nologo",
            "--nodefault",
            "--nolockcheck",
            "-env:UserInstallation=file://" + profile.string(),
            "--convert-to",
            filter,
            "--outdir",
            out.string(),
            in.string()};
  o.working_folder = folder->string();
  o.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + folder->string(), "TMPDIR=" + folder->string(),
                                           "LANG=C.UTF-8", "SAL_USE_VCLPLUGIN=svp"};
  o.time_limit = settings.timeLimit;
  o.max_output = 256u << 10;
  o.max_file_bytes = settings.maxOutputBytes;
  const std::set<std::string> socketsBefore = officeSockets();
  const platform::RunResult r = platform::run_program(o);
  if (!r.ok()) {
    profiles.forget();
    removeSocketsLeftSince(socketsBefore);
  }
  if (!r.started)
    throw Failure(Failure::Kind::unreadable, "The document converter is not installed (" + settings.program + ").");
  if (r.timed_out)
    throw Failure(Failure::Kind::unreadable,
                  "The document converter took longer than " + std::to_string(settings.timeLimit.count() / 1000) +
                      " seconds and was stopped.");
  if (r.output_overflow) throw Failure(Failure::Kind::unreadable, "The document converter wrote too much output.");
  const fs::path converted = out / ("input." + outputExtension);
  std::error_code sizeError;
  const uintmax_t size = fs::file_size(converted, sizeError);
  if (!sizeError && size > settings.maxOutputBytes)
    throw Failure(Failure::Kind::unreadable, "The document converter's output is larger than " +
                                                 std::to_string(settings.maxOutputBytes >> 20) + " MiB.");
  if (!r.ok() || sizeError)
    throw Failure(Failure::Kind::unreadable, r.signal == SIGXFSZ ? "The document converter's output is too large."
                                                                 : "The document converter could not read it.");
  std::optional<std::string> result = platform::read_regular_file(converted, settings.maxOutputBytes, ec);
  if (!result) throw Failure(Failure::Kind::unreadable, "The document converter's output could not be read.");
  return std::move(*result);
}

// The converter's reading: the document turned into Word's format, read back
// by our reader.
VXMDocxReader::Output officeConvertedReading(const fs::path& source, const std::string& inputExtension) {
  const std::string package = officeConvert(source, inputExtension, "docx:MS Word 2007 XML", "docx");
  try {
    return VXMDocxReader::readData(package);
  } catch (const VXMDocxReader::Error& e) {
    if (e.failure == VXMDocxReader::Failure::malformed) throw Failure(Failure::Kind::empty);
    throw Failure(Failure::Kind::unreadable, "The document converter's output could not be read.");
  } catch (const std::exception&) {
    throw Failure(Failure::Kind::unreadable, "The document converter's output could not be read.");
  }
}

// The report of a PDF: its page count and characters of text (and, when
// asked, what else it holds).
Report officeReport(std::string pdf, std::vector<Approximation> approximations, VXMPdfFacts* holds = nullptr) {
  if (pdf.empty()) throw Failure(Failure::Kind::layoutFailed, "The system print engine wrote no PDF.");
  const std::optional<VXMPdfFacts> facts = vxmPdfFacts(pdf);
  if (!facts || facts->pageCount < 1) throw Failure(Failure::Kind::layoutFailed, "The produced PDF has no pages.");
  if (holds) *holds = *facts;
  Report report;
  report.pdf = std::move(pdf);
  report.pageCount = facts->pageCount;
  report.textCharacters = facts->textCharacters;
  report.approximations = std::move(approximations);
  return report;
}

// A Word document laid out and printed by the converter. `known`: our
// reader's reading of it, when it had one (it tells the approximations, and
// that the document is not empty).
Report officePrintedByConverter(const fs::path& url, const VXMDocxReader::Output* known) {
  std::vector<Approximation> approximations;
  if (known && known->hasTables) approximations.push_back(Approximation::tables);
  if (known && known->hasDrawings) approximations.push_back(Approximation::embeddedObjects);
  VXMPdfFacts facts;
  Report report = officeReport(officeConvert(url, "docx", "pdf", "pdf"), std::move(approximations), &facts);
  if (!known && facts.textCharacters == 0 && facts.images == 0) throw Failure(Failure::Kind::empty);
  return report;
}

ReadDocument officeOwnReading(VXMDocxReader::Output o) {
  ReadDocument doc;
  doc.setup = pageSetupOfReader(o.paper, o.margins);
  if (o.hasTables) doc.approximations.push_back(Approximation::tables);
  if (o.hasDrawings) doc.approximations.push_back(Approximation::embeddedObjects);
  doc.text = std::move(o.text);
  return doc;
}

std::string officeJoined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Our reader's reading of a Word document, or none when it refuses it or
// reads no text (logged).
std::optional<VXMDocxReader::Output> officeReadOwn(const fs::path& url) {
  try {
    VXMDocxReader::Output o = VXMDocxReader::read(url);
    if (!o.text.empty()) return o;
  } catch (const std::exception& e) {
    tolvendi::ALog.generic_log(std::string("CO-968: our Word reader refused the document (") + e.what() +
                                   ") — trying the document converter",
                               tolvendi::tlog_level::debug);
  }
  return std::nullopt;
}

}  // namespace

ReadDocument readDocument(const fs::path& url) {
  const std::string ext = officeLowerExtension(url);
  if (ext != "docx" && ext != "rtf" && ext != "rtfd") {
    std::string shown = url.extension().string();
    if (!shown.empty()) shown.erase(0, 1);
    throw Failure(Failure::Kind::unreadable, "Unsupported file kind \u201C" + shown + "\u201D.");
  }
  if (ext == "docx")
    if (std::optional<VXMDocxReader::Output> own = officeReadOwn(url)) return officeOwnReading(std::move(*own));
  VXMDocxReader::Output o = officeConvertedReading(officeConverterInput(url, ext), ext == "docx" ? "docx" : "rtf");
  // The converter's answer has at least the empty paragraph; a document with
  // nothing in it gives only line ends.
  if (o.text.text.find_first_not_of("\n\f") == std::string::npos && !o.hasDrawings) throw Failure(Failure::Kind::empty);
  ReadDocument doc;
  doc.setup = pageSetupOfConverted(o.paper, o.margins);
  doc.approximations = approximationsOf(o.text, o.hasDrawings);
  doc.text = std::move(o.text);
  doc.byConverter = true;
  return doc;
}

Report layOut(const ReadDocument& doc) {
  std::vector<std::string> pdfs;
  for (const VXMStyledText& piece : piecesAtFormFeeds(doc.text)) pdfs.push_back(printPiece(piece, doc.setup));
  const std::optional<std::string> joined = vxmJoinPDFs(pdfs);
  if (!joined || joined->empty()) throw Failure(Failure::Kind::layoutFailed, "The system print engine wrote no PDF.");
  return officeReport(*joined, doc.approximations);
}

Road roadFor(const fs::path& url) {
  if (officeLowerExtension(url) != "docx") return Road::converter;
  try {
    const VXMDocxReader::Output o = VXMDocxReader::read(url);
    return !o.text.empty() && o.leftOut.empty() ? Road::reader : Road::converter;
  } catch (const std::exception&) {
    return Road::converter;
  }
}

Report run(const fs::path& url) {
  if (officeLowerExtension(url) != "docx") return layOut(readDocument(url));
  std::optional<VXMDocxReader::Output> own = officeReadOwn(url);
  // A document our reader refuses is laid out by the converter.
  if (!own) return officePrintedByConverter(url, nullptr);
  // So is one that holds what our reader leaves out or sets otherwise (its
  // pictures, notes, columns, spacing, fonts...); when the converter fails
  // our reader's text is laid out all the same.
  if (!own->leftOut.empty()) {
    try {
      Report report = officePrintedByConverter(url, &*own);
      tolvendi::ALog.generic_log("CO-968: our Word reader leaves out " + officeJoined(own->leftOut) +
                                     " — the document converter laid the document out",
                                 tolvendi::tlog_level::debug);
      return report;
    } catch (const Failure& e) {
      tolvendi::ALog.generic_log("CO-968: the document converter could not lay the document out (" +
                                     e.description() + ") — our reader's text is laid out, without " +
                                     officeJoined(own->leftOut),
                                 tolvendi::tlog_level::warning);
    }
  }
  return layOut(officeOwnReading(std::move(*own)));
}

}  // namespace VXMOfficeImport
