// Preparation of SVG text from outside: expands the entities of an internal
// DTD subset and applies style sheets as presentation attributes, so that
// the reader receives plain markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svgscene {

struct PrepareResult {
  std::string text;
  int32_t rules = 0;
  int32_t rulesApplicable = 0;
  int32_t unsupported = 0;
  int32_t elementsStyled = 0;
  int32_t attributesWritten = 0;
  int32_t classesRemoved = 0;
  int32_t entitiesExpanded = 0;
  bool doctypeRemoved = false;
  std::vector<std::string> warnings;
  bool changed = false;
  // Entity expansion would have passed its bounds: the document type
  // declaration and every reference were left as they stood.
  bool entityLimitReached = false;
  // The encoding the XML declaration names, where it is none this system
  // reads: the text is then empty (nothing of it was read).
  std::string unsupportedEncoding;
};

// Bounds of entity expansion: the expanded text may grow by at most this
// many bytes over the input, with at most this many references replaced.
inline constexpr size_t kMaxEntityGrowth = size_t(16) << 20;
inline constexpr int32_t kMaxEntityExpansions = 1000000;

struct TextEdit {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

// Style sheets from outside the drawing, named by an xml-stylesheet
// instruction before its root element or an "@import" at the head of a
// sheet: the reader gives the text of the sheet an href names (a relative
// href of an imported sheet joined to its importer's first, "../" steps
// kept where they lead above the drawing's), or nothing, and the sheet is
// then skipped. Preparation itself opens no file; without a reader (text
// with no file of its own) no outside sheet is read.
using SheetReader = std::function<std::optional<std::string>(std::string_view href)>;
struct PrepareOptions {
  SheetReader readSheet;
};

// Bounds of outside sheets: the largest sheet read, how deep imports are
// followed (the instruction's sheet counted as the first), and how many
// sheets one preparation reads in all (a sheet imported twice counted
// twice), so that sheets importing several others each stay within it.
inline constexpr size_t kMaxSheetBytes = size_t(1) << 20;
inline constexpr int kMaxSheetDepth = 8;
inline constexpr int kMaxSheetReads = 64;

// A reader of sheets inside `folder` (the drawing's own): relative hrefs
// and file URLs naming a regular file under it no larger than
// kMaxSheetBytes; nothing for any other href. An empty folder reads none.
SheetReader folder_sheet_reader(std::string folder);

PrepareResult prepare_svg(std::string_view text, const PrepareOptions& options = {});
// Reads UTF-16 text (a byte order mark, or "<" as its first unit) into
// UTF-8 in place, as prepare_svg reads it, where its first character after
// any blanks is "<"; false, leaving the bytes alone, for anything else.
bool read_utf16_into_utf8(std::string& text);
// The encoding the text's XML declaration names, as written, when it is
// none this system reads into UTF-8 (the C library's iconv decides); empty
// for every text that is read.
std::string unsupported_encoding(std::string_view text);
// True when prepare_svg would give the text back as it stands, unchanged
// and with nothing to report (no document type declaration, no style
// sheet): a reader may then parse the text itself instead of the copy.
bool prepare_keeps_text(std::string_view text, const PrepareOptions& options = {});
// The text a reader takes: the text itself when preparing would keep it,
// else its prepared copy, held in storage (most texts are never copied).
std::string_view prepared_text(std::string_view text, std::string& storage, const PrepareOptions& options = {});

// True when a declared value is plainly none the property takes (a colour
// property's hash that is no colour, word that is no colour or keyword of
// it, number or length, or colour function with parentheses out of balance
// or without three channels; a keyword property's unknown word); the
// property name is in lower case. Such a declaration is dropped, leaving an
// earlier one in force.
bool css_declaration_invalid(std::string_view property, std::string_view value);

// The CSS transform property's value in the transform attribute's form:
// lengths in px and angles in deg, rad, grad or turn made plain numbers,
// translateX/Y, scaleX/Y and skew spelled as the attribute spells them,
// "none" empty. Nothing for a value of any other form.
std::optional<std::string> css_transform_as_attribute(std::string_view value);

// A declared value with the escapes outside its quoted strings read ("gr\65 en"
// is "green"); a string keeps its own, which its reader takes.
std::string css_value_unescaped(std::string_view value);

// Where the declaration that starts at `from` ends: the first semicolon not
// escaped, quoted or inside a function's parentheses, or text.size(); at
// the text's end, how many parentheses are open and whether a quote is.
size_t css_declaration_end(std::string_view text, size_t from, int* open_parentheses = nullptr,
                           bool* open_quote = nullptr);

// Supported presentation properties found in a declaration block, in order,
// without those css_declaration_invalid drops.
std::vector<std::pair<std::string, std::string>> parse_declaration_block(std::string_view text);

// Applies the edits as if one by one from the largest begin offset down;
// edits outside the text or with end before begin are skipped.
std::string apply_text_edits(std::string_view text, std::vector<TextEdit> edits);

}  // namespace svgscene
