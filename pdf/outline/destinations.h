// Destinations of bookmarks and links: /Dest, /A GoTo actions, named
// destinations (the /Names /Dests tree, then the catalog's /Dests) and
// destination arrays turned into a page index and a view in the page's
// display space (upright, origin at the media box's top-left, y down), or a
// refusal saying why the place cannot be found. Also the conversions
// between user and display space and the writer of a destination's view.
//
// Not thread-safe: callers hold the document lock. A PageIndex belongs to
// one read and reflects the page order at the time it was built.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"
#include "pdf/outline/outline.h"

namespace pdfm {
class Doc;
}

namespace pdfo {

enum DestMode : int32_t { none = 0, XYZ = 1, Fit = 2, FitH = 3, FitV = 4, FitR = 5, FitB = 6, FitBH = 7, FitBV = 8 };

// "XYZ", "Fit", ...; "" for any other value.
const char* dest_mode_name(int32_t mode);

struct Dest {
    bool ok = false;
    // 0-based index among the live pages; -1 when not ok.
    int32_t page = -1;
    DestMode mode = none;
    bool has_x = false, has_y = false;
    double x = 0, y = 0;
    bool has_rect = false;
    // Top-left x, y (display space), width, height.
    double rect[4] = {0, 0, 0, 0};
    bool has_zoom = false;
    double zoom = 0;
    std::string refusal;
    // The page it names was deleted in this session: saving takes the
    // destination off what holds it (pdfm::save_destinations), so it is
    // shown as none.
    bool page_removed = false;
};

// Bounds of the name-tree walk: 65 levels, 50,000 names before each kid.
inline constexpr int32_t kMaxNameTreeDepth = 64;
inline constexpr size_t kMaxNames = 50000;

struct PageIndex {
    explicit PageIndex(pdfm::Doc& doc);

    // The page index of the page object a destination names, or -1. The
    // table is made on the first question: it reads every page's object, which
    // a read that meets no destination array (a document without bookmarks)
    // never needs.
    int32_t page_of_object(QPDFObjGen object);
    // The object is a stored page that the document no longer holds (made
    // with the table above).
    bool page_removed(QPDFObjGen object);

    pdfm::Doc& document;
    // Live rows in page order; position = page index.
    std::vector<int32_t> rows;
    std::map<int32_t, int32_t> by_row;
    // Made by page_of_object.
    std::map<QPDFObjGen, int32_t> by_object;
    std::set<QPDFObjGen> removed;
    bool by_object_built = false;
    // The /Names /Dests tree by raw key bytes (first entry of a key wins).
    std::map<std::string, QPDFObjectHandle> names;
    bool names_built = false;
    // Name-tree nodes already walked: each is walked once.
    std::set<QPDFObjGen> names_visited;
};

// User -> display conversion of a page row.
struct PageFrame {
    double a = 1, b = 0, c = 0, d = -1, e = 0, f = 0;
    double x0 = 0, y0 = 0, x1 = 612, y1 = 792;
    int32_t rotation = 0;

    void apply(double x, double y, double& dx, double& dy) const
    {
        dx = a * x + c * y + e;
        dy = b * x + d * y + f;
    }
};

// The row must exist.
PageFrame page_frame(pdfm::Doc& doc, int32_t row);

// Display -> user for a live page row. False (outputs false and 0) for a
// row not in the page order or a singular matrix.
bool display_to_user(pdfm::Doc& doc, int32_t row, bool display_has_x, bool display_has_y, bool& has_x, double& x,
                     bool& has_y, double& y, double display_x, double display_y);

Dest resolve_dest_value(PageIndex& index, QPDFObjectHandle value);
// `action`: /S without its slash ("?" when /S is not a name).
Dest resolve_action(PageIndex& index, QPDFObjectHandle action_dict, std::string& action);
Dest resolve_explicit_dest(PageIndex& index, QPDFObjectHandle dest);
bool lookup_named_dest(PageIndex& index, const std::string& key, QPDFObjectHandle& out);
void walk_name_tree(PageIndex& index, QPDFObjectHandle node, int32_t depth);

// Element i + 2 of a destination array as a finite number.
bool dest_number(QPDFObjectHandle array, int i, double& out);
void set_dest_point(const PageFrame& frame, Dest& dest, bool has_left, bool has_top, double left, double top);
// An integer or real with a finite value.
bool read_number(QPDFObjectHandle object, double& out);

// The destination of a bookmark: an added one from its row and point, a
// stored one from /Dest, else /A (its action name into `action`).
Dest item_destination(PageIndex& index, const Item& item, std::string& action);

// A link's /Dest (is_action false) or /A; library errors become the refusal
// "destination unreadable: " + message.
Dest read_link_destination(pdfm::Doc& doc, QPDFObjectHandle object, bool is_action, std::string* action);
// The same with the caller's index, so that the links of one page share one
// page table and one name-tree map.
Dest read_link_destination(PageIndex& index, QPDFObjectHandle object, bool is_action, std::string* action);

// The view part of a destination array ("/XYZ 72 700 null", "/Fit", ...)
// from display values; false (empty output) for an unknown mode or a
// failed conversion.
bool write_destination(pdfm::Doc& doc, int32_t row, int32_t mode, bool has_x, bool has_y, bool has_zoom,
                       std::string& out, double x, double y, double zoom);

}  // namespace pdfo
