// The text and form tools: the form's fields and fills, the text search,
// text markups and shapes around found words, and in-place edits of the
// page's own text, the text addressed by glyph ranges (the location of the
// first glyph in the page's glyph table and a number of glyphs).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "models/pdf/pdf_find.h"
#include "models/pdf/pdf_model.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

// Answers a named tool call by checking its JSON arguments, calling the document model and wording
// the model's answer as the reply. handleTextAndFormTools picks the handler by name; a handler
// throws ToolError for a bad argument or a refused change, and otherwise returns text or JSON. The
// page, location and length that find_text reports are what markup_text, edit_text and
// restyle_text take as arguments, while annotate_words runs the same search and marks the hits
// itself. No state is kept between calls here; restyle_text alone works through the model's text
// selection, which it sets and then empties.
std::vector<VXMPdfFindHit> findHits(VXMPdfModel& model, const std::string& query, std::optional<std::int64_t> page) {
  // Without a page the search starts at 0 with the flag true; page 3 passes 3 with the flag false.
  // The page is not checked here, so both callers run requirePage first.
  return pdfFindHits(query, page.value_or(0), !page.has_value(), model);
}

namespace text_tools {

// The kind named by `kind` in lower case, "highlight" when it is not a string.
std::string kindArg(const json& args) { return asciiLowered(stringArg(args, "kind").value_or("highlight")); }

// The model's text markup code of a kind: 2 underline, 1 strike-out, 0 the rest.
std::int64_t markupCode(const std::string& kind) {
  // The comparison is exact, so the kind must already be in lower case, as kindArg returns it.
  if (kind == "underline") return 2;
  if (kind == "strikeout" || kind == "strikethrough") return 1;
  return 0;
}

// A glyph range the model can take: both ends non-negative.
std::optional<VXMGlyphRange> glyphRange(std::int64_t location, std::int64_t length) {
  // The test must come before the casts: a location of -1 would turn into 18446744073709551615.
  // The page's glyph count is not looked at here; edit_text compares against it beforehand, and
  // markup_text leaves that to the model.
  if (location < 0 || length < 0) return std::nullopt;
  return VXMGlyphRange{static_cast<std::uint64_t>(location), static_cast<std::uint64_t>(length)};
}

// location + length in decimal, exact even where the sum passes 64 bits.
std::string rangeEnd(std::int64_t location, std::int64_t length) {
  // Two 64-bit values always fit in a 128-bit sum, so the addition itself cannot overflow.
  __int128 end = static_cast<__int128>(location) + length;
  // std::to_string has no 128-bit form, so only a sum that fits 64 bits may be narrowed for it;
  // 9223372036854775807 + 1 goes on to the digit loop.
  if (end >= INT64_MIN && end <= INT64_MAX) return std::to_string(static_cast<std::int64_t>(end));
  const bool negative = end < 0;
  // The negation is done on the unsigned type, where it is defined for every value.
  unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(end) : end;
  std::string digits;
  // The lowest digit comes out first, so each new one goes in front. Zero has already left through
  // the 64-bit return, so the digits never end up empty.
  while (magnitude) {
    digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
    magnitude /= 10;
  }
  return negative ? "-" + digits : digits;
}

// Words a glyph range as half-open for messages: location 5 and length 3 give "[5, 8)", length 0
// gives "[5, 5)". It also has to print ranges that were just rejected, hence the exact end from
// rangeEnd.
std::string range(std::int64_t location, std::int64_t length) {
  return "[" + std::to_string(location) + ", " + rangeEnd(location, length) + ")";
}

// The model's error description is followed by a space and no full stop, so it has to bring its
// own punctuation for the refusal to read properly.
std::string fillFormText(const json& args, VXMPdfModel& m) {
  const std::string name =
      nonEmptyStringArg(args, "name", "fill_form_text requires the fully qualified field `name` (see form_fields).");
  const auto value = stringArg(args, "value");
  // Absent and empty differ: a missing value is an error, while "" passes through and clears the
  // field.
  if (!value) throw ToolError("fill_form_text requires `value` (may be empty to clear the field).");
  VXMPdfModelError error;
  if (!m.setFormTextValue(*value, name, &error))
    throw ToolError("The fill was refused: " + error.description + " The document is unchanged.");
  return "Filled text field \"" + name + "\" — one labelled step. Call save to persist it.";
}

std::string toggleFormCheckbox(const json& args, VXMPdfModel& m) {
  const std::string name = nonEmptyStringArg(
      args, "name", "toggle_form_checkbox requires the fully qualified field `name` (see form_fields).");
  VXMPdfModelError error;
  if (!m.toggleFormCheckboxForField(name, &error))
    throw ToolError("The toggle was refused: " + error.description + " The document is unchanged.");
  // The field is read again after the toggle, so the reply reports the state the model now holds.
  // If the lookup finds nothing or another kind of field, the reply says just "toggled".
  const std::optional<VXMPdfFormField> field = m.formFieldNamed(name);
  // Only a checkbox's description says whether it is checked.
  const std::string state =
      field && field->kind == "checkbox" ? (field->checked ? "checked" : "unchecked") : std::string("toggled");
  return "Checkbox \"" + name + "\" is now " + state + " — one labelled step. Call save to persist it.";
}

std::string queryArg(const json& args, const char* refusal) { return nonEmptyStringArg(args, "query", refusal); }

std::string findText(const json& args, VXMPdfModel& m) {
  const std::string query = queryArg(args, "find_text requires a non-empty `query`.");
  const auto page = intArg(args, "page");
  // The check runs only when a page was given; leaving it out searches the whole document.
  if (page) requirePage(*page, m.pageCount());
  json matches = json::array();
  for (const auto& hit : findHits(m, query, page))
    matches.push_back({{"page", hit.page}, {"location", hit.location}, {"length", hit.length}, {"text", hit.text}});
  // Braced initialisers are evaluated left to right, so the size is read before the array is moved
  // from; swapping the two entries would lose the count. No match is a normal reply here, with
  // count 0 and an empty array, whereas annotate_words treats it as an error.
  const json reply{{"count", matches.size()}, {"matches", std::move(matches)}};
  return compactJson(reply).value_or("{}");
}

// Each hit is marked by its own model call, and a refused one neither stops the others nor undoes
// those already made. The call fails only if nothing was marked at all.
std::string annotateWords(const json& args, VXMPdfModel& m) {
  const std::string query = queryArg(args, "annotate_words requires a non-empty `query`.");
  const std::string kind = kindArg(args);
  const auto page = intArg(args, "page");
  if (page) requirePage(*page, m.pageCount());
  const Color color = colorArg(args, "color", defaultMarkupColor(kind));
  // The width matters to circles and boxes only; text markups are made without it.
  const double width = doubleArg(args, "width").value_or(1.5);
  const auto hits = findHits(m, query, page);
  if (hits.empty())
    throw ToolError("No occurrence of \"" + query + "\"" + (page ? " on page " + std::to_string(*page) : "") +
                    " — nothing was marked.");
  const bool ellipse = kind == "circle", box = kind == "box" || kind == "square";
  std::size_t marked = 0;
  // The hits were collected in full before the first mark is made, so marking does not run
  // alongside the search.
  for (const VXMPdfFindHit& hit : hits) {
    const VXMGlyphRange r{static_cast<std::uint64_t>(hit.location), static_cast<std::uint64_t>(hit.length)};
    std::int64_t answer = 0;
    if (ellipse || box) {
      const auto rects = m.highlightRectsForPageIndex(hit.page, r);
      // A hit without rectangles has nothing to draw around; it is skipped but still counts in the
      // total, as in "Marked 3 of 5".
      if (rects.empty()) continue;
      // The bounds start from the first rectangle and not from zeros, which would stretch the
      // shape to the origin. Rectangles spanning x 100 to 140, y 50 to 62 and x 20 to 60, y 64 to
      // 76 join into 20, 50, 140, 76.
      double x0 = rects[0].x, y0 = rects[0].y, x1 = rects[0].right(), y1 = rects[0].bottom();
      for (const auto& rect : rects) {
        x0 = std::min(x0, rect.x);
        y0 = std::min(y0, rect.y);
        x1 = std::max(x1, rect.right());
        y1 = std::max(y1, rect.bottom());
      }
      // One shape encloses the whole hit, pushed out by 2 on each side to clear the glyphs: 20,
      // 50, 140, 76 becomes 18, 48, 142, 78.
      answer = ellipse ? m.addCircleOnPage(hit.page, x0 - 2, y0 - 2, x1 + 2, y1 + 2, color.r, color.g, color.b, width)
                       : m.addSquareOnPage(hit.page, x0 - 2, y0 - 2, x1 + 2, y1 + 2, color.r, color.g, color.b, width);
    } else {
      answer = m.addTextMarkupOfKind(markupCode(kind), hit.page, r, color.r, color.g, color.b);
    }
    if (answer != 0) ++marked;
  }
  if (marked == 0)
    throw ToolError("Found " + std::to_string(hits.size()) +
                    " occurrence(s) but every markup was refused (unknown kind, or a session-added page — save & "
                    "reopen).");
  return "Marked " + std::to_string(marked) + " of " + std::to_string(hits.size()) + " occurrence(s) of \"" + query +
         "\" as " + kind + ".";
}

std::string markupText(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "markup_text requires a 0-based `page`.");
  const auto location = intArg(args, "location"), length = intArg(args, "length");
  if (!location || !length || *length < 1)
    throw ToolError("markup_text requires a glyph `location` and a positive `length` (see find_text).");
  const std::string kind = kindArg(args);
  const Color color = colorArg(args, "color", defaultMarkupColor(kind));
  const auto r = glyphRange(*location, *length);
  // A negative location gets past the argument check above but yields no range, so it ends as
  // answer 0 and is reported as a refusal without reaching the model.
  const std::int64_t answer = r ? m.addTextMarkupOfKind(markupCode(kind), page, *r, color.r, color.g, color.b) : 0;
  // The sign carries the outcome: -2 means two existing markups were taken away, 7 means markup #7
  // was added, and 0 means nothing was done.
  if (answer < 0)
    return "Removed " + std::to_string(-answer) + " existing " + kind + " markup(s) on page " + std::to_string(page) +
           " — that range was already marked.";
  if (answer == 0) throw ToolError("The markup was refused (empty/out-of-range range, or a session-added page).");
  return "Added " + kind + " markup #" + std::to_string(answer) + " on page " + std::to_string(page) + ".";
}

