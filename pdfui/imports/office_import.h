// VXMOfficeImport: a Word document (docx), an RTF document or an RTFD package
// as the bytes of a new PDF document, with how many pages and characters of
// text came out and what had to be approximated.
//
// Two roads. A docx our own reader (docx_reader.h) reads in full is laid out
// by us: the text is cut at its form feeds (empty pieces dropped) and each
// piece laid out on pages of the document's paper and margins
// (office_layout.h), printed into its own temporary PDF and joined into one
// (pdf_join.h). A docx our reader refuses, or one that holds what our reader
// leaves out or would set otherwise (pictures, notes, headers, columns, line
// spacing, theme fonts: its leftOut), is laid out and printed by the document
// converter, LibreOffice's headless converter, which reads and lays it out as
// the office suite does; when the converter fails on a document our reader
// did read, our reader's text is laid out after all. RTF and RTFD (its
// "TXT.rtf") are read by the converter, which turns them into Word's format
// for our reader, and laid out by us. The converter runs without a shell on a
// private copy in a private folder, with a profile of its own kept for the
// process, under a time limit and a limit on what it writes. Nothing is
// written next to the source, and every temporary folder is removed.
//
// Synchronous on the caller's thread (the main thread: the layout uses Qt's
// text engine).
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/imports/docx_reader.h"
#include "pdfui/imports/styled_text.h"

namespace VXMOfficeImport {

enum class Approximation { tables, embeddedObjects };
// "tables", "embedded objects".
std::string rawValue(Approximation a);
std::optional<Approximation> approximationFromRaw(const std::string& raw);

struct Report {
  std::string pdf;
  int64_t pageCount = 0;
  int64_t textCharacters = 0;
  std::vector<Approximation> approximations;  // at most one of each, in case order
};

class Failure : public std::exception {
 public:
  enum class Kind { unreadable, layoutFailed, empty };
  Failure(Kind k, std::string d = {}) : kind(k), detail(std::move(d)), text_(describe(k, detail)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  // The text for the user.
  const std::string& description() const { return text_; }
  Kind kind;
  std::string detail;

 private:
  static std::string describe(Kind k, const std::string& detail);
  std::string text_;
};

// Paper and margins in points.
struct PageSetup {
  double paperWidth = 612, paperHeight = 792;
  double left = 72, right = 72, top = 72, bottom = 72;
  bool operator==(const PageSetup&) const = default;
};

// The page setup of our reader's answer: its paper when both sides are at
// least 72, its margins as they are.
PageSetup pageSetupOfReader(const std::optional<VXMDocxReader::PaperSize>& paper,
                            const std::optional<VXMDocxReader::Margins>& margins);
// The page setup of the converter's answer (the document's own attributes):
// a paper with both sides above 1, margins not negative, else the defaults;
// then sides whose margins leave less than 36 points become 72.
PageSetup pageSetupOfConverted(const std::optional<VXMDocxReader::PaperSize>& paper,
                               const std::optional<VXMDocxReader::Margins>& margins);

// The approximations styled text calls for: a paragraph in a table cell, an
// attachment (or a drawing the reader left out).
std::vector<Approximation> approximationsOf(const VXMStyledText& text, bool hasDrawings);

// The text cut at its form feeds, empty pieces dropped.
std::vector<VXMStyledText> piecesAtFormFeeds(const VXMStyledText& text);

// The document converter: the program and its limits (tests give a stub).
struct Converter {
  std::string program = "soffice";
  std::chrono::milliseconds timeLimit{120'000};
  // Largest file it may write, and the largest output read back.
  uint64_t maxOutputBytes = uint64_t(256) << 20;
};
Converter& converter();

// The document read into styled text with its page setup and
// approximations, by our reader (a docx it reads) or the converter's reading;
// throws Failure.
struct ReadDocument {
  VXMStyledText text;
  PageSetup setup;
  std::vector<Approximation> approximations;
  bool byConverter = false;
};
ReadDocument readDocument(const std::filesystem::path& url);

// The road a document takes: our reader and layout, or the document converter.
enum class Road { reader, converter };
// The road of the file when the converter works: our reader's for a docx it
// reads in full (nothing left out), the converter's for everything else.
// Reads the file; never throws.
Road roadFor(const std::filesystem::path& url);

// Styled text laid out on pages by our layout and printed (our road's
// second half); throws Failure.
Report layOut(const ReadDocument& doc);

// The whole import; throws Failure.
Report run(const std::filesystem::path& url);

}  // namespace VXMOfficeImport
