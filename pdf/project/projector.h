// The page projector: the SVG text of the projected scene for the pages of an
// open document. One page group per laid-out page: a placeholder holding the
// locked page rectangle, or the full page with live paths and texts, baked
// objects (pictures drawn on demand through "pdfobj://" links) and baked
// annotations.
//
// Objects: paths become live `path` elements, text objects live `text` (one
// tspan per glyph) or their exact glyph outlines, forms made only of paths
// are inlined (their objects keyed under the form), and everything SVG
// cannot hold live is baked with a reason: image, inline-image, shading,
// soft-mask, pattern-paint, text, text-budget or the capture's own reason,
// form-unresolved, form-multi-use, form-recursion, form-undecodable,
// form-content-baked, text-clip for an object clipped by text (which no clip
// path can hold), and text-fills for text whose fill changes between its
// glyphs (one outline path has one fill). Clipping is written as shared clip paths in the
// document's definitions and nested clip groups. Content the document's
// default view hides (optional content) writes nothing; baked pictures keep
// the object's blend mode.
//
// Bounds on hostile pages: glyph outline data stops at 8 MiB a page (the
// text objects without it are baked "text-budget"); a page whose text would
// pass 16 MiB is written as its placeholder holding one locked picture of the
// whole page through a "pdfpage://" link (with no page token, the
// placeholder alone). So is a page whose content does not parse: the
// renderer's picture shows what of it reads.
//
// A Projector is used by one thread at a time; callers hold the document
// lock while it reads the document.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/project/layout.h"
#include "pdf/project/live_text.h"
#include "pdf/project/scope.h"

namespace pdfm {
class Doc;
}

namespace pdfp {

// A page's projected text may not pass this (beyond it: one picture).
inline constexpr size_t kMaxPageTextBytes = 16u << 20;

// Form uses: a form's (number, generation) -> the Do operators that draw it
// in the page's content tree.
using FormUseCounts = std::map<QPDFObjGen, int32_t>;

class Projector {
public:
    // `page_token`: the token of the document's page source, used for the
    // picture of a page too large to project (0: none).
    Projector(pdfm::Doc& doc, int object_token, int32_t layout_mode, int64_t grid_columns, int page_token = 0);

    // Appends the page group of the placement: full or placeholder.
    void project_page(const PageBand& band, std::string& out, bool full);
    // project_page into an empty text; gives the text and the page's clip
    // definitions, and empties the per-page state.
    void page_text(const PageBand& band, bool full, std::string& text, std::string& definitions);

    // Where the text layer's runs come from (tests give their own).
    TextGroupSource text_groups = page_text_groups;

    // ---- the parts, open for tests ----
    void begin_page(const PageBand& band);
    void export_objects(const pdfc::ContentList& content, const pdfc::Segmentation& seg,
                        const std::shared_ptr<const ResScope>& scope, const FormUseCounts& counts,
                        const std::vector<std::string>& inherited_clips, int depth, std::set<QPDFObjGen>& active,
                        std::string& out);
    bool form_inlinable(const pdfc::Segmentation& probe, const pdfc::ContentList& content,
                        const std::shared_ptr<const ResScope>& scope, const FormUseCounts& counts, int depth,
                        std::set<QPDFObjGen>& active);
    pdfc::SegmentContext make_ctx(const std::string& name, const std::shared_ptr<const ResScope>& scope,
                                  const pdfc::GStateSnapshot* state);
    // The parsed content of a form stream (cached per page, failures too).
    std::shared_ptr<const pdfc::ContentList> form_content(QPDFObjectHandle stream);
    // Clips installed by a text object (text used as a clip) have no
    // clip id: `unexpressed`, when given, is set when the chain holds one.
    std::vector<std::string> clip_ids_for(const pdfc::Segmentation& seg, const pdfc::ContentList& content,
                                          int32_t clip_ref, bool* unexpressed = nullptr);
    // For each operator of the content: whether it lies in marked content
    // that the document's default view hides (optional content).
    std::vector<bool> hidden_operators(const pdfc::ContentList& content, const ResScope* scope);
    // For each operator: whether text shown with a clipping render mode
    // (Tr 4 to 7) clips it (from that text object's end to the Q that
    // restores the state before it). Empty when no text clips.
    static std::vector<bool> text_clipped_operators(const pdfc::ContentList& content);
    std::string bbox_clip_id(const std::string& form_key, const pdfc::Bounds& bbox, const pdfc::GStateSnapshot& inner);
    void sync_clip_groups(const std::vector<std::string>& wanted, std::string& out);
    void write_baked(const pdfc::CObj& object, const std::string& reason, const std::vector<std::string>& clips,
                     std::string& out, const pdfc::Segmentation* seg);
    // "#rrggbb" of a paint; *fallback set when it is only an approximation.
    std::string paint_color(const pdfc::ColorState& paint, bool* fallback = nullptr);
    void prepare_live_text(const pdfc::ContentList& content, const pdfc::Segmentation& seg);
    // The live decision for one record (its tag in `refusal`, or markup).
    void decide_live_text(LiveTextRecord& record, const TextGroup* group);
    void count_form_uses(const pdfc::ContentList& content, const std::shared_ptr<const ResScope>& scope,
                         FormUseCounts& counts, std::set<QPDFObjGen>& active, int depth);
    // Empties the per-page state (text, clips, forms, records).
    void end_page();

