#pragma once
// One page of an open PDF document, as the document core keeps it.
//
// Vocabulary: a *page row* is an index into Doc::rows (rows are only ever
// appended; a deleted page keeps its row, marked deleted); a *page index* is a
// position in Doc::page_order.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/core/qpdf.h"

#include "pdf/content/pdfc.h"


namespace pdfm {

// A rectangle in PDF user space, normalised so that x0 < x1 and y0 < y1
// wherever the core stores one.
struct Box {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool operator==(const Box&) const = default;
};

// The box a page gets when its /MediaBox is missing, malformed or degenerate.
inline constexpr Box kLetterBox{0, 0, 612, 792};

// One entry of a page's resource name table.
struct NameEntry {
    // Number and generation when the value is an indirect object; (0, 0)
    // for a direct value.
    QPDFObjGen ref;
    // The value itself (for an indirect value, the indirect handle).
    QPDFObjectHandle object;
    // True when the value was written directly in the resource dictionary.
    bool direct = false;
};

// Resource name (with its leading slash) -> entry, in ascending name order.
using NameTable = std::map<std::string, NameEntry>;

// Resource categories used by the add-page-resource change and the session
// resource list. Any other value selects the colour-space table.
enum ResourceCategory : int32_t {
    res_colorspace = 0,
    res_extgstate = 1,
    res_font = 2,
    res_xobject = 3,
};

// The seven resource name tables of a page, gathered from the page's
// /Resources and then its ancestors' (at most 64 dictionaries walking
// /Parent, the page included); the nearest definition wins.
struct PageNameTables {
    NameTable xobject;
    NameTable font;
    NameTable extgstate;
    NameTable colorspace;
    NameTable shading;
    NameTable pattern;
    NameTable properties;

    // Table of a ResourceCategory (values other than 1..3 give colorspace).
    NameTable& of_category(int32_t category);
    const NameTable& of_category(int32_t category) const;
    // Table by resource type key ("/Font", "/XObject", ...); null if unknown.
    NameTable* by_key(const std::string& key);
};

// One resource a session edit added to a page. On save, a page with entries
// gets a direct /Resources built from its base resources plus these.
struct SessionResource {
    // ResourceCategory (0 /ColorSpace, 1 /ExtGState, 2 /Font, 3 /XObject).
    int32_t category = res_colorspace;
    // Resource name with its slash.
    std::string name;
    // Minted row of the object the name refers to, or -1 for an existing
    // object named by `existing`.
    int32_t minted_row = -1;
    // The existing object's number and generation (when minted_row is -1).
    QPDFObjGen existing;
    // The name leaves the page's resources (an edit stopped drawing it):
    // saving writes the category without it.
    bool removed = false;

    bool operator==(const SessionResource& o) const
    {
        return category == o.category && name == o.name && minted_row == o.minted_row &&
               existing == o.existing && removed == o.removed;
    }
};

// The session resources of a page, in the order they were first added
// (a later entry of the same category and name replaces the earlier one in
// place).
using SessionResourceList = std::vector<SessionResource>;

// One page row.
struct PageRow {
    // --- identity ---
    // The page dictionary. For a page added since opening this is a
    // dictionary the page operations built (not stored in the file).
    QPDFObjectHandle page;
    // Object number and generation of the page dictionary; both 0 for a page
    // added since opening.
    int32_t obj_num = 0;
    int32_t obj_gen = 0;

    // --- geometry (all read at open, inherited attributes included) ---
    // Rotation: 0, 90, 180 or 270 (an illegal /Rotate is held as 0).
    int32_t rotation = 0;
    // Media box, normalised; kLetterBox when missing/malformed/degenerate.
    Box media_box = kLetterBox;
    // The row has a usable crop box: /CropBox intersected with the media box
    // has area.
    bool has_crop = false;
    // The crop box clipped to the media box (meaningful with has_crop).
    Box crop_box;
    // The crop box is in use for display. Set at open when has_crop; set and
    // cleared by crop edits (change kind 9) and their undo.
    bool crop_in_use = false;
    // Displayed width and height in points: the media box's, exchanged for
    // rotation 90 and 270.
    double width = 612;
    double height = 792;
    // Net count of applied box changes (kind 9) and rotation changes
    // (kind 11): non-zero means saving must write this page's boxes or
    // /Rotate from the row.
    int32_t box_edits = 0;
    int32_t rotate_edits = 0;

