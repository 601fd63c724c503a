// VXMDocxReader::read: a Word document (a DOCX package) as styled text, with
// the page size and margins of its last section and two flags for what was
// left out. It reads "word/document.xml", "word/styles.xml" and
// "word/numbering.xml" through the ZIP reader and nothing else: paragraphs,
// runs, tabs, breaks, symbols, numbered and bulleted lists, tables, page size
// and margins; drawings, deletions, alternate-content fallbacks and note or
// comment references are skipped. Formatting rules: docx_styles.h. What it
// met and left out, or would set otherwise than the document asks, it names
// in the answer (leftOut), so that the import can have the document laid
// out elsewhere. Plain C++ (fonts are resolved through fontconfig); any
// thread.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdfui/imports/docx_styles.h"
#include "pdfui/imports/styled_text.h"

namespace VXMDocxReader {

struct PaperSize {
  double width = 0, height = 0;  // points
  bool operator==(const PaperSize&) const = default;
};
struct Margins {
  double top = 72, left = 72, bottom = 72, right = 72;  // points
  bool operator==(const Margins&) const = default;
};

struct Output {
  VXMStyledText text;
  std::optional<PaperSize> paper;
  std::optional<Margins> margins;
  bool hasDrawings = false;
  bool hasTables = false;
  // What the document holds that the text leaves out or sets otherwise, in
  // this order: "pictures and objects", "footnotes and endnotes", "headers
  // and footers", "columns", "sections" (a section break: a new page, perhaps
  // another paper), "table styles" (that format the text of their cells),
  // "line spacing", "contextual spacing", "theme fonts", "tab
  // stops" (of the body, and of the styles and document defaults its
  // paragraphs and runs take). Empty when the text shows the document as it
  // asks to be laid out.
  std::vector<std::string> leftOut;
};

enum class Failure { notAZip, noDocument, malformed };

class Error : public std::exception {
 public:
  explicit Error(Failure f) : failure(f) {}
  const char* what() const noexcept override;
  Failure failure;
};

// Reads the package. Throws Error (noDocument, malformed), the ZIP reader's
// VXMZipReader::Error for an archive it cannot read, or the file's error.
Output read(const std::filesystem::path& url);
// The same over the package's bytes.
Output readData(std::string_view package);

// The document part alone over a style sheet and numbering (the body's
// reading; tests and the fuzz target call it). Throws Error(malformed).
Output readDocumentPart(std::string_view documentXML, const StyleSheet& styles, Numbering numbering);

// The installed family a document font name stands for: the name itself
// when installed, else by the known names ("Calibri" "Helvetica Neue",
// "Cambria" "Georgia", ...), else "Times New Roman"; unset or empty gives
// "Times New Roman".
std::string fontFamily(const std::optional<std::string>& name, const std::set<std::string>& installed);
// The text attributes of run properties: the font resolved through the font
// manager (the family, then "Times New Roman", then the system's default
// face), 12 points unless sized, the traits, underline, strike and colour.
VXMTextAttributes attributes(const RunProps& props, const std::set<std::string>& installed);
// The installed families, once per process.
const std::set<std::string>& installedFamilies();

}  // namespace VXMDocxReader
