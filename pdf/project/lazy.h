// The projected text of one document in which every laid-out page is
// present but only a bounded number of pages (the resident pages, most
// recently used first) carry their content; the others are placeholders.
// The model asks it to make pages resident as the view moves, takes its
// whole text and parses that into the scene it shows. When the document or
// its layout changes, a new projection adopts the resident pages of the old
// one that are still valid, moving them without projecting them again.
//
// Bounds: at most `budget` pages stay resident (a budget below 2 keeps one),
// and resident pages are evicted, least recent first, while their text
// passes kMaxResidentTextBytes (the most recent page always stays).
//
// Used only under the model's document lock; it has no lock of its own.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/project/layout.h"
#include "pdf/project/projector.h"

namespace pdfm {
class Doc;
}

namespace pdfp {

inline constexpr size_t kMaxResidentTextBytes = 64u << 20;

class LazyProjection {
public:
    // Lays the pages out and builds the first text (every page a placeholder).
    LazyProjection(pdfm::Doc& doc, int object_token, int32_t budget, int32_t layout_mode, int64_t grid_columns,
                   int page_token = 0);

    // Makes the page resident; false when it is not laid out or was resident
    // already (then it only becomes the most recent).
    bool materialise(int32_t page_id);
    // materialise, then rebuild when dirty.
    bool materialise_page(int32_t page_id);
    // materialise each in order, then rebuild when dirty; true when any page
    // became resident.
    bool materialise_pages(const std::vector<int32_t>& page_ids);

    size_t resident_count() const { return resident_.size(); }
    // Ascending.
    std::vector<int32_t> resident_pages() const;
    // The whole text, rebuilt first when pages changed since it was built.
    const std::string& svg()
    {
        if (dirty_)
            rebuild();
        return svg_;
    }
    const std::vector<PageBand>& placements() const { return placements_; }
    int32_t budget() const { return budget_; }
    // Bytes of the resident pages' texts and definitions.
    size_t resident_bytes() const { return resident_bytes_; }

    // Takes the resident pages of `previous` (left with none): pages in
    // `changed` are projected again, others laid out here move over at their
    // new place, the rest are dropped.
    void adopt(LazyProjection& previous, const std::set<int32_t>& changed = {});

    // After a content step that kept every page's place: the resident pages
    // among `changed` are marked to be projected again, and every other page
    // keeps its text; the marked pages are projected, and the whole text
    // rebuilt, when the text is next asked for (a run of edits between two
    // asks projects each page once). False (nothing changed) when the
    // budget, the layout settings or the laid-out places differ: the caller
    // then makes a new projection that adopts this one's pages.
    bool refresh_pages(const std::set<int32_t>& changed, int32_t budget, int32_t layout_mode, int64_t grid_columns);
    // Resident pages marked by refresh_pages and not projected again yet.
    size_t stale_count() const;

    // Rebuilds the text when dirty, projecting the marked pages first.
    void rebuild();

    // The projector (tests hand it runs of their own).
    Projector& projector() { return projector_; }

private:
    struct Resident {
        std::string text;
        std::string defs;
        size_t header = 0;
        double x = 0;
        double y = 0;
        // The page changed since `text` was projected (its old text is kept,
        // and counted, until it is projected again).
        bool stale = false;
    };
    struct Placeholder {
        std::string text;
    };

    const PageBand* placement_of(int32_t page_id) const;
    void touch(int32_t page_id);
    void evict();
    // Projects the marked resident pages again.
    void project_stale();

    pdfm::Doc& doc_;
    int token_;
    int page_token_;
    int32_t budget_;
    int32_t layout_mode_;
    int64_t grid_columns_;
    std::vector<PageBand> placements_;
    std::unordered_map<int32_t, size_t> placement_index_;
    std::map<int32_t, Resident> resident_;
    std::map<int32_t, Placeholder> placeholders_;
    std::list<int32_t> recency_;
    std::unordered_map<int32_t, std::list<int32_t>::iterator> recency_index_;
    size_t resident_bytes_ = 0;
    std::string svg_;
    bool dirty_ = true;
    Projector projector_;
};

// Owned lazy projection with the first text built.
std::unique_ptr<LazyProjection> make_lazy_projection(pdfm::Doc& doc, int object_token, int32_t budget,
                                                     int32_t layout_mode, int64_t grid_columns, int page_token = 0);

}  // namespace pdfp
