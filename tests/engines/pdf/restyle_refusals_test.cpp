// The messages shown for the model's restyle refusals: the code and detail
// split, every row of the code and detail tables, and the title of refused
// colour changes.
#include <gtest/gtest.h>

#include <string>

#include "engines/pdf/restyle_refusals.h"

namespace {

using namespace vxm_pdfrestyle;

// The code is what stands before the first colon and the detail is all that follows it, both
// trimmed of outer spaces. "a:b:c" gives "a" and "b:c", so later colons stay in the detail. A
// leading colon does not produce an empty code: ":late-code" gives the code "late-code" and no
// detail. Blank input gives two empty strings.
TEST(RestyleRefusals, CodeAndDetailSplitAtTheFirstColon) {
  struct Case {
    const char* reason;
    const char* code;
    const char* detail;
  };
  const Case cases[] = {
      {"page-has-no-text", "page-has-no-text", ""},
      {"face-unavailable: font has no glyph for 'é'", "face-unavailable", "font has no glyph for 'é'"},
      {"text-unsupported:  two font states : more ", "text-unsupported", "two font states : more"},
      {"a:b:c", "a", "b:c"},
      {":late-code", "late-code", ""},
      {"", "", ""},
      {"   ", "", ""},
      {"code:", "code", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(refusal_code(c.reason), c.code);
    EXPECT_EQ(refusal_detail(c.reason), c.detail);
  }
}

// The code picks the message, and under text-unsupported, unsupported-paint and face-unavailable
// the detail refines it. The expected sentences are compared whole, so a changed wording, dash or
// curly apostrophe has to be changed here too.
TEST(RestyleRefusals, MessagesByCodeAndDetail) {
  // Expected for three codes: page-has-no-text, no-text-marked and stale-selection. The "caret
  // lost" detail of the second does not alter it.
  const std::string nothingMarked =
      "Nothing is marked to restyle any more. Click into the text with the Text tool, or select some of it, and "
      "try again.";
  // Shared by not-text, gstate-mismatch and verify-failed; the "q depth" detail is not shown to
  // the user.
  const std::string abandoned =
      "This change could not be written without altering the rest of the page, so it was abandoned and the "
      "document is untouched. Try a smaller selection inside one line.";
  // Belongs to two details of unsupported-paint. The match on "device families only" is
  // case-sensitive: with a capital D the same words give the message about a colour-space resource
  // instead.
  const std::string plainColours = "Only plain Gray, RGB and CMYK colours can be written onto the page’s own text.";
  // Two differently worded details lead here, one with "Restricted License" and one with "the
  // licence forbids it", so both the fsType wording and the plain one have to be recognised.
  const std::string wontEmbed =
      "The maker of that font does not allow it to be embedded in a document, and a PDF has to carry the font "
      "program with it. Pick another font — nothing is substituted behind your back.";
  // The fallback for codes without a message. "Face-Unavailable" lands here as well, which shows
  // that codes are matched with their case, and so does an empty reason.
  const std::string other = "This text can’t be restyled here.";
  struct Case {
    std::string reason;
    std::string message;
  };
  // Details that no rule recognises are shown themselves under face-unavailable, with the first
  // letter raised and a full stop added: "a ttc collection" becomes "A ttc collection." while "TTC
  // COLLECTION" in capitals has its own sentence. A detail that opens with a quote mark keeps its
  // start as it is. A blank detail, as in "face-unavailable:   ", counts as no detail.
  const Case cases[] = {
      {"page-has-no-text", nothingMarked},
      {"no-text-marked: caret lost", nothingMarked},
      {"stale-selection", nothingMarked},
      {"text-stroke-unsupported",
       "The page’s own text has no separate outline colour to set — only its fill can be changed."},
      {"text-spot-unsupported",
       "A spot colour can’t be applied to the page’s own text yet. Pick a Gray, RGB or CMYK colour instead."},
      {"paint-comps-invalid",
       "That colour can’t be written onto the page’s own text — only plain Gray, RGB and CMYK colours can."},
      {"selection-not-editable",
       "This selection can’t be restyled — part of it lives in a form or wasn’t decoded, or it spans more than "
       "one text block."},
      {"text-unsupported: run crosses a fill-colour change at op 12",
       "This selection crosses a colour change inside the text, so one colour can’t be true for all of it. "
       "Recolour each stretch of one colour separately."},
      {"text-unsupported: two font states in range",
       "This selection crosses a font change inside the text, so it can’t be restyled as one step. Try selecting "
       "a stretch set in a single font."},
      {"text-unsupported",
       "This selection can’t be restyled as one step — it crosses a font or colour change inside the text. Try "
       "selecting a uniform stretch of text."},
      {"unsupported-paint: selection spans two fill colours",
       "This selection spans two different colours, so one colour change can’t be written for both. Recolour "
       "each stretch of one colour separately."},
      {"unsupported-paint: fill is a not a plain device colour",
       "This text’s own colour isn’t a plain Gray, RGB or CMYK colour, so it couldn’t be restored after the "
       "recoloured words. The change is refused rather than approximated."},
      {"unsupported-paint: bad component list", plainColours},
      {"unsupported-paint: device families only", plainColours},
      {"unsupported-paint: Device families only",
       "This text’s colour is set through a colour-space resource this editor can’t restore yet, so the "
       "selection can’t be restyled."},
      {"text-would-overlap: Courier sets the selected words WIDER by 14pt",
       "This font sets these words WIDER than the font the page uses, and here they would print over the text "
       "that follows them on the same line. A PDF page has no paragraph model to re-wrap, so the change is "
       "refused rather than printed on top of its neighbours. Try a narrower font, select text that has room to "
       "its right, or make the text smaller first."},
      {"face-unavailable: font has no glyph for U+0416",
       "Font has no glyph for U+0416. A PDF carries the real font program, so a letter the font does not draw "
       "cannot be faked — pick a font that has it."},
      {"face-unavailable: 'Ж' is outside the Western set",
       "'Ж' is outside the Western set. This lane writes Western (WinAnsi) text only."},
      {"face-unavailable: TTC COLLECTION",
       "That font is a collection of several faces in one file, and one face has to be taken out of it before it "
       "can travel inside a PDF. Pick a single face from the style list instead."},
      {"face-unavailable: a ttc collection", "A ttc collection."},
      {"face-unavailable: fsType says Restricted License", wontEmbed},
      {"face-unavailable: the licence forbids it", wontEmbed},
      {"face-unavailable", "That font cannot be used for the page’s own text on this computer."},
      {"face-unavailable:   ", "That font cannot be used for the page’s own text on this computer."},
      {"text-range-invalid",
       "This selection isn’t one stretch of text the page can be re-set from — select a run of words inside a "
       "single line and try again."},
      {"not-text", abandoned},
      {"gstate-mismatch: q depth", abandoned},
      {"verify-failed", abandoned},
      {"Face-Unavailable", other},
      {"something-new: detail", other},
      {"", other},
  };
  for (const auto& c : cases) {
    // Prints the reason with a failure, since the loop would otherwise report the same source line
    // for all rows.
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(restyle_refusal_message(c.reason), c.message);
  }
}

// Among these reasons the title without "here" belongs to no-text-marked, with or without a detail
// and outer spaces. stale-selection gets the other title although restyle_refusal_message gives
// both codes the same sentence, so the two functions cannot share one grouping of codes.
TEST(RestyleRefusals, PaintTitleNamesTheMissingMark) {
  EXPECT_EQ(paint_refusal_title("no-text-marked"), "Text colour cannot be changed");
  EXPECT_EQ(paint_refusal_title(" no-text-marked : gone"), "Text colour cannot be changed");
  EXPECT_EQ(paint_refusal_title("stale-selection"), "Text colour cannot be changed here");
  EXPECT_EQ(paint_refusal_title("paint-space-unsupported: Lab"), "Text colour cannot be changed here");
}

}  // namespace
