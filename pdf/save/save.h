// Saving a PDF document: the options and report of an assembly, its text
// form, and print-ready copies of chosen pages.
//
// pdfm::Doc::assemble (declared with the document) produces the complete
// bytes of the file to write, and pdfm::Doc::assemble_shared the same bytes
// without copying the file as opened (saved_bytes.h), in one of three tiers:
//   1. the file as opened, verbatim, when nothing changed;
//   2. the file as opened followed by an appended incremental revision;
//   3. a full rebuild through qpdf's writer.
// Assembly never writes files and never changes the document; tiers 2 and 3
// are validated by reading the output back before it is returned. Every
// refusal message begins with "pdf save: ".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/save/saved_bytes.h"

namespace pdfm {

class Doc;

struct SaveOptions {
    // 0 preserve, 1 recompress, 2 uncompress.
    int32_t streams = 0;
    // 0 preserve, 1 disable, 2 generate.
    int32_t objectStreams = 0;
    bool recompressImages = false;
    // 0 or more; 0 keeps the resolution.
    double imageTargetDPI = 0;
    // 0..1.
    double imageJPEGQuality = 0.75;
    // Re-serialise even an untouched document.
    bool rewrite = false;
};

struct SaveReport {
    // 1 verbatim, 2 incremental, 3 full rebuild (0 before any assembly).
    int32_t tier = 0;
    // Tier 2: the appended cross-reference section is a stream.
    bool xref_stream = false;
    // The page tree was rewritten flat (every page a kid of the root).
    bool tree_flattened = false;
    int32_t objects_appended = 0;
    int32_t pages_reparented = 0;
    int32_t pages_content = 0;
    int32_t pages_resources = 0;
    int32_t pages_annots = 0;
    int32_t pages_imported = 0;
    int32_t pages_rotated = 0;
    int32_t pages_cropped = 0;
    int32_t objects_minted = 0;
    int32_t objects_overridden = 0;
    int32_t outline_items = 0;
    int32_t outline_written = 0;
    int32_t images_seen = 0;
    int32_t images_recompressed = 0;
    int32_t images_skipped = 0;
    int64_t image_bytes_before = 0;
    int64_t image_bytes_after = 0;
    std::vector<std::string> notes;
};

struct SaveResult {
    bool ok = false;
    std::string message;
    // The file to write, in one buffer (Doc::assemble).
    std::string bytes;
    // The file to write as shared pieces (Doc::assemble_shared; `bytes` is
    // then empty).
    SavedBytes shared;
    SaveReport report;
};

// The tier an assembly in `mode` (as Doc::assemble takes it) with `options`
// writes, as far as can be told before writing: 1 the file as opened, 2 the
// file as opened with a revision appended (both keep its bytes where they
// are, and so its signatures), 3 a rebuilt file; 0 when nothing would be
// assembled. The assembly chooses its tier by the same reading, so every
// reason for a rebuild that the document's state and the file's bytes show
// is foreseen here (an object left open at the end of the file among them).
// Only writing finds the rest: a revision that does not read back whole,
// or that cannot be written (a catalog replacement that does not parse, an
// object where a reader would take a long string of it for an object
// stream), is written by the full rebuild instead, and the report's tier
// says so. Never changes the document.
int32_t planned_tier(const Doc& doc, int32_t mode, const SaveOptions& options);

// The one-line report text: "tier=%d ... objects_overridden=%d", optional
// outline and image fields, then "; " and each note.
std::string format_save_report(const SaveReport& report);

struct ExtractPagesResult {
    bool ok = false;
    // Failures begin with "extract pages: ".
    std::string message;
    std::string bytes;
};

// A new PDF holding the pages at `indexes` (0-based page indexes, in list
// order, repeats allowed) of the document's current state (unsaved edits
// included), with each page's /Annots removed unless `keep_annots`. Never
// changes the document; the caller holds the document lock.
ExtractPagesResult extract_pages(Doc& doc, const std::vector<int32_t>& indexes, bool keep_annots);

}  // namespace pdfm
