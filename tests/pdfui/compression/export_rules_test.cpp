// The rules of Export with Compression without a window: the presets'
// identities and save options, the image ledger of a save report, the
// comparison of two renders, and the window's control states and texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "pdfui/compression/export_dialog_model.h"
#include "pdfui/compression/export_job.h"
#include "pdfui/compression/export_settings.h"

namespace {

using vxm::pdfui::VXMPdfExportCustomKnobs;
using vxm::pdfui::VXMPdfExportImageLedger;
using vxm::pdfui::VXMPdfExportPreset;
using vxm::pdfui::VXMPdfExportSettings;
using Preset = VXMPdfExportPreset;

// Runs a table of settings and checks two outputs for each row: the identity text and the save
// options. The rows pin what a preset takes from the knobs, which is nothing unless it is custom,
// and how out-of-range knobs are clamped: -20 dpi becomes 0.0, a quality of 1.4 becomes 1.0 and
// -0.2 becomes 0.0.
TEST(CompressionPresets, IdentitiesAndSaveOptions) {
  struct Case {
    const char* name;
    Preset preset;
    VXMPdfExportCustomKnobs knobs;
    const char* identity;
    const char* options;
  };
  // The default knobs equal Web's values: re-encoding on, 150 dpi, quality 0.75. The row "custom,
  // default knobs are web" depends on this.
  const VXMPdfExportCustomKnobs standard;
  // The options of settings that leave images alone. The dpi and quality are left out here
  // although the identity still carries them, so custom {false, 600, 1.0} has the identity
  // dpi=600.0;q=1.0 but the same options as maximum quality.
  const char* two = R"({"objectStreams":"generate","streams":"recompress"})";
  const Case cases[] = {
      {"maximum quality", Preset::maximumQuality, standard, "s=recompress;o=generate;img=false;dpi=0.0;q=0.75", two},
      {"maximum quality ignores the knobs", Preset::maximumQuality, {true, 600, 1.0},
       "s=recompress;o=generate;img=false;dpi=0.0;q=0.75", two},
      {"print", Preset::printQuality, standard, "s=recompress;o=generate;img=true;dpi=300.0;q=0.9",
       R"({"imageJPEGQuality":0.9,"imageTargetDPI":300.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})"},
      {"web", Preset::web, {false, 72, 0.4}, "s=recompress;o=generate;img=true;dpi=150.0;q=0.75",
       R"({"imageJPEGQuality":0.75,"imageTargetDPI":150.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})"},
      {"smallest", Preset::smallest, standard, "s=recompress;o=generate;img=true;dpi=96.0;q=0.5",
       R"({"imageJPEGQuality":0.5,"imageTargetDPI":96.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})"},
      {"custom, default knobs are web", Preset::custom, standard, "s=recompress;o=generate;img=true;dpi=150.0;q=0.75",
       R"({"imageJPEGQuality":0.75,"imageTargetDPI":150.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})"},
      {"custom without re-encoding", Preset::custom, {false, 600, 1.0},
       "s=recompress;o=generate;img=false;dpi=600.0;q=1.0", two},
      {"custom, negative dpi and quality above 1", Preset::custom, {true, -20, 1.4},
       "s=recompress;o=generate;img=true;dpi=0.0;q=1.0",
       R"({"imageJPEGQuality":1.0,"imageTargetDPI":0.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})"},
      {"custom, negative quality", Preset::custom, {true, 200, -0.2}, "s=recompress;o=generate;img=true;dpi=200.0;q=0.0",
       R"({"imageJPEGQuality":0.0,"imageTargetDPI":200.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VXMPdfExportSettings s{c.preset, c.knobs};
    EXPECT_EQ(s.identity(), c.identity);
    // Compared as parsed JSON, so key order and spacing do not matter, while an extra or absent
    // key fails. The identity above is compared as exact text.
    EXPECT_EQ(s.saveOptions(), nlohmann::json::parse(c.options));
  }
  // Equal identities, equal options: a window may export a custom measurement
  // while Web is chosen only when they mean the same writer settings.
  EXPECT_EQ(VXMPdfExportSettings().identity(), (VXMPdfExportSettings{Preset::custom, standard}).identity());
  // Equality of settings also looks at the preset, so two settings can share an identity and still
  // differ. Code that asks whether a measurement fits the chosen settings has to compare
  // identities.
  EXPECT_NE(VXMPdfExportSettings(), (VXMPdfExportSettings{Preset::custom, standard}));
}

// Raw values run from 0 to 4 without gaps and anything outside gives no preset. The window relies
// on the same numbers as the popup's indexes.
TEST(CompressionPresets, RawValuesTitlesAndNumbers) {
  for (int raw = 0; raw < 5; ++raw) EXPECT_EQ(int(*vxm::pdfui::presetFromRawValue(raw)), raw);
  EXPECT_FALSE(vxm::pdfui::presetFromRawValue(5));
  EXPECT_FALSE(vxm::pdfui::presetFromRawValue(-1));
  EXPECT_EQ(vxm::pdfui::presetTitle(Preset::web), "Web \u2014 150 dpi, JPEG 75%");
  EXPECT_EQ(vxm::pdfui::presetTitle(Preset::custom), "Custom\u2026");
  EXPECT_EQ(vxm::pdfui::presetCaseName(Preset::maximumQuality), "maximumQuality");
  // Whole numbers keep one decimal, and others get as many digits as the double needs: 0.1 + 0.2
  // is not exactly 0.3, so its text is 0.30000000000000004. These texts are part of the
  // identities, so another format would change what compares equal.
  for (const auto& [value, text] : std::vector<std::pair<double, const char*>>{
           {300, "300.0"}, {96, "96.0"}, {0, "0.0"}, {0.75, "0.75"}, {0.9, "0.9"}, {1, "1.0"}, {0.1 + 0.2, "0.30000000000000004"}})
    EXPECT_EQ(vxm::pdfui::exportNumberText(value), text) << value;
}

// The ledger exists only if images_seen holds a readable number. An empty value or one of twenty
// digits, too large for 64 bits, gives no ledger at all, while other absent counts fall back to 0.
TEST(CompressionLedger, ReportCountsAndLedgers) {
  using L = VXMPdfExportImageLedger;
  struct Case {
    const char* report;
    // In order: images seen, re-encoded, skipped, then image bytes before and after.
    std::optional<L> ledger;
  };
  // The byte pair needs exactly one arrow: "1200" and "1200->300->5" both leave 0 and 0, but
  // "->300" keeps the readable half as 0 and 300. In the last row the first images_seen wins over
  // the one in the note, and the semicolon after 77 does not spoil the number.
  const Case cases[] = {
      {"", std::nullopt},
      {"tier=3 objects_appended=0", std::nullopt},
      {"tier=3 images_seen= images_recompressed=1", std::nullopt},
      {"tier=3 images_seen=99999999999999999999", std::nullopt},
      {"tier=3 images_seen=3", L{3, 0, 0, 0, 0}},
      {"tier=3 images_seen=3 images_recompressed=1 images_skipped=2 image_bytes=1200->300", L{3, 1, 2, 1200, 300}},
      {"tier=3 images_seen=1 images_recompressed=0 images_skipped=1 image_bytes=1200", L{1, 0, 1, 0, 0}},
      {"tier=3 images_seen=1 image_bytes=1200->300->5", L{1, 0, 0, 0, 0}},
      {"tier=3 images_seen=1 image_bytes=->300", L{1, 0, 0, 0, 300}},
      {"tier=3 images_seen=2 images_skipped=2 image_bytes=77->77; a note images_seen=9", L{2, 0, 2, 77, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(L::parse(c.report), c.ledger);
  }
  // When a name occurs twice the first value counts, so 4 and not 9.
  EXPECT_EQ(vxm::pdfui::reportCount("images_skipped", "a=1 images_skipped=4 images_skipped=9"), 4);
  EXPECT_FALSE(vxm::pdfui::reportCount("images_skipped", "images_skipped=x"));
  EXPECT_FALSE(vxm::pdfui::reportCount("pages", "tier=1"));
}

// A w × h PNG of one colour with one pixel changed by `delta` in green.
std::string rules_png(int w, int h, int delta) {
  // Opaque mid grey, 0x80 in each colour channel. Widening w first keeps the product out of int
  // arithmetic.
  std::vector<uint32_t> px(size_t(w) * h, 0xFF808080u);
  // Green sits in bits 8 to 15, so a delta of 32 writes 0xA0 there. The delta has to stay at or
  // below 127, since 0x80 + 128 would carry into red.
  px[0] = 0xFF800000u | uint32_t(0x80 + delta) << 8 | 0x80u;
  std::vector<uint8_t> out;
  EXPECT_TRUE(gfx::encodePNG({px.data(), w, h, size_t(w) * 4}, &out));
  return std::string(out.begin(), out.end());
}

// The first figure is the mean absolute difference over the three colour channels, the second the
// share of pixels that differ by more than 32. A 10 × 10 image has 300 channel values, so one
// green value off by 32 gives 32/300.
TEST(CompressionCompare, MadAndTheThresholdOf32) {
  const std::string base = rules_png(10, 10, 0);
  const auto same = vxm::pdfui::comparePageRenders(base, base);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->first, 0);
  EXPECT_EQ(same->second, 0);
  const auto at32 = vxm::pdfui::comparePageRenders(base, rules_png(10, 10, 32));
  ASSERT_TRUE(at32);
  EXPECT_DOUBLE_EQ(at32->first, 32.0 / 300);
  // A difference of exactly 32 is still below the count; at 33 one pixel of 100 is counted, which
  // gives 0.01.
  EXPECT_EQ(at32->second, 0);
  const auto at33 = vxm::pdfui::comparePageRenders(base, rules_png(10, 10, 33));
  ASSERT_TRUE(at33);
  EXPECT_DOUBLE_EQ(at33->first, 33.0 / 300);
  EXPECT_DOUBLE_EQ(at33->second, 0.01);
  // Renders of different size are not compared, and neither is input that does not decode. Both
  // give no value, which callers can tell from a true zero difference.
  EXPECT_FALSE(vxm::pdfui::comparePageRenders(base, rules_png(10, 11, 0)));
  EXPECT_FALSE(vxm::pdfui::comparePageRenders(base, "not a png"));
  EXPECT_FALSE(vxm::pdfui::decodeRGBA(""));
  const auto decoded = vxm::pdfui::decodeRGBA(base);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 10);
  // Bytes come out in the order red, green, blue, alpha, so index 3 is the opaque alpha.
  EXPECT_EQ(decoded->pixels[0], 0x80);
  EXPECT_EQ(decoded->pixels[3], 0xFF);
}

// The state holds, in order: images box enabled, images box checked, dpi and quality popups
// enabled, then the popup indexes to show. Maximum quality has no dpi index but still shows
// quality 3, which is 75 %.
TEST(CompressionWindowRules, ControlsFollowThePreset) {
  using vxm::pdfui::exportControlState;
  using State = vxm::pdfui::VXMPdfExportControlState;
  EXPECT_EQ(exportControlState({Preset::maximumQuality, {}}), (State{false, false, false, std::nullopt, 3}));
  EXPECT_EQ(exportControlState({Preset::printQuality, {}}), (State{false, true, false, 4, 4}));
  EXPECT_EQ(exportControlState({Preset::smallest, {false, 72, 0.4}}), (State{false, true, false, 1, 1}));
  // From custom with re-encoding off to Web: on, 150 dpi, 75 %.
  EXPECT_EQ(exportControlState({Preset::custom, {false, 600, 1.0}}), (State{true, false, false, {}, {}}));
  // The knobs say off, 600 dpi and 100 %, yet the preset's own values win: index 2 is 150 dpi and
  // index 3 is 75 %.
  EXPECT_EQ(exportControlState({Preset::web, {false, 600, 1.0}}), (State{false, true, false, 2, 3}));
  EXPECT_EQ(exportControlState({Preset::custom, {true, 600, 1.0}}), (State{true, true, true, {}, {}}));

  // Indexes outside the lists are clamped to the nearest end: 9 gives the last dpi, 600, and -1
  // the first quality, 0.4.
  EXPECT_EQ(vxm::pdfui::exportKnobsFromControls(true, 9, -1), (VXMPdfExportCustomKnobs{true, 600, 0.4}));
  // 123 is not among the choices, so the index of the fallback 150 is returned.
  EXPECT_EQ(vxm::pdfui::exportChoiceIndex(123, VXMPdfExportCustomKnobs::dpiChoices, 150), 2);
  // Typed numbers are clamped to 1 up to the page count, and a count of 0 still gives page 1.
  for (const auto& [typed, count, page] : std::vector<std::tuple<int64_t, int64_t, int64_t>>{
           {99, 3, 3}, {0, 3, 1}, {-4, 3, 1}, {2, 3, 2}, {5, 0, 1}})
    EXPECT_EQ(vxm::pdfui::exportPageNumber(typed, count), page) << typed << " of " << count;
}

TEST(CompressionWindowRules, SizeLedgerAndComparisonLines) {
  // The line functions take the byte formatter as an argument, so plain numbers can be checked
  // here without unit rounding.
  const auto bytes = [](int64_t n) { return std::to_string(n) + " B"; };
  // The percentage is the change relative to the old size: 250 of 1000 is 25.0. The sign is U+2212
  // and not a hyphen, and an unchanged size takes it too.
  EXPECT_EQ(vxm::pdfui::exportSizeLine(1000, 750, bytes), "1000 B \u2192 750 B  (\u221225.0%)");
  EXPECT_EQ(vxm::pdfui::exportSizeLine(1000, 1000, bytes), "1000 B \u2192 1000 B  (\u22120.0%)");
  EXPECT_EQ(vxm::pdfui::exportSizeLine(1000, 1030, bytes), "1000 B \u2192 1030 B  (+3.0%)");
  // An old size of 0 must not be divided by; the line then reports 0.0.
  EXPECT_EQ(vxm::pdfui::exportSizeLine(0, 10, bytes), "0 B \u2192 10 B  (\u22120.0%)");
  const std::string exact = "Exact size \u2014 this is the assembled file, not an estimate.";
  EXPECT_EQ(vxm::pdfui::exportLedgerLine("tier=3", bytes), exact);
  // A ledger that saw no images adds nothing, the same as having no ledger.
  EXPECT_EQ(vxm::pdfui::exportLedgerLine("tier=3 images_seen=0", bytes), exact);
  EXPECT_EQ(vxm::pdfui::exportLedgerLine("tier=3 images_seen=3 images_recompressed=1 images_skipped=2 image_bytes=900->100", bytes),
            exact + "  1 of 3 images re-encoded (900 B \u2192 100 B); 2 left untouched.");

  // One measurement is filled in step by step: without note or figures the line is empty, with a
  // note it gives the reason, and with figures they take precedence although the note is still
  // set. The index 1 is shown as page 2.
  vxm::pdfui::VXMPdfExportMeasurement m;
  m.pageIndex = 1;
  EXPECT_EQ(vxm::pdfui::exportLossLine(m), "");
  m.previewNote = "this page could not be rendered from the new file";
  EXPECT_EQ(vxm::pdfui::exportLossLine(m), "No comparison for page 2: this page could not be rendered from the new file");
  m.mad = 0.3214;
  // A fraction, shown as a percentage with two decimals: 0.01234 becomes 1.23%.
  m.frac32 = 0.01234;
  EXPECT_EQ(vxm::pdfui::exportLossLine(m), "Page 2, before and after: MAD 0.321, 1.23% of pixels visibly changed. MAD "
                                           "0.000 is pixel-identical \u2014 compare presets on this page.");
  EXPECT_EQ(vxm::pdfui::exportFailureLogLine(std::nullopt),
            "CO-969: the export preview could not be produced \u2014 no reason given");
}

}  // namespace