    // --- lifecycle ---
    // Deleted in this session (also: an added page whose step was undone).
    // The row keeps its id.
    bool deleted = false;
    // Added in this session (blank, duplicated or imported page): there is
    // no stored dictionary to attach annotations to and its content is not
    // read from the file.
    bool added_in_session = false;
    // For an added page: the row it duplicates (-1 for none) and an import
    // reference (negative for none) that the import code interprets.
    int32_t source_row = -1;
    int32_t import_ref = -1;

    // --- content ---
    // Parsed content, present after parse_page (or set directly for an
    // added page). Shared so that copies of a row are cheap.
    std::shared_ptr<pdfc::ContentList> content;
    // The content was replaced by a content edit (change kind 4); set by
    // applying such a change, restored by its revert. Saving writes the
    // parsed content as the page's new content stream.
    bool content_edited = false;
    // Operators at the head and at the end of `content` that change kind 17
    // added beside the page's stored content streams: saving keeps those
    // streams as stored and writes these in streams of their own before and
    // after them (unless the content was replaced, which writes it whole).
    int32_t beside_head = 0;
    int32_t beside_tail = 0;
    // (The damaged operator ranges of a page live in content->damaged.)
    // Stamp of the last parse_page that returned this row's content
    // (least-recently-used order for trim_parsed_pages).
    uint64_t last_used = 0;
    // A pinned row's parsed content is never trimmed.
    bool pinned = false;
    // The estimated size of `content` as the memory budget last measured
    // it, and the content it measured (measured again once that changes).
    mutable uint64_t content_bytes = 0;
    mutable const void* content_measured = nullptr;

    // --- resources ---
    PageNameTables names;
    SessionResourceList session_resources;

    // --- annotations ---
    // Minted indices of annotations added to this page this session, in
    // step order (changed only by change kinds 7 and 15).
    std::vector<int32_t> session_annots;
    // Stored annotations removed from this page this session (change kind 7).
    std::vector<QPDFObjGen> hidden_annots;

    // The page's parsed content is present.
    bool parsed() const { return content != nullptr; }
    // The parsed content holds operators the file does not (so it must not
    // be dropped and read again from the file).
    bool content_authored() const { return content_edited || beside_head > 0 || beside_tail > 0; }
    QPDFObjGen objgen() const { return QPDFObjGen(obj_num, obj_gen); }
};

// The box a row displays: its crop box when one is in use, else its media box.
Box display_box(const PageRow& row);
// The matrix [a b c d e f] (x' = a x + c y + e, y' = b x + d y + f) that maps
// the row's user space to its upright display space: origin at the top left
// of the display box, y down, /Rotate applied (rotation 0 gives
// [1 0 0 -1 -x0 y1]). The display width is the box's width, its height the
// box's height, exchanged for 90 and 270.
std::array<double, 6> display_matrix(const PageRow& row);
void display_size(const PageRow& row, double* width, double* height);

// Reads a page's geometry (media box, crop box, rotation, display size) from
// its dictionary and ancestors into the row. Never throws.
void read_page_geometry(PageRow& row);
// Sets a row's geometry from what its attributes read as: the media box
// (null when missing or malformed; a degenerate one also gives kLetterBox),
// the crop box (null when missing or malformed) and the normalised rotation.
void set_page_geometry(PageRow& row, const Box* media, const Box* crop, int32_t rotation);
// Recomputes the display width/height from the media box and rotation.
void update_display_size(PageRow& row);
// Fills the seven resource name tables from the page's nearest /Resources
// dictionary (its own, else the first one up its /Parent chain; an empty one
// still replaces the levels above). Never throws; a broken level ends the walk.
void read_page_names(PageRow& row);

// Normalised rotation for a /Rotate value: multiples of 90 reduce into
// 0..270; anything else is 0.
int32_t normalise_rotation(const QPDFObjectHandle& rotate);
int32_t normalise_rotation_integer(long long value);
int32_t normalise_rotation_real(double value);
// A box array of four numbers, normalised; false when malformed.
bool read_box(const QPDFObjectHandle& array, Box& out);
// The box of four numbers read from an array, normalised; false when one is
// not finite.
bool box_of_numbers(const double v[4], Box& out);

// Distances (top, left, bottom, right) between a page's media box and the
// given crop box, measured on the page as displayed (after rotation).
struct Margins {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};
Margins crop_margins_of(const PageRow& row, const Box& crop);
// The crop box that leaves the given displayed margins; each side clamped to
// the media box (crossed margins give an empty or inverted box).
Box crop_box_from_margins(const PageRow& row, const Margins& m);

} // namespace pdfm
