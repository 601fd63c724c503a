// The annotation palettes' rules without a window: decoding the model's
// JSON (strict for the annotations palette, lenient for the Edit palette),
// grouping, the row texts by kind, the status line, note colours, note
// dates, where a popup stands beside its note, colour texts, swatches and
// the 16-bit samples of a sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "pdfui/annotations/annotations_model.h"
#include "pdfui/annotations/edit_palette_model.h"
#include "pdfui/annotations/note_popup_model.h"
#include "pdfui/annotations/sound_capture.h"

namespace {

using namespace vxm::pdfui;

// Builds a record with the keys the strict decoder asks for. The extra text goes in just before
// the closing brace, so it must bring its own leading comma. pageIndex has to stay the first key,
// because a test below cuts the record at a fixed offset.
std::string annots_record(int64_t page, int64_t obj, const std::string& extra = "") {
  return "{\"pageIndex\":" + std::to_string(page) + ",\"objNum\":" + std::to_string(obj) +
         ",\"cls\":\"note\",\"subtype\":\"/Text\",\"author\":\"A\",\"contents\":\"c\",\"date\":\"D:2025\","
         "\"minted\":false,\"rect\":{\"x\":1,\"y\":2,\"w\":3,\"h\":4}" +
         extra + "}";
}

TEST(AnnotationsDecoding, StrictArrayOrNothing) {
  struct Case {
    std::string text;
    bool decodes;
    size_t count;
  };
  const std::string noDate = "{\"pageIndex\":0,\"objNum\":1,\"cls\":\"note\",\"subtype\":\"/Text\",\"author\":\"\","
                             "\"contents\":\"\",\"minted\":false,\"rect\":{\"x\":0,\"y\":0,\"w\":1,\"h\":1}}";
  // The string page is made by cutting the first 14 characters, {"pageIndex":0, and putting a
  // quoted page in their place; this fits a page of one digit. One bad record refuses the whole
  // array, even beside a good one.
  const Case cases[] = {
      {"[]", true, 0},
      {"[" + annots_record(0, 5) + "]", true, 1},
      {"[" + annots_record(0, 5, ",\"color\":[1,0,0]") + "]", true, 1},
      {"[" + annots_record(0, 5) + "," + noDate + "]", false, 0},                      // one record lacks "date"
      {"[" + annots_record(0, 5, ",\"color\":\"red\"") + "]", false, 0},              // colour of another type
      {"[{\"pageIndex\":\"0\"" + annots_record(0, 5).substr(14) + "]", false, 0},     // a string page
      {"[" + annots_record(0, 5).replace(annots_record(0, 5).find("false"), 5, "0") + "]", false, 0},  // minted 0
      {"{}", false, 0},
      {"not json", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An empty array decodes to zero records, which is not the same as no value, so the count is
    // compared just where there is one.
    const auto decoded = decodeAnnotationsJSON(c.text);
    EXPECT_EQ(decoded.has_value(), c.decodes);
    if (decoded) {
      EXPECT_EQ(decoded->size(), c.count);
    }
  }
}

TEST(AnnotationsModel, GroupsByPageInArrayOrderAndForgetsVanishedSelection) {
  // The model gets an empty document pointer; the list is filled by handing JSON straight to
  // apply.
  VXMAnnotationsVM vm{std::weak_ptr<VXMDocManager>()};
  int announced = 0;
  vm.changes.observe([&] { ++announced; });
  // The pages arrive as 3, 0, 3, 3 and object 30 comes twice, to tell sorting by page from the
  // order within a page.
  vm.apply("[" + annots_record(3, 30) + "," + annots_record(0, 10) + "," + annots_record(3, 20) + "," +
           annots_record(3, 30, ",\"color\":[0,0,1]") + "]");
  ASSERT_EQ(vm.groups().size(), 2u);
  EXPECT_EQ(vm.groups()[0].page, 0);
  EXPECT_EQ(vm.groups()[1].page, 3);
  // Within a page the JSON's order; a repeated object number lists twice, the map keeps one.
  std::vector<int64_t> ids;
  for (const VXMAnnotationRow& r : vm.groups()[1].rows) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{30, 20, 30}));
  EXPECT_EQ(vm.byId().size(), 3u);
  EXPECT_EQ(vm.byId().at(30).rect, gfx::Rect::XYWH(1, 2, 3, 4));
  EXPECT_GT(announced, 0);
  // The summary counts the map's objects, 10, 20 and 30, and not the four rows.
  EXPECT_EQ(annotationsSummary(vm.byId().size(), vm.groups().size()), "3 annotations on 2 pages.");

