// Link annotations (/Subtype /Link): listing a page's links with a one-line
// summary of what each does, and adding, replacing and deleting them, each
// as one history step ("Add Link", "Edit Link", "Delete Link") or a
// refusal ("pdf: ..."). Destinations are read and written in the display
// space of pdf/outline/destinations.h. Whoever follows a web link must take
// only http, https and mailto; a row keeps any /URI as written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/annot/annot.h"

namespace pdfm {
struct Step;
}

namespace pdfl {

struct LinkSpec {
    // 0 visible, 1 invisible.
    int32_t border = 0;
    // 0 none, 1 invert, 2 outline, 3 push.
    int32_t highlight = 1;
    // 0 thin, 1 medium, 2 thick (1, 2, 3 points).
    int32_t width = 0;
    // 1 dashed, else solid.
    int32_t style = 0;
    double r = 0, g = 0, b = 0;
    // 0 go to page, 1 web, 2 none, 3 unchanged.
    int32_t action = 0;
    // Destination page among the live pages.
    int32_t page = 0;
    // 0 fitView, 1 fitPage, 2 fitWidth, 3 fitHeight, 4 fitVisible, 5 inheritZoom.
    int32_t magnification = 2;
    bool has_x = false, has_y = false, has_zoom = false;
    double x = 0, y = 0, zoom = 0;
    std::string uri;
};

struct LinkRow {
    bool minted = false;
    int32_t obj_num = 0;
    QPDFObjGen stored{0, 0};
    double rect[4] = {0, 0, 0, 0};
    bool border_invisible = false;
    int32_t highlight = 1;
    int32_t width_class = 0;
    bool dashed = false;
    double r = 0, g = 0, b = 0;
    double width = 1;
    // 0 go to page, 1 web, 2 none, 3 other (kept unchanged).
    int32_t action = 2;
    int32_t page = -1;
    int32_t magnification = 2;
    bool has_x = false, has_y = false, has_zoom = false;
    double x = 0, y = 0, zoom = 0;
    std::string uri;
    std::string summary;
    std::vector<std::string> carried_keys;
};

std::vector<LinkRow> page_links(pdfm::Doc& doc, int32_t page);
bool is_link(QPDFObjectHandle object);
LinkRow read_link(pdfm::Doc& doc, QPDFObjectHandle dict);

pdfm::AnnotEditResult add_link(pdfm::Doc& doc, int32_t page, const double rect[4], const LinkSpec& spec);
pdfm::AnnotEditResult edit_link(pdfm::Doc& doc, int32_t page, const LinkRow& row,
                                const std::optional<std::array<double, 4>>& rect, const LinkSpec& spec);
bool delete_link(pdfm::Doc& doc, int32_t page, const LinkRow& row, std::string* refusal = nullptr);

// The /Dest or /A text of a spec (empty for none and unchanged).
bool action_text(pdfm::Doc& doc, const LinkSpec& spec, std::string& text, std::string& refusal);
// Mints the link (and a visible border's appearance) into `step`.
int32_t author_link(pdfm::Doc& doc, int32_t page, const double rect[4], const LinkSpec& spec,
                    const std::string& action, const std::string& carried, pdfm::Step& step);
// The unmanaged keys of a stored link (/A and /Dest only when kept).
std::string carried_text(QPDFObjectHandle stored, bool keep_action);
void removal_change(int32_t page, QPDFObjGen stored, pdfm::Step& step);
bool is_managed_key(const std::string& key);
std::string reference_text(QPDFObjGen ref);

}  // namespace pdfl