std::string editText(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "edit_text requires a 0-based `page`.");
  const auto location = intArg(args, "location");
  if (!location) throw ToolError("edit_text requires a glyph `location` (see find_text); `length` 0 inserts.");
  // A missing length means 0, which makes the call an insert at the location.
  const std::int64_t length = intArg(args, "length").value_or(0);
  const auto text = stringArg(args, "text");
  if (!text) throw ToolError("edit_text requires `text` (may be empty to delete a range).");
  // The range must lie on the page (an insert may go at its end): one
  // beyond it would be answered by the model as nothing to do.
  const std::int64_t count = m.glyphCountForPageIndex(static_cast<int>(page));
  // Added in 128 bits so that a huge location cannot wrap round to a small end and pass the check.
  const __int128 end = static_cast<__int128>(*location) + length;
  // On a page of 100 glyphs, location 100 with length 0 is accepted as an insert at the end, while
  // location 98 with length 3 ends at 101 and is rejected.
  if (*location < 0 || length < 0 || end > count)
    throw ToolError("glyph range " + range(*location, length) + " is out of range (page " + std::to_string(page) +
                    " has " + std::to_string(count) + " glyph(s)). Nothing was edited.");
  // Both numbers are known to be non-negative by now, so the range is always present.
  const auto r = glyphRange(*location, length);
  const std::int64_t answer = r ? m.commitTextEditOnPageIndex(page, *r, *text, nullptr, nullptr) : 0;
  switch (answer) {
    case 0:
      throw ToolError("Nothing was edited (the range " + range(*location, length) + " on page " +
                      std::to_string(page) + " holds no editable text, or the text is already that). The document is "
                      "unchanged.");
    case 1:
      return "Replaced glyphs " + range(*location, length) + " on page " + std::to_string(page) + ".";
    case 2:
      throw ToolError("The edit was refused — out of replace_text's scope, or a glyph no font can encode. The "
                      "document is untouched.");
    // An answer outside 0 to 2 is raised as an error, so it can never pass for a success.
    default:
      throw ToolError("Unknown edit result.");
  }
}

