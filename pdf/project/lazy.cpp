/*
 * Maintains one SVG text for a whole document while holding full page content for only a limited
 * number of pages. Requested pages are projected and become resident, the least recently used ones
 * are dropped, and the rest appear as cached placeholders. Rebuilding joins both kinds in layout
 * order. The resident map, the recency list with its index and the byte total must change
 * together, and the dirty flag records that the joined text is out of date. A changed document is
 * handled either by refreshing in place or by a new projection adopting the old one's pages.
 */
#include "pdf/project/lazy.h"

#include "pdf/project/display.h"
#include "pdf/project/svg_text.h"

namespace pdfp {

namespace {

// The start line's length: up to the first ">" and line feed.
size_t header_length(const std::string& text)
{
    // The length includes both characters of the match. A result of 0 means no start line was
    // found, and rebuild then leaves that page's text where it is.
    const size_t at = text.find(">\n");
    return at == std::string::npos ? 0 : at + 2;
}

}  // namespace

LazyProjection::LazyProjection(pdfm::Doc& doc, int object_token, int32_t budget, int32_t layout_mode,
                               int64_t grid_columns, int page_token)
    : doc_(doc), token_(object_token), page_token_(page_token), budget_(budget < 2 ? 1 : budget),
      layout_mode_(layout_mode), grid_columns_(grid_columns),
      placements_(layout_pages(doc, layout_mode, grid_columns)),
      projector_(doc, object_token, layout_mode, grid_columns, page_token)
{
    for (size_t i = 0; i < placements_.size(); ++i)
        placement_index_.emplace(placements_[i].page_id, i);
    // Nothing is resident yet, so the first SVG consists of placeholders only.
    rebuild();
}

std::unique_ptr<LazyProjection> make_lazy_projection(pdfm::Doc& doc, int object_token, int32_t budget,
                                                     int32_t layout_mode, int64_t grid_columns, int page_token)
{
    return std::make_unique<LazyProjection>(doc, object_token, budget, layout_mode, grid_columns, page_token);
}

const PageBand* LazyProjection::placement_of(int32_t page_id) const
{
    auto it = placement_index_.find(page_id);
    return it == placement_index_.end() ? nullptr : &placements_[it->second];
}

// The front of the list is the most recent page. The index stores list iterators, so the old node
// has to be erased before its entry is overwritten.
void LazyProjection::touch(int32_t page_id)
{
    auto it = recency_index_.find(page_id);
    if (it != recency_index_.end())
        recency_.erase(it->second);
    recency_.push_front(page_id);
    recency_index_[page_id] = recency_.begin();
}

void LazyProjection::evict()
{
    // Either limit can trigger an eviction, but the byte limit spares the last remaining page,
    // however large it is. As the budget is at least 1, the most recently touched page survives.
    while (recency_.size() > static_cast<size_t>(budget_) ||
           (recency_.size() > 1 && resident_bytes_ > kMaxResidentTextBytes)) {
        const int32_t page = recency_.back();
        recency_.pop_back();
        recency_index_.erase(page);
        auto it = resident_.find(page);
        if (it != resident_.end()) {
            // The sizes must be subtracted while the entry still exists.
            resident_bytes_ -= it->second.text.size() + it->second.defs.size();
            resident_.erase(it);
        }
        dirty_ = true;
    }
}

bool LazyProjection::materialise(int32_t page_id)
{
    const PageBand* band = placement_of(page_id);
    if (!band)
        return false;
    // A resident page only moves to the front. If it is stale, its text is renewed by the next
    // rebuild, not here.
    if (resident_.count(page_id)) {
        touch(page_id);
        return false;
    }
    Resident r;
    projector_.page_text(*band, true, r.text, r.defs);
    r.header = header_length(r.text);
    r.x = band->page.x;
    r.y = band->page.y;
    resident_bytes_ += r.text.size() + r.defs.size();
    resident_.emplace(page_id, std::move(r));
    // The page must be in the recency list before evict runs, since evict counts and chooses pages
    // from that list alone.
    touch(page_id);
    evict();
    dirty_ = true;
    return true;
}

bool LazyProjection::materialise_page(int32_t page_id)
{
    const bool made = materialise(page_id);
    // The flag may also be left over from refresh_pages, so asking for a page that is already
    // resident can still rebuild.
    if (dirty_)
        rebuild();
    return made;
}

bool LazyProjection::materialise_pages(const std::vector<int32_t>& page_ids)
{
    bool any = false;
    // The call stands first so that a true result does not short-circuit the remaining pages. With
    // more ids than the budget the later ones win: budget 2 and ids 4, 5, 6 leave 5 and 6
    // resident.
    for (int32_t id : page_ids)
        any = materialise(id) || any;
    if (dirty_ && !page_ids.empty())
        rebuild();
    return any;
}

std::vector<int32_t> LazyProjection::resident_pages() const
{
    std::vector<int32_t> out;
    out.reserve(resident_.size());
    for (const auto& [id, r] : resident_)
        out.push_back(id);
    return out;
}

size_t LazyProjection::stale_count() const
{
    size_t n = 0;
    for (const auto& [id, r] : resident_)
        n += r.stale;
    return n;
}

void LazyProjection::project_stale()
{
    bool any = false;
    for (auto& [id, r] : resident_) {
        if (!r.stale)
            continue;
        // Cleared before the lookup, so a page without a placement keeps its old text and is not
        // tried again.
        r.stale = false;
        const PageBand* band = placement_of(id);
        if (!band)
            continue;
        std::string text, defs;
        projector_.page_text(*band, true, text, defs);
        resident_bytes_ -= r.text.size() + r.defs.size();
        r.header = header_length(text);
        r.x = band->page.x;
        r.y = band->page.y;
        r.text = std::move(text);
        r.defs = std::move(defs);
        resident_bytes_ += r.text.size() + r.defs.size();
        any = true;
    }
    // New text may be longer than the old and exceed the byte limit. Evicting waits until the loop
    // is over because it erases from the map being walked.
    if (any)
        evict();
}

void LazyProjection::rebuild()
{
    // This has to come first: it can evict pages, which the loop below must then show as
    // placeholders.
    project_stale();
    std::string pages, defs;
    size_t total = 0;
    for (const auto& [id, r] : resident_)
        total += r.text.size();
    pages.reserve(total + placements_.size() * 320);
    for (const PageBand& band : placements_) {
        auto res = resident_.find(band.page_id);
        if (res != resident_.end()) {
            Resident& r = res->second;
            // An adopted page may come from a layout that put it elsewhere. Position is held in
            // the start line, so replacing that line moves the page without projecting its content
            // again.
            if (r.header != 0 && (r.x != band.page.x || r.y != band.page.y)) {
                const std::string start =
                    page_group_start(band.page_id, band.page.x, band.page.y, pdfm::page_display_matrix(doc_, band.page_id));
                resident_bytes_ -= r.text.size();
                r.text.replace(0, r.header, start);
                resident_bytes_ += r.text.size();
                r.header = start.size();
                r.x = band.page.x;
                r.y = band.page.y;
            }
            pages += r.text;
            defs += r.defs;
            continue;
        }
        // Placeholders can be cached with their position because the placements do not change
        // after construction; refresh_pages refuses any layout that differs.
        auto ph = placeholders_.find(band.page_id);
        if (ph == placeholders_.end()) {
            Placeholder p;
            std::string unused;
            projector_.page_text(band, false, p.text, unused);
            ph = placeholders_.emplace(band.page_id, std::move(p)).first;
        }
        pages += ph->second.text;
    }
    wrap_svg(placements_, defs, pages, svg_);
    dirty_ = false;
}

bool LazyProjection::refresh_pages(const std::set<int32_t>& changed, int32_t budget, int32_t layout_mode,
                                   int64_t grid_columns)
{
    // All checks come before the first change, so a false result leaves this projection as it was
    // and the caller can build a new one. The budget is normalised as in the constructor, so 0 and
    // 1 compare equal.
    if ((budget < 2 ? 1 : budget) != budget_ || layout_mode != layout_mode_ || grid_columns != grid_columns_)
        return false;
    const std::vector<PageBand> now = layout_pages(doc_, layout_mode_, grid_columns_);
    if (now.size() != placements_.size())
        return false;
    for (size_t i = 0; i < now.size(); ++i) {
        const PageBand& a = now[i];
        const PageBand& b = placements_[i];
        if (a.page_id != b.page_id || a.position != b.position || !(a.page == b.page) || !(a.cell == b.cell))
            return false;
    }
    // Nothing is projected yet; the stale mark defers that work to the next rebuild.
    for (int32_t id : changed) {
        placeholders_.erase(id);
        auto it = resident_.find(id);
        if (it != resident_.end())
            it->second.stale = true;
    }
    dirty_ = true;
    return true;
}

void LazyProjection::adopt(LazyProjection& previous, const std::set<int32_t>& changed)
{
    // Adopting itself would end with clearing its own pages.
    if (&previous == this)
        return;
    std::vector<int32_t> again;
    for (auto& [id, r] : previous.resident_) {
        if (changed.count(id)) {
            again.push_back(id);
        } else if (placement_of(id)) {
            // An entry this projection already holds is about to be overwritten, so its bytes
            // leave the total first.
            auto mine = resident_.find(id);
            if (mine != resident_.end())
                resident_bytes_ -= mine->second.text.size() + mine->second.defs.size();
            resident_bytes_ += r.text.size() + r.defs.size();
            resident_[id] = std::move(r);
            touch(id);
        }
    }
    // The moved entries are now hollow, so the previous projection is emptied to keep its map,
    // recency list and byte total consistent.
    previous.resident_.clear();
    previous.recency_.clear();
    previous.recency_index_.clear();
    previous.resident_bytes_ = 0;
    // Changed pages are projected afresh, and those no longer in the layout are skipped by
    // materialise.
    for (int32_t id : again)
        materialise(id);
    // Needed even after materialise, which does not run when no page changed, while the
    // transferred pages may exceed this projection's smaller budget.
    evict();
    dirty_ = true;
    rebuild();
}

}  // namespace pdfp