  // A text that does not decode empties the list but keeps what is edited.
  vm.apply("[" + annots_record(1, 7, ",\"color\":7") + "]");
  EXPECT_TRUE(vm.groups().empty());
  EXPECT_TRUE(vm.byId().empty());
  EXPECT_FALSE(vm.supported());  // no document: never supported
  EXPECT_FALSE(vm.canDelete());
  EXPECT_FALSE(vm.isToolAvailable(vxm_tool::tool_pdf_highlight));
}

TEST(AnnotationsModel, RowTextsByKind) {
  struct Case {
    const char* cls;
    const char* subtype;
    const char* label;
    const char* symbol;
  };
  // The class is matched first, then the subtype within markup and textMarkup. A subtype without
  // its own entry falls back to Drawing or Text Markup, and any other class shown here gives
  // Annotation whatever its subtype.
  const Case cases[] = {
      {"note", "/Text", "Note", "note.text"},          {"sound", "/Sound", "Sound", "speaker.wave.2"},
      {"stamp", "/Stamp", "Stamp", "checkmark.seal"},  {"markup", "/Square", "Rectangle", "rectangle"},
      {"markup", "/Circle", "Ellipse", "circle"},      {"markup", "/Line", "Line", "line.diagonal"},
      {"markup", "/Ink", "Freehand", "scribble"},      {"markup", "/Polygon", "Drawing", "pencil.tip"},
      {"textMarkup", "/Highlight", "Highlight", "highlighter"},
      {"textMarkup", "/StrikeOut", "Strikeout", "strikethrough"},
      {"textMarkup", "/Underline", "Underline", "underline"},
      {"textMarkup", "/Squiggly", "Text Markup", "textformat"},
      {"textBox", "/FreeText", "Annotation", "note.text"},
      {"annotation", "/Link", "Annotation", "note.text"},
      {"Note", "/Text", "Annotation", "note.text"},  // case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.subtype);
    VXMAnnotationRow row;
    row.cls = c.cls;
    row.subtype = c.subtype;
    EXPECT_EQ(row.kindLabel(), c.label);
    EXPECT_EQ(row.kindSymbol(), c.symbol);
  }
}

TEST(AnnotationsModel, DetailAndTooltip) {
  VXMAnnotationRow row;
  row.cls = "textMarkup";
  row.subtype = "/Highlight";
  // Page indices start at 0, so 2 is shown as page 3.
  row.page = 2;
  row.author = "Reviewer";
  row.minted = true;
  EXPECT_EQ(row.tooltip(), "Highlight \u2014 page 3 \u00B7 by Reviewer \u00B7 unsaved \u2014 it enters the file on the next save");
  row.author.clear();
  row.minted = false;
  // A part that does not apply disappears together with its separator.
  EXPECT_EQ(row.tooltip(), "Highlight \u2014 page 3");
  // Contents of nothing but white space count as empty, so the detail falls back to the author,
  // and to an empty text when there is none.
  row.contents = " \n\t \n";
  EXPECT_EQ(row.detailText(), "");
  row.author = "Ann";
  EXPECT_EQ(row.detailText(), "Ann");
  // Real contents are trimmed and go before the author.
  row.contents = "\n  Fix the date \n";
  EXPECT_EQ(row.detailText(), "Fix the date");
  EXPECT_EQ(annotationsSummary(0, 0), "No annotations.");
  EXPECT_EQ(annotationsSummary(1, 1), "1 annotation on 1 page.");
}