    const std::map<std::string, LiveTextRecord>& live_text_records() const { return records_; }
    const std::string& clip_definitions() const { return defs_; }
    const pdfc::Matrix& display_matrix() const { return display_; }
    // The shared scope of the page being written (after begin_page).
    void set_current_scope(std::shared_ptr<const ResScope> scope) { scope_ = std::move(scope); }
    // Reasons of the objects baked on the last page, in paint order.
    const std::vector<std::pair<std::string, std::string>>& baked() const { return baked_; }

private:
    void write_live_path(const pdfc::ContentList& content, const pdfc::CObj& o, std::string& out);
    void write_live_text(const pdfc::CObj& o, const LiveTextRecord& r, std::string& out);
    void write_outline_path(const pdfc::CObj& o, const LiveTextRecord& r, std::string& out);
    // A text object's keys and fill, shared by live text and its outline.
    void write_text_paint_attrs(const pdfc::CObj& o, std::string& out);
    void write_paint_attrs(std::string& el, const pdfc::CObj& o, bool fills, bool strokes);
    void write_page_picture(const PageBand& band, std::string& out);
    bool optional_content_hidden(QPDFObjectHandle oc);
    void bake_annotations(std::string& out);
    void check_size(const std::string& out) const;

    pdfm::Doc& doc_;
    int token_;
    int page_token_;
    int32_t layout_mode_;
    int64_t grid_columns_;

    // Per page.
    std::string page_name_;
    int32_t page_id_ = -1;
    double width_ = 0;
    double height_ = 0;
    pdfc::Matrix display_ = pdfc::kIdentity;
    std::shared_ptr<const ResScope> scope_;
    std::string defs_;
    std::set<std::string> defined_;
    std::vector<std::string> open_clips_;
    std::map<QPDFObjGen, std::shared_ptr<const pdfc::ContentList>> forms_;
    std::map<std::string, LiveTextRecord> records_;
    bool outline_budget_hit_ = false;
    size_t page_start_ = 0;
    std::vector<std::pair<std::string, std::string>> baked_;

    // For the projector's life.
    std::map<std::string, std::string> colours_;
    bool hidden_groups_read_ = false;
    std::vector<QPDFObjGen> hidden_groups_;
};

// The whole document: pages in `pages` (every page when null) in full, the
// others as placeholders.
std::string project_document(pdfm::Doc& doc, int object_token, const std::set<int32_t>* pages, int32_t layout_mode,
                             int64_t grid_columns, int page_token = 0);
// One page's group and definitions; false when the page is not laid out.
bool project_one_page(pdfm::Doc& doc, int object_token, int32_t page_id, int32_t layout_mode, int64_t grid_columns,
                      bool full, std::string& text, std::string& definitions, int page_token = 0);

// The start line of a page group placed at (x, y).
std::string page_group_start(int32_t page_id, double x, double y, const pdfc::Matrix& display);

}  // namespace pdfp
