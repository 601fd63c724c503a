/*
 * Turns a refusal reason into the text and title of an alert. The reason is split into a code and
 * a detail; the code picks the message, and for four codes a helper then searches the detail for
 * known phrases to give closer advice. Tests run from top to bottom and the first match returns,
 * so their order is part of the behaviour. Unknown codes and unmatched details end in a general
 * message. Nothing is kept between calls.
 */
#include "engines/pdf/restyle_refusals.h"

#include <cstddef>
#include <initializer_list>

namespace vxm_pdfrestyle {
namespace {

// Tests the ASCII blanks directly, so the result doesn't depend on the locale and no byte of a
// multi-byte UTF-8 character is taken for a space.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns a view into the caller's text, so it must not outlive that text.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Characters (code points) of UTF-8 text.
size_t characters(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the top bits 10 and are skipped. The two bytes C3 A9 count as
  // one character: C3 is counted, A9 is not.
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The text without its first `count` characters.
std::string_view dropCharacters(std::string_view s, size_t count) {
  size_t i = 0;
  while (i < s.size() && count > 0) {
    // Steps over the lead byte, then its continuation bytes, so a character is never cut in half.
    // If count exceeds the length, i stops at the end and the result is empty.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return s.substr(i);
}

bool contains(std::string_view s, std::string_view word) { return s.find(word) != std::string_view::npos; }

// Matches parts of the text with case kept. An empty word would match every text, so the lists
// must not hold one.
bool containsAny(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (contains(s, w)) return true;
  return false;
}

// Compares whole strings, unlike containsAny: a code has to be equal, not just contained.
bool isOneOf(std::string_view s, std::initializer_list<std::string_view> codes) {
  for (auto c : codes)
    if (s == c) return true;
  return false;
}

std::string capitalised(std::string_view s) {
  std::string out(s);
  // Changes an ASCII letter only; a digit, a capital or a multi-byte first character stays as it
  // is.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The phrases here and in the helpers below have to agree with the wording of the details. If a
// detail is reworded, the user silently gets the general message instead. A detail naming both a
// colour and a font change gets the colour advice, as that is tested first.
std::string textUnsupported(std::string_view detail) {
  if (contains(detail, "fill-colour change"))
    return "This selection crosses a colour change inside the text, so one colour can’t be true for all of it. "
           "Recolour each stretch of one colour separately.";
  if (containsAny(detail, {"font change", "two font states"}))
    return "This selection crosses a font change inside the text, so it can’t be restyled as one step. Try "
           "selecting a stretch set in a single font.";
  return "This selection can’t be restyled as one step — it crosses a font or colour change inside the text. Try "
         "selecting a uniform stretch of text.";
}

std::string unsupportedPaint(std::string_view detail) {
  if (contains(detail, "spans two fill colours"))
    return "This selection spans two different colours, so one colour change can’t be written for both. Recolour "
           "each stretch of one colour separately.";
  if (contains(detail, "colour-space resource"))
    return "This text is coloured through a colour-space resource in the file rather than a plain colour, and "
           "there is no way to put that colour back after the recoloured words — so the change is refused instead "
           "of being guessed at. Text coloured with a plain Gray, RGB or CMYK colour can be changed.";
  if (contains(detail, "not a plain device colour"))
    return "This text’s own colour isn’t a plain Gray, RGB or CMYK colour, so it couldn’t be restored after the "
           "recoloured words. The change is refused rather than approximated.";
  if (containsAny(detail, {"device families only", "component list"}))
    return "Only plain Gray, RGB and CMYK colours can be written onto the page’s own text.";
  return "This text’s colour is set through a colour-space resource this editor can’t restore yet, so the "
         "selection can’t be restyled.";
}

std::string textWouldOverlap(std::string_view detail) {
  if (contains(detail, "sets the selected words WIDER"))
    return "This font sets these words WIDER than the font the page uses, and here they would print over the text "
           "that follows them on the same line. A PDF page has no paragraph model to re-wrap, so the change is "
           "refused rather than printed on top of its neighbours. Try a narrower font, select text that has room "
           "to its right, or make the text smaller first.";
  // Any other detail, even an empty one, is explained as a size change.
  return "A bigger size here would make the text overlap — it would print over the following text, or the words "
         "of a justified line would run together — and a PDF page has no paragraph model to reflow it. Put the "
         "size change at the end of a line, change the size a word at a time, or make the text smaller.";
}

std::string faceUnavailable(std::string_view detail) {
  // This branch and the next show the detail itself to the user with a full stop added, so the
  // detail should come without one.
  if (contains(detail, "has no glyph for"))
    return capitalised(detail) +
           ". A PDF carries the real font program, so a letter the font does not draw cannot be faked — pick a "
           "font that has it.";
  if (contains(detail, "outside the Western"))
    return capitalised(detail) + ". This lane writes Western (WinAnsi) text only.";
  if (contains(detail, "COLLECTION"))
    return "That font is a collection of several faces in one file, and one face has to be taken out of it before "
           "it can travel inside a PDF. Pick a single face from the style list instead.";
  // The search keeps case, so "license" doesn't cover the capital L in "Restricted License"; that
  // is why both are listed.
  if (containsAny(detail, {"Restricted License", "licence", "license"}))
    return "The maker of that font does not allow it to be embedded in a document, and a PDF has to carry the font "
           "program with it. Pick another font — nothing is substituted behind your back.";
  // Tested before the last line, which would otherwise turn an empty detail into a lone full stop.
  if (detail.empty()) return "That font cannot be used for the page’s own text on this computer.";
  return capitalised(detail) + ".";
}

}  // namespace

std::string refusal_code(std::string_view reason) {
  size_t colon = reason.find(':');
  // Without a colon, find gives npos and substr takes the whole reason as the code. Only the first
  // colon splits, so later ones stay in the detail.
  std::string_view before = reason.substr(0, colon);
  std::string_view piece = before;
  // A reason that starts with a colon has nothing before it, so the text after the colon serves as
  // the code.
  if (piece.empty() && colon != std::string_view::npos) piece = reason.substr(colon + 1);
  return std::string(trimmed(piece));
}

std::string refusal_detail(std::string_view reason) {
  size_t codeLength = characters(refusal_code(reason));
  if (codeLength >= characters(reason)) return {};
  // The extra character is the colon. For "text-unsupported: font change" the code has 16
  // characters, 17 are dropped, and trimming the rest leaves "font change".
  return std::string(trimmed(dropCharacters(reason, codeLength + 1)));
}

std::string restyle_refusal_message(std::string_view reason) {
  const std::string code = refusal_code(reason);
  const std::string detail = refusal_detail(reason);
  // Codes are compared exactly, case included. These three share one message because the user's
  // next step is the same: mark some text again.
  if (isOneOf(code, {"no-text-marked", "page-has-no-text", "stale-selection"}))
    return "Nothing is marked to restyle any more. Click into the text with the Text tool, or select some of it, "
           "and try again.";
  if (code == "text-stroke-unsupported")
    return "The page’s own text has no separate outline colour to set — only its fill can be changed.";
  if (code == "text-spot-unsupported")
    return "A spot colour can’t be applied to the page’s own text yet. Pick a Gray, RGB or CMYK colour instead.";
  if (isOneOf(code, {"paint-space-unsupported", "paint-comps-invalid"}))
    return "That colour can’t be written onto the page’s own text — only plain Gray, RGB and CMYK colours can.";
  if (code == "selection-not-editable")
    return "This selection can’t be restyled — part of it lives in a form or wasn’t decoded, or it spans more "
           "than one text block.";
  if (code == "text-unsupported") return textUnsupported(detail);
  if (code == "unsupported-paint") return unsupportedPaint(detail);
  if (code == "text-would-overlap") return textWouldOverlap(detail);
  if (code == "face-unavailable") return faceUnavailable(detail);
  if (code == "text-range-invalid")
    return "This selection isn’t one stretch of text the page can be re-set from — select a run of words inside "
           "a single line and try again.";
  if (isOneOf(code, {"not-text", "gstate-mismatch", "verify-failed"}))
    return "This change could not be written without altering the rest of the page, so it was abandoned and the "
           "document is untouched. Try a smaller selection inside one line.";
  // Reached by an empty reason and by any code not listed above. A new code shows this text until
  // it gets a branch of its own.
  return "This text can’t be restyled here.";
}

std::string paint_refusal_title(std::string_view reason) {
  // Only the code matters for the title; the detail is ignored.
  return refusal_code(reason) == "no-text-marked" ? "Text colour cannot be changed"
                                                  : "Text colour cannot be changed here";
}

}  // namespace vxm_pdfrestyle
