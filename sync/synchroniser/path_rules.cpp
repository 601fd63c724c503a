/*
 * Rules on names, paths, first bytes and document rows that work on their arguments alone, without
 * reading the disk or the store. A received path is split into pieces, each cleaned by
 * withoutControls and shortened by fitFileName, with a fallback for an unusable last piece. The
 * Unicode functions go through ICU and first check that the text survives the trip to UTF-16 and
 * back. The content check builds on the type table, while sendsLocalPath and notePathChange share
 * the meaning of cloudPath and the rename bit.
 */
#include "sync/synchroniser/path_rules.h"

#include <unicode/caniter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "sync/core/text_cut.h"

namespace vsync {

namespace {

// The length of the UTF-8 sequence that starts text[at] when it is a control
// character (C0, DEL, C1) or a bidirectional control (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069: the marks, embeddings,
// overrides and isolates that can make a name read as another); else 0.
std::size_t pathRulesControlAt(std::string_view text, std::size_t at) {
  // A read past the end gives 0, which no test of a second or third byte accepts, so a sequence
  // cut short by the end of the text is not taken for a control.
  const auto b = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
  const unsigned c = b(0);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c == 0xC2 && b(1) >= 0x80 && b(1) <= 0x9F) return 2;
  if (c == 0xD8 && b(1) == 0x9C) return 2;  // U+061C
  // U+200E and U+200F end in 8E and 8F, U+202A to U+202E in AA to AE; the isolates below have 81
  // as their middle byte.
  if (c == 0xE2 && b(1) == 0x80 && (b(2) == 0x8E || b(2) == 0x8F || (b(2) >= 0xAA && b(2) <= 0xAE))) return 3;
  if (c == 0xE2 && b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9) return 3;
  return 0;
}

std::string pathRulesCut(const std::string& text, std::size_t limit) { return cutText(text, limit); }

constexpr std::size_t kPathRulesNameMax = 255;

}  // namespace

std::string QuendrixPathRules::withoutControls(std::string_view text) {
  // Bytes left on both sides of a control taken out can make another one
  // ("\xE2\x80" + "\x01" + "\xAE" is U+202E once the \x01 goes): each byte
  // kept is checked with the kept bytes before it, so that what comes out
  // holds none (in one pass, whatever the text's length).
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = pathRulesControlAt(text, i)) {
      i += n;
      continue;
    }
    out.push_back(text[i++]);
    // Only a sequence ending in the byte just kept can be new, so the last two and three bytes are
    // enough to check; one-byte controls were caught above. What stays after a cut was checked
    // when its own bytes were added.
    for (std::size_t tail = 2; tail <= 3 && tail <= out.size(); ++tail) {
      const std::string_view end = std::string_view(out).substr(out.size() - tail);
      if (pathRulesControlAt(end, 0) == tail) {
        out.resize(out.size() - tail);
        break;
      }
    }
  }
  return out;
}

std::string QuendrixPathRules::withControlsShown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = pathRulesControlAt(text, i);
    if (!n) {
      out.push_back(text[i++]);
      continue;
    }
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    // Joins the payload bits of the sequence: E2 80 AE gives 0x2000 | 0 | 0x2E = 0x202E, shown as
    // "<U+202E>"; D8 9C gives 0x600 | 0x1C = 0x061C.
    const unsigned code = n == 1   ? b(0)
                          : n == 2 ? ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu)
                                   : ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    char shown[16];
    std::snprintf(shown, sizeof shown, "<U+%04X>", code);
    out += shown;
    i += n;
  }
  return out;
}

