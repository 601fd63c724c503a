// Small rules the synchroniser shares: safe relative paths out of what other
// devices send, the built-in content types, the unchanged-file test, the
// cloud-path bookkeeping of a moved row (the bookmark of a file enrolled in
// place is app/recents/file_bookmark.h, which the recent files share).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/recents/file_bookmark.h"
#include "platform/cloud/cloud_types.h"
#include "sync/documents/document_store.h"

namespace vsync {

struct QuendrixPathRules {
  // A path another device sent, made safe: control characters (C0, DEL, C1)
  // and bidirectional controls are taken out of every piece; folder pieces
  // that are then empty or hidden (".", ".." included) are dropped; a piece
  // longer than 255 bytes is cut at a character boundary keeping its
  // extension. The last piece is the file's name: when it is unusable, the
  // fallback takes its place (its controls gone, "/" as "-", else
  // "Document"), with the received name's extension.
  static std::string sanitizedRelativePath(std::string_view path, std::string_view fallbackName);
  // One file name cut to at most 255 bytes, its extension kept, never inside
  // a UTF-8 sequence.
  static std::string fitFileName(std::string name);
  // "<stem> <number>.<ext>" within 255 bytes: the stem is cut (at a
  // character boundary), never the number or the extension.
  static std::string numberedName(const std::string& stem, long long number, const std::string& ext);
  // Text without its control characters and bidirectional controls (names
  // and device names from elsewhere, before they are shown or used).
  static std::string withoutControls(std::string_view text);
  // Text with each of those controls written out as "<U+XXXX>", for a log
  // line that says what was taken out.
  static std::string withControlsShown(std::string_view text);
  // The text in Unicode normalisation form C, so that a name written in
  // another form (decomposed accents, a Kelvin sign) compares equal to the
  // name it reads as; text that is no valid UTF-8 comes back as it is.
  static std::string composed(std::string_view text);
  // Every other text whose composed form is that of `text` (for "Key.pdf",
  // the one with a Kelvin sign), each in UTF-8; none when `text` is no valid
  // UTF-8 or they are more than `most`.
  static std::optional<std::vector<std::string>> otherFormsOf(std::string_view text, std::size_t most);

  // The uniform type of a file by its extension, lower-cased; "" when unknown.
  static std::string defaultContentType(const std::filesystem::path& file);
  // Whether head (a file's first bytes, up to 1 KiB) begins as the kind of
  // file the name's extension says, for the kinds of defaultContentType: a
  // PDF (or an Illustrator file) with "%PDF-", PNG, JPEG, TIFF, PSD and HEIC
  // by their signatures, SVG with "<" after blanks (SVGZ by gzip's), IDML as
  // a ZIP. A name of another kind, or of none, passes.
  static bool contentMatchesName(const std::filesystem::path& name, std::string_view head);

  // Same size, a known file time and a modification date within 0.0005 s.
  static bool looksUnchanged(const QuendrixDocumentStore::DocumentRow& row, std::int64_t size,
                             const cloud::Date& modifiedAt);

  // A version was ever sent from here or received.
  static bool hasSyncedContent(const QuendrixDocumentStore::DocumentRow& row);
  // The cloud knows no path of the document (it never reached the cloud, or
  // its document record was never saved whole), or a local move waits.
  static bool sendsLocalPath(const QuendrixDocumentStore::DocumentRow& row);
  // After row.relativePath took its new value: keeps cloudPath and the path
  // bit in step with where the cloud last knew the document.
  static void notePathChange(QuendrixDocumentStore::DocumentRow& row, const std::string& oldPath);

  // The file name without its extension ("Plan" of "Plan.pdf").
  static std::string stem(const std::filesystem::path& file);
};

}  // namespace vsync
