// VXMStyledText: styled text as the Office import carries it from a reader to
// the page layout: UTF-8 text with character attributes over ranges, a
// paragraph style over each paragraph's range (alignment, spacing, indents,
// tab stops, the table cell it sits in) and the tables those cells belong to.
// It stands where the platform's attributed strings are not at hand; the
// layout (office_layout.h) turns it into laid-out pages. Plain C++.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VXMTextColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const VXMTextColor&) const = default;
};

// The font of a run: an installed family, its size in points, the traits and
// the weight on the 0 to 15 scale (5 regular, 9 bold).
struct VXMTextFont {
  std::string family;
  double size = 12;
  bool bold = false, italic = false;
  int weight = 5;
  bool operator==(const VXMTextFont&) const = default;
};

struct VXMTextAttributes {
  VXMTextFont font;
  bool underline = false, strike = false;
  std::optional<VXMTextColor> color;  // none: the default text colour
  bool operator==(const VXMTextAttributes&) const = default;
};

enum class VXMTextAlignment { natural, left, center, right, justified };

// A paragraph inside a table cell: the cell's grid position and look.
struct VXMTextTableBlock {
  int table = 0;  // index into VXMStyledText::tables
  int row = 0, rowSpan = 1, column = 0, columnSpan = 1;
  double borderWidth = 0.5;  // points
  VXMTextColor borderColor{0.6, 0.6, 0.6, 1};
  double padding = 3;  // points
  bool operator==(const VXMTextTableBlock&) const = default;
};

struct VXMParagraphStyle {
  VXMTextAlignment alignment = VXMTextAlignment::natural;
  double spaceBefore = 0, paragraphSpacing = 0;  // points before and after
  double headIndent = 0, firstLineHeadIndent = 0;
  std::vector<double> tabStops;    // left-aligned, points
  double defaultTabInterval = 0;   // 0: the layout's own
  std::optional<VXMTextTableBlock> block;
  bool operator==(const VXMParagraphStyle&) const = default;
};

struct VXMTextTable {
  int columns = 1;
  bool collapsesBorders = true;
  bool operator==(const VXMTextTable&) const = default;
};

struct VXMStyledText {
  struct Run {
    size_t start = 0, end = 0;  // byte offsets into text
    VXMTextAttributes attributes;
    bool operator==(const Run&) const = default;
  };
  struct Paragraph {
    size_t start = 0, end = 0;
    VXMParagraphStyle style;
    bool operator==(const Paragraph&) const = default;
  };

  std::string text;
  std::vector<Run> runs;              // in text order, not overlapping
  std::vector<Paragraph> paragraphs;  // in text order, not overlapping
  std::vector<VXMTextTable> tables;
  // Pictures and objects the text holds in place (each one character of the
  // text, U+FFFC); the layout leaves their place empty.
  size_t attachments = 0;

  size_t length() const { return text.size(); }
  bool empty() const { return text.empty(); }
  // Appends text in the attributes (nothing for empty text).
  void append(std::string_view piece, const VXMTextAttributes& attributes);
  // Puts text in at a byte offset; what starts at or after it moves along.
  void insert(size_t at, std::string_view piece, const VXMTextAttributes& attributes);
  // The attributes of the character at a byte offset; none past the runs.
  const VXMTextAttributes* attributesAt(size_t at) const;
  // Sets the paragraph style of [start, end), replacing what covered it.
  void setParagraphStyle(size_t start, size_t end, const VXMParagraphStyle& style);
  // The part [start, end): its runs, paragraphs and tables cut to it.
  VXMStyledText slice(size_t start, size_t end) const;
};