std::string QuendrixPathRules::composed(std::string_view text) {
  // ASCII text is already in form C, so the common case skips ICU.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  const icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // fromUTF8 puts U+FFFD in place of ill-formed bytes, so such text does not come back equal to
  // what went in.
  std::string back;
  wide.toUTF8String(back);
  if (back != text) return std::string(text);  // not valid UTF-8
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString done = nfc->normalize(wide, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  done.toUTF8String(out);
  return out;
}

// An empty list means that the text has no other form; nullopt means that the forms are not known
// or are too many to use.
std::optional<std::vector<std::string>> QuendrixPathRules::otherFormsOf(std::string_view text, std::size_t most) {
  const icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string back;
  wide.toUTF8String(back);
  if (back != text) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::CanonicalIterator forms(wide, status);
  if (U_FAILURE(status)) return std::nullopt;
  std::vector<std::string> out;
  for (icu::UnicodeString form = forms.next(); !form.isBogus(); form = forms.next()) {
    std::string utf8;
    form.toUTF8String(utf8);
    // The iterator also yields the text itself, which neither enters the list nor counts towards
    // the limit.
    if (utf8 == text) continue;
    // Tested before adding: with most = 2, a third form gives nullopt and not a shortened list
    // that would pass for complete.
    if (out.size() == most) return std::nullopt;
    out.push_back(std::move(utf8));
  }
  return out;
}

std::string QuendrixPathRules::fitFileName(std::string name) {
  if (name.size() <= kPathRulesNameMax) return name;
  const auto dot = name.rfind('.');
  // A leading dot or an ending of more than 32 bytes, dot included, is no extension. The bound
  // also keeps the unsigned subtraction below from wrapping. A 300-byte name ending in ".pdf" has
  // its 296-byte base cut to at most 251 bytes, then gets its 4 back.
  std::string ext = (dot != std::string::npos && dot > 0 && name.size() - dot <= 32) ? name.substr(dot) : "";
  std::string base = name.substr(0, name.size() - ext.size());
  return pathRulesCut(base, kPathRulesNameMax - ext.size()) + ext;
}

std::string QuendrixPathRules::numberedName(const std::string& stem, long long number, const std::string& ext) {
  const std::string suffix = " " + std::to_string(number) + (ext.empty() ? "" : "." + ext);
  // Must come before the subtraction below, which is unsigned and would wrap. An extension this
  // long leaves no room for the stem, so the number leads and the end is cut. In the usual case "
  // 2.pdf" takes 6 bytes and leaves 249 for the stem.
  if (suffix.size() >= kPathRulesNameMax) return pathRulesCut(suffix.substr(1), kPathRulesNameMax);
  return pathRulesCut(stem, kPathRulesNameMax - suffix.size()) + suffix;
}

std::string QuendrixPathRules::sanitizedRelativePath(std::string_view path, std::string_view fallbackName) {
  // A usable piece: not empty, not hidden (".", ".." included) once its
  // control characters are gone.
  auto usable = [](const std::string& piece) { return !piece.empty() && piece[0] != '.'; };
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    // Empty pieces from leading or doubled slashes are skipped: "/a//../b.pdf" gives "a", ".." and
    // "b.pdf", and ends as "a/b.pdf". A piece emptied by the cleaning is still added, so an
    // emptied file name gets the fallback and its folder is not taken for the file.
    if (slash > start) pieces.push_back(withoutControls(path.substr(start, slash - start)));
    start = slash + 1;
  }
  // The last piece names the file; the others are its folders.
  std::string file = pieces.empty() ? std::string() : pieces.back();
  if (!pieces.empty()) pieces.pop_back();
  std::string out;
  for (const auto& folder : pieces)
    if (usable(folder)) out += fitFileName(folder) + "/";
  if (!usable(file)) {
    // The fallback in its place, with the extension the received name had.
    // (A name that is all extension, ".pdf", gives that extension.)
    std::string ext = std::filesystem::path(file).extension().string();
    // extension() is empty for ".pdf", since a leading dot starts a stem; with the fallback "Plan"
    // this branch gives "Plan.pdf". The second find keeps ".." out.
    if (ext.empty() && file.size() > 1 && file.size() <= 32 && file[0] == '.' && file.find('.', 1) == std::string::npos)
      ext = file;
    std::string fallback = withoutControls(fallbackName);
    // A slash left in the fallback would add a folder to the path.
    std::replace(fallback.begin(), fallback.end(), '/', '-');
    if (!usable(fallback)) fallback = "Document";
    // A fallback that already ends in the same extension does not get it twice.
    if (!ext.empty() && std::filesystem::path(fallback).extension().string() != ext) fallback += ext;
    file = fallback;
  }
  return out + fitFileName(file);
}

