// The two writing tiers and the output check (internal to saving).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qpdf/QPDFExc.hh>

#include "pdf/save/plan.h"
#include "pdf/save/save.h"

namespace pdfm {
class Doc;
}

namespace pdfm::detail {

struct TierOutput {
    bool ok = false;
    // Why the tier could not write (without prefixes).
    std::string error;
    // Tier 2: the document's own bytes (shared) and the appended revision;
    // tier 3: the whole rebuilt file.
    SavedBytes bytes;
};

// Where the file's last cross-reference section starts, from the startxref
// line of its tail; -1 when there is none that parses.
long long find_startxref(const std::string& file);

// Where a revision appended to the file joins it: its last
// cross-reference section (offset and kind), or why the file cannot take
// one. Read from the document's state and the file's bytes alone, so the
// tier a save writes is known before anything is written (planned_tier and
// the assembly both ask this): a security change or an encrypted file, no
// startxref or no section where it points, a file repaired beyond odd
// values, an object whose reading runs to the end of the file (bytes
// appended would extend it), a catalog written in the trailer.
struct AppendPoint {
    // "" when a revision can be appended.
    std::string refusal;
    long long prev = -1;
    bool stream_xref = false;
};
AppendPoint append_point(const Doc& doc);

// Tier 2: the source bytes followed by an incremental update holding the
// planned objects, with a cross-reference section of the same kind as the
// file's last one, at `point` (append_point of the document). The source
// bytes are shared, not copied (the output's head is doc.shared_source()).
// Fills report.objects_appended and report.xref_stream. What only writing
// finds (a catalog replacement that does not parse, an object placed where
// a reader takes one of its long strings for an object stream, no number
// left for a cross-reference stream) fails here.
TierOutput write_incremental(const Doc& doc, const Plan& plan, const AppendPoint& point, SaveReport& report);

// Tier 3: the plan installed into a fresh reading of the source and written
// whole by qpdf with the options (and the authored security state). A plan
// the caller already built (`planned`, not flattened) is installed as it is
// when the fresh reading finds the document's pages as they were stored;
// otherwise (or without one) the plan is built here.
TierOutput assemble_full(Doc& doc, const SaveOptions& options, SaveReport& report,
                         const Plan* planned = nullptr);

// Re-encodes the document's 8-bit gray and RGB images as JPEG at the
// options' quality, first resampling those with more pixels than a full-page
// placement needs at the target resolution (when one is set); an image is
// replaced only when the result is smaller. Counts into the report.
void recompress_images(QPDF& w, const SaveOptions& options, SaveReport& report);

// How an assembled output is read back.
struct ReadBack {
    // The password that opens the output (with `hex_key`: the file key in
    // hex).
    std::string password;
    bool hex_key = false;
    // Also refuse output that qpdf had to repair to read.
    bool strict = false;
    // Image XObjects were re-encoded on purpose: they are checked for
    // presence only.
    bool images_recompressed = false;
};

// Reads the output back and checks that it shows the document's pages:
// "" when it opens (cleanly, when strict) with one page per live page row
// in `pages` (in order), each page's content streams decode to the bytes
// the document holds for that page, and every resource name the page's
// tables hold is there, its stream data (XObjects, patterns, shadings)
// reading back the same; else the reason. Streams whose raw bytes and
// filters match are not decoded; decoded bytes are compared by digest.
//
// An output that is the document's own bytes (shared) followed by an
// appended revision is read where it lies, never joined into one buffer.
// Its objects that the revision does not rewrite are the document's own
// bytes at the document's own offsets (checked against the document's
// cross-reference table), so they are read from the document's parse of
// those bytes instead of being parsed and compared again; every object the
// revision writes, and every object that refers to one, is read from the
// output and compared as above. Never changes the document.
std::string validate_output(Doc& doc, const std::vector<int32_t>& pages, const SavedBytes& bytes,
                            const ReadBack& how);

// The trailer's /ID is the pair of strings it should be.
bool well_formed_id(QPDFObjectHandle id);

// The /ID's first item is a string (which a writer keeps as the first of
// the file's new pair).
bool id_keeps_first(QPDFObjectHandle id);

// Makes the trailer of `w`, a fresh reading of the document's file, one the
// writer takes as it stands (a /Size, an /ID the writer can keep or replace);
// "" or why the file cannot be written again.
std::string settle_trailer(QPDF& w, const Doc& doc);

// A reader's warning that says the cross-reference data had to be rebuilt.
bool structural(const QPDFExc& warning);

// Flate-compresses bytes (zlib format).
std::string deflate_bytes(const std::string& data);

}  // namespace pdfm::detail