TEST(AnnotationsModel, NoteColoursStoredTexts) {
  const char* expected[] = {"#FFE633", "#4D8CFF", "#4DCC66", "#FF73B3", "#9966E6", "#FF9933", "#F24D40", "#99999E"};
  // The size is asserted first because the loop indexes both lists up to 8; the colours are
  // compared by position, so their order counts too.
  ASSERT_EQ(noteColors().size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(noteColors()[i].storedText(), expected[i]) << noteColors()[i].name;
}

TEST(NotePopupTexts, DatesAndHeader) {
  // Fixes the time zone so the expected texts do not depend on the machine. tzset makes the C
  // library take up the new value, which then holds for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    const char* in;
    const char* out;
  };
  // The clock time is shown as written, without applying the offset: 14:05:07+01'00' stays 2:05:07
  // PM, where a conversion to UTC would give 1:05:07. The D: prefix may be absent and a missing
  // time means midnight. Text with fewer than eight digits, or with an impossible month, comes
  // back unchanged.
  const Case cases[] = {
      {"D:20250304140507+01'00'", "3/4/25, 2:05:07 PM"},
      {"D:20250304", "3/4/25, 12:00:00 AM"},
      {"20251231235959Z", "12/31/25, 11:59:59 PM"},
      {"D:2025030", "D:2025030"},
      {"yesterday", "yesterday"},
      {"D:20251340", "D:20251340"},  // month 13
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(formatPdfNoteDate(c.in), c.out) << c.in;
  // The dot stands between author and date just when both are present.
  EXPECT_EQ(noteHeaderText("Ann", "3/4/25"), "Ann \u00B7 3/4/25");
  EXPECT_EQ(noteHeaderText("", "3/4/25"), "3/4/25");
  EXPECT_EQ(noteHeaderText("Ann", ""), "Ann");
}

TEST(NotePopupTexts, PlaceBeside) {
  // Rectangles y up: left, bottom (min y), right, top (max y). Screen 0..1440 x 0..900.
  const gfx::Rect screen{0, 0, 1440, 900};
  struct Case {
    const char* what;
    gfx::Rect note;
    VXMNoteTail tail;
    double x, y, tailCentre;
  };
  // x is the note's right edge plus 2. tailCentre is measured up from the bubble's bottom, so y +
  // tailCentre is the note's middle: 200 + 210 = 410. At the top, 890 - 210 = 680 is lowered to
  // 652, which leaves 8 above a bubble 240 high, and the tail moves to 238. At the bottom, 10 -
  // 210 is raised to 8, and the tail drops to 2.
  const Case cases[] = {
      {"right of the note, tail at its middle", {100, 400, 120, 420}, VXMNoteTail::left, 122, 200, 210},
      {"near the right edge: on the left", {1300, 400, 1320, 420}, VXMNoteTail::right, 885, 200, 210},
      {"at the top: 8 inside, tail moved up", {100, 880, 120, 900}, VXMNoteTail::left, 122, 652, 238},
      {"at the bottom: 8 inside", {100, 0, 120, 20}, VXMNoteTail::left, 122, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VXMNotePlacement p = placeBeside(c.note, screen);
    EXPECT_EQ(p.tail, c.tail);
    EXPECT_DOUBLE_EQ(p.x, c.x);
    EXPECT_DOUBLE_EQ(p.y, c.y);
    EXPECT_DOUBLE_EQ(p.tailCenterY, c.tailCentre);
  }
  // The tail never comes nearer than 20 points to the bubble's edges.
  EXPECT_EQ(drawnTailCenter(238), 220);
  EXPECT_EQ(drawnTailCenter(2), 20);
  EXPECT_EQ(drawnTailCenter(120), 120);
}

TEST(EditPaletteTexts, HexConversions) {
  const auto c = hexToComponents("#1A2B3C");
  ASSERT_TRUE(c);
  // Each pair of digits is divided by 255: 0x1A is 26, and 26 / 255 is about 0.102.
  EXPECT_NEAR((*c)[0], 0.102, 0.001);
  EXPECT_NEAR((*c)[1], 0.169, 0.001);
  EXPECT_NEAR((*c)[2], 0.235, 0.001);
  EXPECT_EQ(hexToComponents("1A2B3C"), c);
  // The # is optional, but there may be just one, followed by exactly six hex digits.
  for (const char* bad : {"#1A2B3", "none", "", "#1A2B3CFF", "#GGGGGG", "##1A2B3C"})
    EXPECT_FALSE(hexToComponents(bad)) << bad;
  // Components are clamped to 0 to 1 before scaling, and then rounded: 0.5 x 255 = 127.5 becomes
  // 128, 0x80.
  EXPECT_EQ(hexFromComponents({1.2, -0.1, 0.5}), "#FF0080");
  EXPECT_FALSE(hexFromComponents({1, 0, 0, 1}));
  EXPECT_FALSE(hexFromComponents({}));
}

TEST(EditPaletteTexts, SwatchMatches) {
  const std::array<double, 3> preset1{0.78, 0.24, 0.19};
  EXPECT_TRUE(swatchMatches(std::vector<double>{0.79, 0.25, 0.18}, preset1));
  // The tolerance of 0.02 is inclusive. In doubles 0.80 - 0.78 comes out slightly above 0.02, so a
  // bare comparison with 0.02 would refuse this colour.
  EXPECT_TRUE(swatchMatches(std::vector<double>{0.80, 0.22, 0.21}, preset1));  // 0.02 each
  EXPECT_FALSE(swatchMatches(std::vector<double>{0.81, 0.24, 0.19}, preset1));
  EXPECT_FALSE(swatchMatches(std::vector<double>{0.78, 0.24, 0.19, 1}, preset1));
  EXPECT_FALSE(swatchMatches(std::nullopt, preset1));
}

TEST(EditPaletteTexts, MarkupDecodingAndKinds) {
  const std::vector<VXMMarkupRow> rows = decodeMarkupsJSON(
      "[{\"objNum\":4,\"kind\":\"ink\",\"minted\":true,\"color\":[0,0,1],\"width\":3,\"opacity\":0.5,\"dash\":[4,2]},"
      "{\"objNum\":5},"                                                       // no kind: skipped
      "{\"objNum\":6,\"kind\":\"polygon\",\"color\":\"red\",\"width\":\"3\"},"  // fall-backs
      "{\"objNum\":7,\"kind\":\"square\",\"interior\":[1,1,0],\"minted\":1}]");
  // The record without a kind is dropped alone, so the later ones move up: rows[1] is object 6.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].kind, "ink");
  EXPECT_TRUE(rows[0].minted);
  EXPECT_EQ(rows[0].dash, (std::vector<double>{4, 2}));
  EXPECT_EQ(rows[1].objNum, 6);
  // A value of the wrong type gives its default and keeps the row: black, width 1, opacity 1. The
  // string "3" is not converted to a number.
  EXPECT_EQ(rows[1].color, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(rows[1].width, 1);
  EXPECT_EQ(rows[1].opacity, 1);
  EXPECT_FALSE(rows[1].takesFill());
  EXPECT_EQ(markupKindName("polygon"), "Polygon");
  EXPECT_EQ(markupKindSymbol("polygon"), "square.on.square");
  EXPECT_TRUE(rows[2].takesFill());
  EXPECT_FALSE(rows[2].minted);  // 1 is no Boolean
  EXPECT_EQ(rows[2].interior, (std::vector<double>{1, 1, 0}));
  // An element that is not an object refuses the whole array, unlike a record that merely lacks a
  // key.
  EXPECT_TRUE(decodeMarkupsJSON("[1, {\"objNum\":1,\"kind\":\"ink\"}]").empty());  // not an array of objects
  // This palette has its own names: ink is Pencil here and Freehand in the annotations list.
  struct Kind {
    const char* kind;
    const char* name;
    const char* symbol;
  };
  for (const Kind& k : {Kind{"ink", "Pencil", "scribble"}, Kind{"square", "Rectangle", "rectangle"},
                        Kind{"circle", "Ellipse", "circle"}, Kind{"line", "Line", "line.diagonal"}}) {
    EXPECT_EQ(markupKindName(k.kind), k.name);
    EXPECT_EQ(markupKindSymbol(k.kind), k.symbol);
  }
  // The dash must match a known pattern exactly. No dash gives style 0, while an unknown one such
  // as 3, 3 gives no value at all, so the two must not be confused.
  EXPECT_EQ(borderStyleOf({}), 0);
  EXPECT_EQ(borderStyleOf({4, 2}), 1);
  EXPECT_EQ(borderStyleOf({1, 2}), 2);
  EXPECT_FALSE(borderStyleOf({3, 3}));
}

TEST(SoundSamples, SixteenBitBigEndian) {
  // Input is clamped to -1 to 1 and scaled by 32767 on both sides, so -32768 does not occur.
  EXPECT_EQ(pcm16FromFloat(-1.0f), -32767);
  EXPECT_EQ(pcm16FromFloat(-2.0f), -32767);
  EXPECT_EQ(pcm16FromFloat(1.0f), 32767);
  // Converting NaN to an integer is undefined in C++, so it must be settled before the cast; it
  // ends at the upper limit.
  EXPECT_EQ(pcm16FromFloat(std::nanf("")), 32767);
  // 0.5 x 32767 = 16383.5.
  EXPECT_EQ(pcm16FromFloat(0.5f), 16383);  // truncated towards zero
  EXPECT_EQ(pcm16FromFloat(-0.5f), -16383);
  std::string out;
  // -2 is 0xFFFE in two's complement, and the high byte is written first whatever the machine's
  // own byte order.
  appendBigEndian16(out, int16_t(-2));
  appendBigEndian16(out, int16_t(0x1234));
  EXPECT_EQ(out, std::string("\xFF\xFE\x12\x34", 4));
}

}  // namespace