std::string addText(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "add_text requires a 0-based `page`.");
  const std::string text = nonEmptyStringArg(args, "text", "add_text requires non-empty `text`.");
  const auto x = doubleArg(args, "x"), y = doubleArg(args, "y");
  if (!x || !y)
    throw ToolError("add_text requires page-local `x`,`y` in points (top-left origin, y down) — the BASELINE origin "
                    "of the first glyph.");
  const double size = doubleArg(args, "size").value_or(12);
  // Written as a negated comparison so that NaN is refused too; `size <= 0` would let it through.
  if (!(size > 0)) throw ToolError("add_text `size` must be positive points.");
  // The caller's coordinates are relative to the page while the model's insert takes them with the
  // page's origin added. With an origin of 0, 800, the point 72, 100 is passed as 72, 900; the
  // reply quotes 72, 100 again.
  const auto origin = pageOrigin(m, page);
  if (!origin) throw ToolError("page " + std::to_string(page) + " has no layout (bad index).");
  std::string reason, character;
  const std::int64_t answer =
      m.insertTextOnPageIndex(page, *x + origin->first, *y + origin->second, text, size, &reason, &character);
  switch (answer) {
    case 0:
      throw ToolError("Nothing was inserted (the model took it for an empty gesture). The document is unchanged.");
    case 1:
      return "Inserted \"" + text + "\" on page " + std::to_string(page) + " at [" + formatDouble(*x) + ", " +
             formatDouble(*y) + "] (" + formatDouble(size) + " pt) — one labelled step.";
    case 2: {
      // Either output may be left empty by the model: the reason then falls back to "unsupported",
      // and the character is named only if there is one.
      std::string detail = reason.empty() ? std::string("unsupported") : reason;
      if (!character.empty()) detail += ", character \"" + character + "\"";
      throw ToolError("The insert was refused (" + detail +
                      ") — no page font nor a mintable standard face covers that text. The document is untouched.");
    }
    default:
      throw ToolError("Unknown insert result.");
  }
}

