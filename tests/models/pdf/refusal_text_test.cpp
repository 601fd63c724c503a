// Engine refusals as the user reads them: the internal "pdf: " and the
// operation's name go, wherever the refusal stands in the text; a sentence
// written for the user is left alone.
#include <gtest/gtest.h>

#include "models/pdf/refusal_text.h"

namespace {

TEST(RefusalForUser, DropsTheInternalPrefixesOnly) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"pdf: page_delete: a document keeps at least one page", "A document keeps at least one page."},
      {"pdf: fill field: the value is longer than the field's 3 characters",
       "The value is longer than the field's 3 characters."},
      {"pdf: bates: the stamp does not fit the page.", "The stamp does not fit the page."},
      {"verify-failed: candidate does not round-trip", "Candidate does not round-trip."},
      {"pdf: the page tree cannot be read: object 4", "The page tree cannot be read: object 4."},
      {"The pages could not be inserted: pdf: page_add: index out of range",
       "The pages could not be inserted: index out of range"},
      {"bad.pdf cannot be used: pdf: the file does not open: no header",
       "bad.pdf cannot be used: the file does not open: no header"},
      {"pdf: pdf: crop: the box is empty", "The box is empty."},
      {"pdf: toggle checkbox: \u201CAgree\u201D is a text field, not a checkbox",
       "\u201CAgree\u201D is a text field, not a checkbox."},
      // Left as they are.
      {"The page cannot be deleted.", "The page cannot be deleted."},
      {"Nothing to do: 3 pages", "Nothing to do: 3 pages"},
      {"Saved to mypdf: yes", "Saved to mypdf: yes"},
      {"pdf: ", "pdf: "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vxmRefusalForUser(c.text), c.shown) << c.text;
}

}  // namespace
