// The panel record read from the description in pieces: whatever changed
// between two reads, it is the record the whole text gives, and only the
// pieces that changed are decoded again.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/panel/panel_decoder.h"
#include "engines/panel/selected_panel.h"
#include "scene/paint/panel_parts.h"

namespace {

using Piece = svgscene::PanelDescriptionPiece;

uint64_t decoder_serials = 100;

// A piece with a serial of its own, or with none (0).
Piece decoder_piece(const std::string& id, const std::string& fill, bool named = true) {
  Piece p;
  p.serial = named ? ++decoder_serials : 0;
  p.text = std::make_shared<const std::string>(R"({"tag":"rect","attributes":{"id":")" + id + R"(","fill":")" + fill +
                                               R"(","rx":3},"text":"t)" + id + R"("})");
  return p;
}

Piece decoder_raw(const char* text) {
  Piece p;
  p.serial = ++decoder_serials;
  p.text = std::make_shared<const std::string>(text);
  return p;
}

// A several-element description around the pieces.
svgscene::PanelDescriptionParts decoder_parts(std::vector<Piece> pieces, const std::string& fill = "#ff0000") {
  svgscene::PanelDescriptionParts p;
  p.text = R"({"has_selection":true,"multiselected":)" + std::to_string(pieces.size()) +
           R"(,"svgMultiElements":[)";
  p.list_at = p.text.size();
  p.text += R"(],"fill_mixed":false,"blend":")" + fill + R"(","opacity":50})";
  p.elements = std::move(pieces);
  return p;
}

void expect_whole_road(const std::shared_ptr<const SVGSelectedPanel>& got, const svgscene::PanelDescriptionParts& p) {
  const std::shared_ptr<const SVGSelectedPanel> whole = SVGSelectedPanel::fromJSONText(p.joined());
  ASSERT_EQ(got == nullptr, whole == nullptr);
  if (got) { EXPECT_EQ(*got, *whole); }
}

}  // namespace