std::string restyleText(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "restyle_text requires a 0-based `page`.");
  const auto location = intArg(args, "location"), length = intArg(args, "length");
  if (!location || !length || *length < 1)
    throw ToolError("restyle_text requires a glyph `location` and a positive `length` (see find_text).");
  const auto size = doubleArg(args, "size");
  if (size && !(*size > 0)) throw ToolError("restyle_text `size` must be positive points.");
  // Presence is tracked apart from the value, because the black default below is also a colour
  // that can be asked for. Without this flag a size-only call could not be told from one asking
  // for black.
  const bool setColor = args.contains("color");
  const Color color = colorArg(args, "color", {0, 0, 0});
  if (!size && !setColor) throw ToolError("restyle_text needs `size` and/or `color` — nothing to change otherwise.");
  const std::int64_t count = m.glyphCountForPageIndex(static_cast<int>(page));
  __int128 end = static_cast<__int128>(*location) + *length;
  // With a length of at least 1, a location equal to the glyph count is already out of range,
  // unlike an insert in edit_text.
  if (*location < 0 || end > count)
    throw ToolError("glyph range " + range(*location, *length) + " is out of range (page " + std::to_string(page) +
                    " has " + std::to_string(count) + " glyph(s)).");
  // The restyle call takes no range and acts on the model's selection, so the selection has to be
  // set first.
  m.setTextSelectionPageIndex(page, {static_cast<std::uint64_t>(*location), static_cast<std::uint64_t>(*length)});
  std::string reason;
  const std::int64_t answer =
      m.restyleTextSelectionSetSize(size.has_value(), size.value_or(0), setColor, color.r, color.g, color.b, &reason);
  // Emptied before the answer is looked at, because several branches below throw and would
  // otherwise leave the range selected.
  m.setTextSelectionPageIndex(0, {0, 0});
  switch (answer) {
    case 0:
      throw ToolError("Nothing was restyled (the range " + range(*location, *length) + " on page " +
                      std::to_string(page) + " holds no restylable text). The document is unchanged.");
    case 1: {
      std::vector<std::string> changes;
      if (size) changes.push_back("size " + formatDouble(*size) + " pt");
      if (setColor)
        changes.push_back("colour [" + formatDouble(color.r) + ", " + formatDouble(color.g) + ", " +
                          formatDouble(color.b) + "]");
      std::string joined;
      for (const std::string& c : changes) joined += (joined.empty() ? "" : ", ") + c;
      return "Restyled glyphs " + range(*location, *length) + " on page " + std::to_string(page) + ": " + joined +
             " — one labelled step.";
    }
    case 2:
      throw ToolError("The restyle was refused (" + (reason.empty() ? std::string("unsupported") : reason) +
                      ") — the selection spans blocks/pages, crosses an interior font or colour change, sits in a "
                      "form or undecoded text, or a bigger size would make the text overlap (a baked page has no "
                      "paragraph model to reflow). The document is untouched.");
    default:
      throw ToolError("Unknown restyle result.");
  }
}

}  // namespace text_tools

// Returns no value for a name outside this group, so the caller can tell "not mine" from a reply.
// The model is requested only after a name has matched, so an unknown name never depends on one
// being available.
std::optional<std::string> handleTextAndFormTools(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace text_tools;
  // A document that yields no form JSON gets a regular reply saying so, not an error.
  if (name == "form_fields") return server.requireModel().formFieldsJSON().value_or(R"({"acroForm":false})");
  if (name == "fill_form_text") return fillFormText(args, server.requireModel());
  if (name == "toggle_form_checkbox") return toggleFormCheckbox(args, server.requireModel());
  if (name == "find_text") return findText(args, server.requireModel());
  if (name == "annotate_words") return annotateWords(args, server.requireModel());
  if (name == "markup_text") return markupText(args, server.requireModel());
  if (name == "edit_text") return editText(args, server.requireModel());
  if (name == "add_text") return addText(args, server.requireModel());
  if (name == "restyle_text") return restyleText(args, server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
