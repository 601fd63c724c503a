/*
 * Cuts a typed list at separators, judged one grapheme cluster at a time rather than byte by byte.
 * ICU supplies the cluster boundaries and the canonical decomposition used to compare each cluster
 * with the three separators. If the break iterator cannot be set up, a plain byte scan takes over.
 */
#include "platform/tolvendi/page_list.h"

#include <unicode/ubrk.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>

namespace tolvendi {

namespace {

// Whether the UTF-8 character is canonically a comma, semicolon or space.
bool pageListSeparator(std::string_view character, const UNormalizer2* nfd) {
  if (character.size() == 1) return character[0] == ',' || character[0] == ';' || character[0] == ' ';
  if (!nfd) return false;
  UErrorCode status = U_ZERO_ERROR;
  UChar source[32];
  int32_t length = 0;
  // UTF-8 never needs more UTF-16 units than bytes, so 16 bytes surely fit the 32-unit buffer.
  if (character.size() > 16) return false;  // no cluster of that length folds to one character
  u_strFromUTF8(source, 32, &length, character.data(), int32_t(character.size()), &status);
  if (U_FAILURE(status)) return false;
  UChar folded[32];
  const int32_t n = unorm2_normalize(nfd, source, length, folded, 32, &status);
  // A comma with a combining mark decomposes to two units and is refused here; U+037E becomes a
  // single ";" and passes.
  if (U_FAILURE(status) || n != 1) return false;
  return folded[0] == u',' || folded[0] == u';' || folded[0] == u' ';
}

}  // namespace

std::vector<std::string> splitPageList(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Adjacent separators leave end equal to start, so no empty piece is added. For "1-3, 5" the
  // comma cuts "1-3", the blank cuts nothing, and the closing cut adds "5".
  auto cut = [&](size_t end) {
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
  };
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) nfd = nullptr;
  // ICU calls do nothing when handed a failed status, so a missing normalizer must not carry over
  // into the break iterator.
  status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> utext(
      utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status), &utext_close);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
      U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status) : nullptr, &ubrk_close);
  if (breaks && U_SUCCESS(status)) ubrk_setUText(breaks.get(), utext.get(), &status);
  if (!breaks || U_FAILURE(status)) {
    // Without the break rules each byte of the three separators still cuts.
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == ',' || text[i] == ';' || text[i] == ' ') {
        cut(i);
        start = i + 1;
      }
    cut(text.size());
    return pieces;
  }
  // Native indices of a UTF-8 text are byte offsets.
  for (int32_t from = ubrk_first(breaks.get()), to = ubrk_next(breaks.get()); to != UBRK_DONE;
       from = to, to = ubrk_next(breaks.get())) {
    if (!pageListSeparator(text.substr(size_t(from), size_t(to - from)), nfd)) continue;
    cut(size_t(from));
    start = size_t(to);
  }
  cut(text.size());
  return pieces;
}

}  // namespace tolvendi