TEST(PanelDecoder, DecodesOnlyChangedPiecesAndAlwaysGivesTheWholeTextsRecord) {
  const Piece a = decoder_piece("a", "red"), b = decoder_piece("b", "blue"), c = decoder_piece("c", "green");
  VXMPanelDecoder decoder;
  auto first = decoder_parts({a, b, c});
  const auto r1 = decoder.decode(first);
  expect_whole_road(r1, first);
  EXPECT_EQ(decoder.last_decoded(), 3u);
  ASSERT_EQ(r1->svgMultiElements.size(), 3u);

  struct Case {
    const char* what;
    svgscene::PanelDescriptionParts parts;
    size_t decoded;
  };
  const Piece b2 = decoder_piece("b", "black"), u = decoder_piece("u", "none", false);
  Piece b2_again = b2;
  b2_again.text = std::make_shared<const std::string>(*b2.text);
  Piece u_again = decoder_piece("u", "none", false);
  const Case cases[] = {
      {"the same pieces again", decoder_parts({a, b, c}), 0},
      {"one piece changed", decoder_parts({a, b2, c}), 1},
      {"the same serial, its text copied", decoder_parts({a, b2_again, c}), 0},
      {"a piece without a serial", decoder_parts({a, b2, c, u}), 1},
      {"the same text without a serial", decoder_parts({a, b2, c, u_again}), 0},
      {"the same text under a new serial", decoder_parts({a, decoder_piece("b", "black"), c, u}), 1},
      {"the head changed, the pieces not", decoder_parts({a, b2, c, u}, "multiply"), 1},
      {"another order of another size", decoder_parts({c, a, b2}), 0},
      {"one dropped, one added", decoder_parts({a, decoder_piece("d", "red")}), 1},
      {"the list grew", decoder_parts({a, b, c, decoder_piece("e", "none")}), 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto r = decoder.decode(k.parts);
    expect_whole_road(r, k.parts);
    EXPECT_EQ(decoder.last_decoded(), k.decoded);
  }
  // Nothing changed since the last read: the record itself comes back.
  const auto again = decoder_parts({a, b, c, decoder_piece("e", "none"), decoder_piece("v", "red", false)});
  const auto r2 = decoder.decode(again);
  EXPECT_EQ(decoder.decode(again), r2);
  EXPECT_EQ(decoder.last_decoded(), 0u);
}

TEST(PanelDescriptionParts, WhatTheListDoesNotReadIsDecidedByTheWholeText) {
  const Piece a = decoder_piece("a", "red");
  struct Case {
    const char* what;
    svgscene::PanelDescriptionParts parts;
  };
  svgscene::PanelDescriptionParts single;
  single.text = R"({"has_selection":true,"multiselected":0,"tagName":"rect","opacity":40})";
  svgscene::PanelDescriptionParts empty_head = decoder_parts({a, a});
  empty_head.text = "{bad";
  empty_head.list_at = 1;
  const Case cases[] = {
      // An entry that is not an object empties the whole list.
      {"a number among the pieces", decoder_parts({a, decoder_raw("5")})},
      {"an array among the pieces", decoder_parts({decoder_raw("[1]"), a})},
      // Text that is not JSON fails the whole description.
      {"a piece that is not JSON", decoder_parts({a, decoder_raw("{\"tag\":")})},
      {"a head that is not JSON", empty_head},
      {"a description without a list", single},
      {"a piece the reader leaves to the fallback", decoder_parts({a, decoder_raw(R"({"tag":"g","attributes":{"rx":1e999}})")})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    VXMPanelDecoder fresh, warmed;
    warmed.decode(decoder_parts({a, decoder_piece("b", "blue")}));
    expect_whole_road(fresh.decode(k.parts), k.parts);
    expect_whole_road(warmed.decode(k.parts), k.parts);
    // Read again after a failure or a fallback: still the whole text's record.
    expect_whole_road(warmed.decode(k.parts), k.parts);
  }
}

// A record stands for its text: decoded directly, it gives the element its
// text gives, or nothing where the text reads to nothing or needs the full
// parser; in a description, the decoder's record is the whole text's.
TEST(PanelDecoder, RecordsDecodeAsTheirText) {
  using Record = svgscene::PanelElementRecord;
  auto record = [](std::vector<std::pair<std::string_view, std::string>> attrs, bool box = false,
                   std::array<std::string, 4> numbers = {"1", "2.5", "-0", "0.333333"}) {
    Record r;
    r.tag = "rect";
    r.attributes = std::move(attrs);
    r.has_box = box;
    if (box) r.box = std::move(numbers);
    return r;
  };
  struct Case {
    const char* what;
    Record record;
    bool direct;  // fromRecord answers (else the text decides)
  };
  const Case cases[] = {
      {"plain", record({{"id", "r1"}, {"fill", "#ff0000"}, {"stroke-width", "2.5"}, {"rx", "3"}}), true},
      {"box", record({{"id", "r1"}}, true), true},
      {"whole numbers in the box", record({}, true, {"100", "-7", "0", "12"}), true},
      {"escapes", record({{"id", "a\"b\\c\n\t\x01"}, {"style", std::string("x\0y", 3)}}), true},
      {"non-ASCII", record({{"font-family", "Grotesk \xC3\xA9\xE2\x82\xAC"}, {"text_anchor", "middle"}}), true},
      {"numbers as text", record({{"cx", "1e3"}, {"cy", " 4"}, {"x1", "nan"}, {"font-size", "12px"}}), true},
      {"invalid UTF-8 in a value", record({{"id", "bad\xC3"}}), false},
      {"a surrogate in a value", record({{"fill", "\xED\xA0\x80"}}), false},
      {"a box number beyond 64 bits", record({}, true, {"100000000000000000000000", "0", "1", "1"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    svgscene::append_panel_element(text, c.record);
    const std::optional<SVGElement> direct = SVGElement::fromRecord(c.record);
    const std::optional<SVGElement> read = SVGElement::fromJSONText(text);
    EXPECT_EQ(direct.has_value(), c.direct);
    if (direct) {
      ASSERT_TRUE(read);
      EXPECT_EQ(*direct, *read);
      // The box to the bit (-0 reads as the integer 0).
      const auto box_bits = [](const SVGElement& e) {
        const VXMPanelRect r = e.attributes->frame_attr.value_or(VXMPanelRect{});
        return std::array<bool, 4>{std::signbit(r.x), std::signbit(r.y), std::signbit(r.width), std::signbit(r.height)};
      };
      EXPECT_EQ(box_bits(*direct), box_bits(*read));
    }
    // In a description, beside a piece of text, the record always decodes
    // to what the whole text does (nothing, for a text that does not read).
    const auto shared = std::make_shared<const Record>(c.record);
    auto parts = decoder_parts({decoder_piece("a", "red"), Piece{++decoder_serials, nullptr, shared}});
    VXMPanelDecoder decoder;
    expect_whole_road(decoder.decode(parts), parts);
    // Decoded again with a new serial (so read again, not kept).
    parts.elements[1].serial = ++decoder_serials;
    expect_whole_road(decoder.decode(parts), parts);
  }
}

// A record that names the record it came from and the fields that changed
// is looked at only in those fields before it is handed over unread;
// whatever the fields, the record is the one the whole text gives, and a
// text that reads to none, or a base the decoder does not hold, leaves the
// record to be looked at whole.
TEST(PanelDecoder, ChangedFieldsReadOverTheBaseGiveTheWholeTextsRecord) {
  using Record = svgscene::PanelElementRecord;
  auto field = [](std::string_view key) {
    for (size_t k = 0; k < svgscene::kPanelRecordKeys.size(); ++k)
      if (svgscene::kPanelRecordKeys[k] == key) return uint32_t(1) << k;
    return uint32_t(0);
  };
  const uint32_t box = svgscene::kPanelRecordBox;
  auto record = [](std::vector<std::pair<std::string_view, std::string>> attrs, bool has_box = true,
                   std::array<std::string, 4> numbers = {"10", "20.5", "30", "40"}, std::string tag = "circle") {
    Record r;
    r.tag = std::move(tag);
    r.attributes = std::move(attrs);
    r.has_box = has_box;
    if (has_box) r.box = std::move(numbers);
    return r;
  };
  const Record base = record({{"id", "c"}, {"fill", "#336699"}, {"stroke-width", "2"}, {"rx", "3"}, {"cx", "15"}});
  struct Case {
    const char* what;
    Record now;
    uint32_t changed;
    bool patched;  // looked at in its changed fields only (else the whole text decides)
  };
  const Case cases[] = {
      {"moved", record(base.attributes, true, {"11", "20.5", "30", "40.25"}), box, true},
      {"moved with its centre",
       record({{"id", "c"}, {"fill", "#336699"}, {"stroke-width", "2"}, {"rx", "3"}, {"cx", "16.6"}}, true,
              {"11", "20", "30", "40"}),
       field("cx") | box, true},
      {"the box gone", record(base.attributes, false), box, true},
      {"a new fill", record({{"id", "c"}, {"fill", "#996633"}, {"stroke-width", "2"}, {"rx", "3"}, {"cx", "15"}}),
       field("fill"), true},
      {"the fill gone", record({{"id", "c"}, {"stroke-width", "2"}, {"rx", "3"}, {"cx", "15"}}), field("fill"), true},
      {"a stroke added", record({{"id", "c"}, {"fill", "#336699"}, {"stroke", "red"}, {"stroke-width", "2"}, {"rx", "3"}, {"cx", "15"}}),
       field("stroke"), true},
      {"a stroke width exact and rounded",
       record({{"id", "c"}, {"fill", "#336699"}, {"stroke-width", "2.6"}, {"rx", "3"}, {"cx", "15"}}),
       field("stroke-width"), true},
      {"a corner that is no number", record({{"id", "c"}, {"fill", "#336699"}, {"stroke-width", "2"}, {"rx", "big"}, {"cx", "15"}}),
       field("rx"), true},
      {"more fields named than changed", record(base.attributes, true, {"1", "2", "3", "4"}),
       svgscene::kPanelRecordFields, true},
      {"a changed value that is not UTF-8", record({{"id", "c\xC3"}, {"fill", "#336699"}, {"stroke-width", "2"}, {"rx", "3"}, {"cx", "15"}}),
       field("id"), false},
      // Read when asked for, as its text reads.
      {"a box number beyond 64 bits", record(base.attributes, true, {"100000000000000000000000", "0", "1", "1"}), box,
       true},
      {"another tag", record(base.attributes, true, {"10", "20.5", "30", "40"}, "ellipse"), box, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool known_base : {true, false}) {
      SCOPED_TRACE(known_base ? "the decoder holds the base" : "a base the decoder never read");
      VXMPanelDecoder decoder;
      const Piece other = decoder_piece("a", "red");
      const uint64_t base_serial = ++decoder_serials;
      auto first = decoder_parts({other, Piece{base_serial, nullptr, std::make_shared<const Record>(base)}});
      expect_whole_road(decoder.decode(first), first);
      Piece changed{++decoder_serials, nullptr, std::make_shared<const Record>(c.now)};
      changed.base = known_base ? base_serial : ++decoder_serials;
      changed.changed = c.changed;
      auto second = decoder_parts({other, changed});
      expect_whole_road(decoder.decode(second), second);
      EXPECT_EQ(decoder.last_patched(), known_base && c.patched ? 1u : 0u);
      // Read again under a new serial from the same base: the same record.
      changed.serial = ++decoder_serials;
      auto third = decoder_parts({other, changed});
      expect_whole_road(decoder.decode(third), third);
    }
  }
}

// A long panel the next one keeps few slots of releases its slots on a
// thread kept for that: once awaitReleases answers, each record is held by
// its writer alone again, whether its list went to that thread or (the
// thread being busy, the list short or mostly kept) released its own, and a
// slot the next panel kept from the last one still reads as its record.
TEST(PanelDecoder, PanelsLetGoOfFreeTheirRecordsAndKeepSharedSlots) {
  using Record = svgscene::PanelElementRecord;
  auto records_of = [](size_t n, const std::string& fill) {
    std::vector<std::shared_ptr<const Record>> out;
    for (size_t i = 0; i < n; ++i) {
      auto r = std::make_shared<Record>();
      r->tag = "rect";
      r->attributes = {{"id", "e" + std::to_string(i)}, {"fill", fill}};
      out.push_back(std::move(r));
    }
    return out;
  };
  auto parts_of = [](const std::vector<std::shared_ptr<const Record>>& records, const std::vector<uint64_t>& serials) {
    std::vector<Piece> pieces;
    for (size_t i = 0; i < records.size(); ++i) pieces.push_back(Piece{serials[i], nullptr, records[i]});
    return decoder_parts(std::move(pieces));
  };
  const size_t apart = SVGElementList::kReleaseApart;
  for (size_t n : {apart - 1, apart, 3 * apart}) {
    SCOPED_TRACE(n);
    const auto red = records_of(n, "#ff0000"), blue = records_of(n, "#0000ff"), green = records_of(n, "#00ff00");
    std::vector<uint64_t> first_serials(n), second_serials(n), other_serials(n);
    for (size_t i = 0; i < n; ++i) {
      first_serials[i] = ++decoder_serials;
      other_serials[i] = ++decoder_serials;
      // The first element unchanged, the others written anew.
      second_serials[i] = i == 0 ? first_serials[i] : ++decoder_serials;
    }
    auto second_records = blue;
    second_records[0] = red[0];
    VXMPanelDecoder decoder, other;
    std::shared_ptr<const SVGSelectedPanel> first, second, beside;
    {
      auto parts = parts_of(red, first_serials);
      first = decoder.decode(parts);
      parts = parts_of(second_records, second_serials);
      second = decoder.decode(parts);
      parts = parts_of(green, other_serials);
      beside = other.decode(parts);
    }
    ASSERT_TRUE(first && second && beside);
    ASSERT_EQ(second->svgMultiElements.size(), n);
    EXPECT_EQ(decoder.last_decoded(), n - 1);
    // Two long lists let go of one right after the other, then a third.
    first.reset();
    beside.reset();
    other.reset();
    SVGElementList::awaitReleases();
    for (size_t i = 1; i < n; ++i) {
      ASSERT_EQ(red[i].use_count(), 1) << i;
      ASSERT_EQ(green[i].use_count(), 1) << i;
    }
    EXPECT_EQ(red[0].use_count(), 3);  // with second_records, the slot the second panel kept
    EXPECT_EQ(second->svgMultiElements[0], *SVGElement::fromRecord(*red[0]));
    EXPECT_EQ(second->svgMultiElements[n - 1], *SVGElement::fromRecord(*blue[n - 1]));
    second.reset();
    decoder.reset();
    SVGElementList::awaitReleases();
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(second_records[i].use_count(), 2) << i;  // with blue's or red's
  }
}

// Decoding parts handed over by value takes their records into the slots;
// a piece further on that leaves the list to the whole text (or fails it)
// finds the records taken so far put back, so the answer is the whole
// text's either way.
TEST(PanelDecoder, PartsHandedOverGiveTheirRecordsAndTheSameAnswer) {
  auto record_piece = [](const std::string& id, const std::string& fill) {
    auto r = std::make_shared<svgscene::PanelElementRecord>();
    r->tag = "rect";
    r->attributes = {{"id", id}, {"fill", fill}};
    return Piece{++decoder_serials, nullptr, r};
  };
  const Piece a = record_piece("a", "red"), b = record_piece("b", "blue");
  struct Case {
    const char* what;
    svgscene::PanelDescriptionParts parts;
    bool from_pieces;  // else the whole text decides
  };
  const Case cases[] = {
      {"records only", decoder_parts({a, b}), true},
      {"records and a text", decoder_parts({a, decoder_piece("t", "green"), b}), true},
      {"a number after the records", decoder_parts({a, b, decoder_raw("5")}), false},
      {"a piece that is not JSON after the records", decoder_parts({a, b, decoder_raw("{\"tag\":")}), false},
      {"a record that is not UTF-8 after the others", decoder_parts({a, b, record_piece("bad\xC3", "red")}), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (bool warmed : {false, true}) {
      VXMPanelDecoder decoder;
      if (warmed) decoder.decode(decoder_parts({record_piece("w", "red")}));
      svgscene::PanelDescriptionParts given = k.parts;
      const auto got = decoder.decode(std::move(given));
      expect_whole_road(got, k.parts);
      if (k.from_pieces) {
        ASSERT_TRUE(got);
        ASSERT_EQ(got->svgMultiElements.size(), k.parts.elements.size());
        // Each record's slot holds the piece's own record.
        for (size_t i = 0; i < k.parts.elements.size(); ++i) {
          if (k.parts.elements[i].record) {
            EXPECT_EQ(got->svgMultiElements.slot(i)->record(), k.parts.elements[i].record);
          }
        }
      }
    }
  }
}