std::string QuendrixPathRules::defaultContentType(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> table = {
      {"svg", "public.svg-image"},  {"svgz", "public.svg-image"}, {"idml", "com.adobe.indesign-idml-package"},
      {"pdf", "com.adobe.pdf"},     {"tif", "public.tiff"},       {"tiff", "public.tiff"},
      {"png", "public.png"},        {"jpg", "public.jpeg"},       {"jpeg", "public.jpeg"},
      {"heic", "public.heic"},      {"psd", "com.adobe.photoshop-image"},
      {"ai", "com.adobe.illustrator.ai-image"}};
  std::string ext = file.filename().extension().string();
  if (ext.empty()) return "";
  ext.erase(0, 1);
  // Taken as unsigned char because tolower is undefined for negative values, which bytes above
  // 0x7F can be in a plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto it = table.find(ext);
  return it == table.end() ? "" : it->second;
}

bool QuendrixPathRules::contentMatchesName(const std::filesystem::path& name, std::string_view head) {
  const std::string type = defaultContentType(name);
  // A head shorter than the signature does not match, since substr then returns fewer bytes.
  auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  if (type == "com.adobe.pdf") return starts("%PDF-");
  if (type == "com.adobe.illustrator.ai-image") return starts("%PDF-") || starts("%!PS");
  if (type == "public.png") return starts("\x89PNG\r\n\x1a\n");
  if (type == "public.jpeg") return starts("\xFF\xD8\xFF");
  // The lengths are given because these signatures hold a zero byte, at which a plain literal
  // would end.
  if (type == "public.tiff")
    return starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
           starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4));
  if (type == "com.adobe.photoshop-image") return starts("8BPS");
  // The first four bytes are the box's size, which varies, so the test begins at the fifth.
  if (type == "public.heic") return head.size() >= 8 && head.substr(4, 4) == "ftyp";
  if (type == "com.adobe.indesign-idml-package") return starts("PK\x03\x04");
  if (type == "public.svg-image") {
    // Plain and gzipped SVG share one type, so only the extension tells which beginning to expect.
    std::string ext = name.filename().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".svgz") return starts("\x1F\x8B");
    std::size_t at = starts("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) ++at;
    return at < head.size() && head[at] == '<';
  }
  return true;
}

bool QuendrixPathRules::looksUnchanged(const QuendrixDocumentStore::DocumentRow& row, std::int64_t size,
                                       const cloud::Date& modifiedAt) {
  // A row without a known file time never counts as unchanged. A difference of 0.0004 s passes,
  // one of 0.001 s does not.
  return size == row.byteSize && row.fileModifiedAt &&
         std::fabs(modifiedAt.since1970 - row.fileModifiedAt->since1970) < 0.0005;
}

bool QuendrixPathRules::hasSyncedContent(const QuendrixDocumentStore::DocumentRow& row) {
  return !row.syncedHash.empty() || !row.remoteHash.empty();
}

bool QuendrixPathRules::sendsLocalPath(const QuendrixDocumentStore::DocumentRow& row) {
  // (Bytes that went up say nothing of the document record: a crash after the
  // content record's commit leaves synced bytes and no path in the cloud.)
  return !row.cloudPath || (row.pendingMask & QuendrixDocumentStore::Pending::rename) != 0;
}

void QuendrixPathRules::notePathChange(QuendrixDocumentStore::DocumentRow& row, const std::string& oldPath) {
  using P = QuendrixDocumentStore::Pending;
  if (row.relativePath == oldPath) return;
  if (!row.cloudPath) {
    // Nothing ever went up or came down, so there is no earlier cloud path to remember; an
    // enrolled row just sends its path.
    if (!hasSyncedContent(row)) {
      if (row.enrolled) row.pendingMask |= P::metadata | P::rename;
      return;
    }
    // Synced content without a recorded path: the path before this move becomes the one later
    // moves are compared with.
    row.cloudPath = oldPath;
  }
  if (!row.enrolled) return;
  // Moving A to B sets both bits; moving back to A clears only the rename, as the metadata bit may
  // stand for another edit.
  if (row.relativePath == *row.cloudPath) row.pendingMask &= ~P::rename;
  else row.pendingMask |= P::metadata | P::rename;
}

// Only the last extension goes: "a.tar.gz" gives "a.tar".
std::string QuendrixPathRules::stem(const std::filesystem::path& file) { return file.filename().stem().string(); }

}  // namespace vsync
