/*
 * Turns an edit into candidate page bytes, parses those bytes afresh and compares the result with
 * the prepared page before anything is recorded. The window route replaces a range of operators
 * and matches old and new objects from both ends; the beside route leaves the page's operators
 * whole and finds each object at a fixed shift. While the candidate is segmented and checked, its
 * resource names sit in the name tables only as a preview, which must be gone before the history
 * step writes them for good. Both routes then hand over to record_and_probe, which applies, undoes
 * and redoes the step and rolls everything back if the bytes differ at any stage.
 */
#include "pdf/edit/verify.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <qpdf/Pipeline.hh>

#include "pdf/core/doc.h"
#include "pdf/core/filters.h"
#include "pdf/edit/toolkit.h"

namespace pdfw {

namespace {

detail::CommitFaultHook& fault_hook()
{
    // A function-local static is built on first use, and the returned reference lets the setter
    // replace the hook in place.
    static detail::CommitFaultHook hook;
    return hook;
}

void call_hook(pdfm::Doc& doc, int32_t row, detail::CommitStage stage)
{
    // Calling an empty std::function throws, so the hook is tested first.
    if (fault_hook())
        fault_hook()(doc, row, stage);
}

// Name-table entries written for the candidate's segmentation, undone unless
// released.
class ResourcePreview {
public:
    // Writes each resource change into its row's name table in the order given, keeping what stood
    // there before. Changes of other kinds and rows out of range are passed over, so they need no
    // undoing.
    ResourcePreview(pdfm::Doc& doc, const std::vector<pdfm::Change>& changes) : doc_(doc)
    {
        bool cleared = false;
        for (const pdfm::Change& c : changes) {
            if (c.kind != pdfm::page_resource || c.res_page < 0 ||
                static_cast<size_t>(c.res_page) >= doc.rows.size())
                continue;
            // The cache is cleared at most once, just before the first name is written; a commit
            // with no resource changes leaves it alone.
            if (!cleared) {
                pdfm::Doc::clear_resource_cache(doc);
                cleared = true;
            }
            pdfm::NameTable& table = doc.rows[static_cast<size_t>(c.res_page)].names.of_category(c.res_category);
            Saved s{c.res_page, c.res_category, c.res_name, false, {}};
            auto it = table.find(c.res_name);
            // A name that was absent keeps `present` false, which tells undo to erase it rather
            // than to put an empty entry back.
            if (it != table.end()) {
                s.present = true;
                s.entry = it->second;
            }
            saved_.push_back(std::move(s));
            pdfm::NameEntry e;
            // A direct object has no object number of its own, so its reference stays the default
            // one.
            e.ref = c.res_direct ? QPDFObjGen() : c.res_ref;
            e.object = c.res_object;
            e.direct = c.res_direct;
            table[c.res_name] = e;
        }
    }
    // Covers the early returns: a refused candidate leaves no preview names behind.
    ~ResourcePreview() { undo(); }
    ResourcePreview(const ResourcePreview&) = delete;
    ResourcePreview& operator=(const ResourcePreview&) = delete;

    void undo()
    {
        // Newest first, because one name may be written twice. If F1 held A and the changes write
        // B and then C, the saved entries are A and B; going backwards puts B and then A back,
        // while going forwards would leave B.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            pdfm::NameTable& table = doc_.rows[static_cast<size_t>(it->row)].names.of_category(it->category);
            if (it->present)
                table[it->name] = it->entry;
            else
                table.erase(it->name);
        }
        // Emptying the list makes a second call do nothing. The destructor runs after the step has
        // been recorded, and must not take out the names that step wrote.
        saved_.clear();
    }

private:
    struct Saved {
        int32_t row;
        int32_t category;
        std::string name;
        bool present;
        pdfm::NameEntry entry;
    };
    // Held by reference, so the document must outlive the preview.
    pdfm::Doc& doc_;
    std::vector<Saved> saved_;
};

// Memo of clip-chain comparisons within one commit (many objects share a
// chain).
using ChainMemo = std::map<std::pair<int32_t, int32_t>, bool>;

bool same_state_memo(const std::vector<pdfc::Op>& old_ops, const pdfc::Segmentation& old_seg,
                     const pdfc::GStateSnapshot& a, const std::vector<pdfc::Op>& new_ops,
                     const pdfc::Segmentation& new_seg, const pdfc::GStateSnapshot& b,
                     ChainMemo* memo)
{
    // The plain fields are compared first; the clip chain comes last because it walks objects and
    // compares operator bytes.
    if (!same_matrix(a.ctm, b.ctm) || !same_color(a.fill, b.fill) ||
        !same_color(a.stroke, b.stroke) || !near(a.fill_alpha, b.fill_alpha) ||
        !near(a.stroke_alpha, b.stroke_alpha) || a.blend_mode != b.blend_mode ||
        a.ext_gstate != b.ext_gstate || !near(a.line_width, b.line_width) ||
        a.line_cap != b.line_cap || a.line_join != b.line_join ||
        !near(a.miter_limit, b.miter_limit) || !same_numbers(a.dash, b.dash) ||
        !near(a.dash_phase, b.dash_phase) || a.font_name != b.font_name ||
        !near(a.font_size, b.font_size) || !same_text_state(a, b))
        return false;
    if (!memo)
        return same_clip_chain(old_ops, old_seg, a.clip_id, new_ops, new_seg, b.clip_id);
    // Clip ids are numbered separately in each segmentation, so the key is (old id, new id) in
    // that order. A memo holds only for the one pair of segmentations it was filled from.
    auto key = std::make_pair(a.clip_id, b.clip_id);
    auto it = memo->find(key);
    if (it != memo->end())
        return it->second;
    const bool same = same_clip_chain(old_ops, old_seg, a.clip_id, new_ops, new_seg, b.clip_id);
    memo->emplace(key, same);
    return same;
}

// The first and one-past-last touched object of the old segmentation, or
// {-1, -1} when the window touches none.
std::pair<int32_t, int32_t> touched_objects(const pdfc::Segmentation& s, int32_t first, int32_t end)
{
    int32_t t0 = -1, t1 = -1;
    for (size_t i = 0; i < s.objects.size(); ++i) {
        const pdfc::CObj& o = s.objects[i];
        // A window with operators in it touches the objects it overlaps. An empty one is an
        // insertion point and also touches objects that merely end or begin there: with objects
        // [0,3) and [3,5), the window [3,3) gives {0, 1}, while [3,4) gives {1, 1}.
        const bool touched = first < end ? (o.first < end && o.end > first)
                                         : (o.first <= first && first <= o.end);
        if (!touched)
            continue;
        if (t0 < 0)
            t0 = static_cast<int32_t>(i);
        t1 = static_cast<int32_t>(i);
    }
    return {t0, t1};
}

}  // namespace

bool same_matrix(const pdfc::Matrix& a, const pdfc::Matrix& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i]))
            return false;
    return true;
}

bool same_text_state(const pdfc::GStateSnapshot& a, const pdfc::GStateSnapshot& b)
{
    return near(a.char_spacing, b.char_spacing) && near(a.word_spacing, b.word_spacing) &&
           near(a.horizontal_scale, b.horizontal_scale) && near(a.leading, b.leading) && near(a.rise, b.rise) &&
           a.render_mode == b.render_mode;
}

bool same_numbers(const std::vector<double>& a, const std::vector<double>& b)
{
    // Lengths must agree before the loop indexes both lists; it also makes [3] and [3, 0]
    // different dash arrays.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i]))
            return false;
    return true;
}

bool same_color(const pdfc::ColorState& a, const pdfc::ColorState& b)
{
    // Colour spaces and patterns are compared by name; the resources behind the names are not
    // looked at here.
    return a.space == b.space && a.space_name == b.space_name &&
           same_numbers(a.components, b.components) && a.pattern_name == b.pattern_name;
}

bool same_clip_chain(const std::vector<pdfc::Op>& old_ops, const pdfc::Segmentation& old_seg,
                     int32_t a, const std::vector<pdfc::Op>& new_ops,
                     const pdfc::Segmentation& new_seg, int32_t b)
{
    // Parents always name earlier clips; the bound only guards a hand-made
    // segmentation whose parents loop.
    size_t steps = 0;
    // A chain without a loop visits each old clip at most once, so with 3 clips it ends within 3
    // steps and the limit of 4 is never passed.
    const size_t limit = old_seg.clips.size() + 1;
    for (;;) {
        // Id 0 means no clip. Both chains must reach it on the same step; if one gets there first,
        // the two have different depths and the next test fails them.
        if (a == 0 && b == 0)
            return true;
        if (a == 0 || b == 0 || ++steps > limit)
            return false;
        if (a < 1 || static_cast<size_t>(a) > old_seg.clips.size() || b < 1 ||
            static_cast<size_t>(b) > new_seg.clips.size())
            return false;
        // Ids count from 1, so clip 1 is entry 0.
        const pdfc::ClipEntry& ea = old_seg.clips[static_cast<size_t>(a - 1)];
        const pdfc::ClipEntry& eb = new_seg.clips[static_cast<size_t>(b - 1)];
        if (ea.even_odd != eb.even_odd)
            return false;
        if (ea.object < 0 || static_cast<size_t>(ea.object) >= old_seg.objects.size() ||
            eb.object < 0 || static_cast<size_t>(eb.object) >= new_seg.objects.size())
            return false;
        const pdfc::CObj& oa = old_seg.objects[static_cast<size_t>(ea.object)];
        const pdfc::CObj& ob = new_seg.objects[static_cast<size_t>(eb.object)];
        // The same path bytes under another CTM clip another region, so the matrix at the
        // installing object has to agree as well.
        if (!same_range_bytes(old_ops, oa.first, oa.end, new_ops, ob.first, ob.end) ||
            !same_matrix(oa.state.ctm, ob.state.ctm))
            return false;
        a = ea.parent;
        b = eb.parent;
    }
}

bool same_state(const std::vector<pdfc::Op>& old_ops, const pdfc::Segmentation& old_seg,
                const pdfc::GStateSnapshot& old_state, const std::vector<pdfc::Op>& new_ops,
                const pdfc::Segmentation& new_seg, const pdfc::GStateSnapshot& new_state)
{
    // With no memo each call walks the clip chains anew, which suits single comparisons; the
    // commits pass a memo instead.
    return same_state_memo(old_ops, old_seg, old_state, new_ops, new_seg, new_state, nullptr);
}

RedoTail detach_redo_tail(pdfm::History& h)
{
    RedoTail tail;
    // Copied before the mark can be changed below, so that restoring gives back the real one.
    tail.saved_mark = h.saved_mark;
    // A negative cursor is read as 0, since converting it to size_t directly would give a huge
    // index.
    const size_t cursor = static_cast<size_t>(std::max(h.cursor, 0));
    if (cursor < h.steps.size()) {
        tail.steps.assign(std::make_move_iterator(h.steps.begin() + static_cast<std::ptrdiff_t>(cursor)),
                          std::make_move_iterator(h.steps.end()));
        h.steps.resize(cursor);
    }
    // With 5 steps, the cursor at 3 and the saved mark at 4, steps 4 and 5 move out and the mark
    // becomes -1. A mark at 3 or lower still names a state the history can reach and stays.
    if (h.saved_mark > h.cursor)
        h.saved_mark = -1;
    return tail;
}

void restore_redo_tail(pdfm::History& h, RedoTail&& tail)
{
    // Cuts whatever follows the cursor, so that the returned steps come directly after it.
    h.steps.resize(static_cast<size_t>(std::max(h.cursor, 0)));
    for (pdfm::Step& s : tail.steps)
        h.steps.push_back(std::move(s));
    h.saved_mark = tail.saved_mark;
    tail.steps.clear();
}

void remove_steps_after(pdfm::Doc& doc, pdfm::History& h, int32_t base)
{
    while (h.cursor > base) {
        // Kept because undo moves the cursor; the fallback needs the old position to find the step
        // and to tell whether anything moved.
        const int32_t before = h.cursor;
        bool undone = false;
        try {
            undone = h.undo(doc);
        } catch (const std::exception&) {
        }
        // A throw, a false result and an unmoved cursor are treated alike. The cursor counts
        // applied steps, so the one to take out is at index before - 1.
        if (!undone || h.cursor == before) {
            // The step would not revert as a whole: revert what can be
            // reverted and take the step out.
            const pdfm::Step& s = h.steps[static_cast<size_t>(before - 1)];
            // Changes are reverted last to first, since later ones may build on earlier ones. Each
            // has its own try block, so one that throws does not stop the rest.
            for (auto it = s.changes.rbegin(); it != s.changes.rend(); ++it) {
                try {
                    pdfm::revert_change(doc, *it);
                } catch (const std::exception&) {
                }
            }
            // Set by hand, so that the loop moves on even when undo keeps failing.
            h.cursor = before - 1;
        }
    }
    // The steps taken back now lie after the cursor as redo steps and have to go too, or the user
    // could redo a refused edit.
    h.drop_redo();
}

namespace detail {

void set_commit_fault_hook(CommitFaultHook hook) { fault_hook() = std::move(hook); }

}  // namespace detail

namespace {

// The refusal of a candidate whose parsed operators do not give back its
// bytes or hold more bad tokens than the page did; nothing when it reads.
std::optional<WbResult> candidate_refusal(const pdfc::ContentList& cand, const std::string& candidate,
                                          const Prepared& page)
{
    // Operators are later written out from their spans, so bytes that belong to no span would be
    // lost without notice.
    if (pdfc::join_spans(cand) != candidate)
        return refusal(WbKind::verify_failed, "candidate does not round-trip");
    // Measured against the page's own count: a page that already has 2 bad tokens may keep 2, but
    // a third is refused.
    if (cand.bad_tokens > page.content->bad_tokens)
        return refusal(WbKind::verify_failed, "candidate introduced bad tokens");
    return std::nullopt;
}

// The edit's own check of the candidate: its refusal, or nothing when it
// passes (or there is none).
std::optional<WbResult> family_refusal(const Verifier& verifier, const pdfc::ContentList& cand,
                                       const pdfc::Segmentation& seg)
{
    if (!verifier)
        return std::nullopt;
    WbResult own;
    if (verifier(cand, seg, &own))
        return std::nullopt;
    if (own.kind == WbKind::none)
        return refusal(WbKind::verify_failed, "family-specific check failed");
    // A verifier that returned false may still have left `ok` set; clearing it keeps the refusal
    // from being read as success.
    own.ok = false;
    return own;
}

// Records the edit's changes and then `content` as one step with the label,
// and probes it: the page serialises to the candidate, undo gives the page's
// bytes and marks back, redo lands on the candidate again. A failed probe
// takes the step out and puts everything back.
WbResult record_and_probe(pdfm::Doc& doc, int32_t row, const Prepared& page, const std::string& candidate,
                          const std::string& label, const std::vector<pdfm::Change>& changes,
                          pdfm::Change content)
{
    // Record, with the user's redo steps set aside.
    pdfm::Step step;
    step.label = label;
    step.changes = changes;
    // The content change goes last, after the resource changes whose names its operators may use.
    step.changes.push_back(std::move(content));
    const int32_t head_before = doc.rows[static_cast<size_t>(row)].beside_head;
    const int32_t tail_before = doc.rows[static_cast<size_t>(row)].beside_tail;

    pdfm::History& history = pdfm::Doc::history(doc);
    // With the redo steps out of the way, the probes' undo and redo have only the new step to move
    // over. The base is read afterwards and marks where a refusal must return to.
    RedoTail tail = detach_redo_tail(history);
    const int32_t base = history.cursor;
    pdfm::PageRow* r = &doc.rows[static_cast<size_t>(row)];
    auto page_bytes = [&] {
        // The row is looked up on every call, so `r` does not go stale if a history operation
        // moved the rows. Later tests that read `r` rely on having called this first.
        r = &doc.rows[static_cast<size_t>(row)];
        return r->content ? pdfc::join_spans(*r->content) : std::string();
    };
    // Takes the step out again and puts the page and the history back as
    // they were.
    auto refuse = [&](const std::string& detail) {
        // The order matters: the step is taken out first, then the page fields are set directly in
        // case the revert was only partial, and the redo steps return last, once the history ends
        // at its cursor.
        remove_steps_after(doc, history, base);
        pdfm::PageRow& pr = doc.rows[static_cast<size_t>(row)];
        pr.content = page.content;
        pr.content_edited = page.content_edited;
        pr.beside_head = head_before;
        pr.beside_tail = tail_before;
        restore_redo_tail(history, std::move(tail));
        return refusal(WbKind::verify_failed, detail);
    };
    try {
        history.commit(doc, std::move(step));
    } catch (const std::exception& e) {
        restore_redo_tail(history, std::move(tail));
        return refusal(WbKind::verify_failed, std::string("could not record the step: ") + e.what());
    }

    call_hook(doc, row, detail::CommitStage::applied);
    if (page_bytes() != candidate)
        return refuse("applied model does not serialize to the candidate bytes");

    // Stays false when undo throws, so a throw and a refusal to undo take the same path.
    bool undone = false;
    try {
        undone = history.undo(doc);
    } catch (const std::exception&) {
    }
    if (!undone)
        return refuse("undo probe: nothing to undo");
    call_hook(doc, row, detail::CommitStage::undone);
    // page_bytes() stands first because it refreshes `r` for the tests after it.
    if (page_bytes() != page.pristine || r->content_edited != page.content_edited || r->beside_head != head_before ||
        r->beside_tail != tail_before)
        return refuse("undo probe did not restore byte-identical content");

    bool redone = false;
    try {
        redone = history.redo(doc);
    } catch (const std::exception&) {
    }
    call_hook(doc, row, detail::CommitStage::redone);
    if (!redone || page_bytes() != candidate)
        return refuse("redo did not land on the candidate bytes");

    // The redo probe has left the step applied, so nothing more is to be done to the page. The
    // steps set aside are dropped with `tail`: a new edit ends the old redo branch.
    WbResult ok;
    ok.ok = true;
    ok.label = label;
    ok.minted = !changes.empty();
    return ok;
}

}  // namespace

WbResult verify_and_commit(pdfm::Doc& doc, int32_t row, const Prepared& page, int32_t first,
                           int32_t end, std::vector<pdfc::Op> replacement, const std::string& label,
                           const Verifier& verifier, int32_t allowed,
                           const std::vector<pdfm::Change>& changes)
{
    if (!page.content || row != page.row || row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return refusal(WbKind::verify_failed, "internal: bad op window");
    ResourcePreview preview(doc, changes);

    const std::vector<pdfc::Op>& old_ops = page.content->ops;
    const int32_t count = static_cast<int32_t>(old_ops.size());
    // An empty window, with first equal to end, is valid and means a pure insertion before that
    // operator.
    if (first < 0 || first > end || end > count)
        return refusal(WbKind::verify_failed, "internal: bad op window");

    // The candidate content.
    auto buffer = std::make_shared<std::string>();
    buffer->reserve(page.pristine.size() + 256);
    pdfc::append_spans(old_ops, 0, static_cast<size_t>(first), *buffer);
    // Content whose last line ends in a comment (a "%" with no line end
    // after it) would swallow the first operator put after it: that
    // operator starts with a line break, which ends the comment.
    if (!replacement.empty()) {
        // Looks for a "%" on the last line only. After "q % note" there is no line end, so the
        // search starts at 0 and finds it, and a replacement beginning with "Q" begins with "\nQ"
        // instead. A "%" inside a string matches too, which costs no more than a line break.
        const size_t line = buffer->find_last_of("\r\n");
        if (buffer->find('%', line == std::string::npos ? 0 : line + 1) != std::string::npos) {
            try {
                pdfc::ContentList broken = pdfc::parse_bytes(
                    std::make_shared<const std::string>("\n" + std::string(replacement.front().span())));
                // The broken form is taken only when it reads as exactly one operator with nothing
                // left over; otherwise the original stays and the checks below decide.
                if (broken.ops.size() == 1 && broken.trailing.empty() && broken.bad_tokens == 0)
                    replacement.front() = std::move(broken.ops.front());
            } catch (const std::exception&) {
            }
        }
    }
    pdfc::append_spans(replacement, 0, replacement.size(), *buffer);
    // With 10 operators and the window [4, 6), the candidate is operators 0 to 3, the replacement,
    // operators 6 to 9 and the trailing bytes.
    pdfc::append_spans(old_ops, static_cast<size_t>(end), old_ops.size(), *buffer);
    *buffer += page.content->trailing;
    const std::string& candidate = *buffer;

    // The parse shares the buffer, so its bytes must not change from here on; `candidate` refers
    // to the same string until the commit ends.
    pdfc::ContentList cand = pdfc::parse_bytes(std::shared_ptr<const std::string>(buffer));
    if (auto bad = candidate_refusal(cand, candidate, page))
        return *bad;

    const pdfc::Segmentation seg = pdfc::segment(cand, page.context);
    const pdfc::Segmentation& old_seg = page.segmentation;
    const auto& olds = old_seg.objects;
    const auto& news = seg.objects;
    const int32_t oc = static_cast<int32_t>(olds.size());
    const int32_t nc = static_cast<int32_t>(news.size());

    // Untouched objects keep their bytes.
    auto same_bytes = [&](int32_t i, int32_t j) {
        const pdfc::CObj& a = olds[static_cast<size_t>(i)];
        const pdfc::CObj& b = news[static_cast<size_t>(j)];
        return same_range_bytes(old_ops, a.first, a.end, cand.ops, b.first, b.end);
    };
    // P counts objects equal from the front, S those equal from the back. With 5 old and 6 new
    // objects, P = 2 and S = 2 leave old object 2 as the only one whose bytes may have changed.
    int32_t P = 0;
    while (P < oc && P < nc && same_bytes(P, P))
        ++P;
    int32_t S = 0;
    // Taking P off keeps an object from being counted at both ends. When [A, A] becomes [A, A, A],
    // P is 2 and S must stay 0.
    const int32_t max_s = std::min(oc, nc) - P;
    while (S < max_s && same_bytes(oc - 1 - S, nc - 1 - S))
        ++S;
    const auto [t0, t1] = touched_objects(old_seg, first, end);
    if (t0 >= 0) {
        // One neighbour on each side of the touched objects may change as well, since an edit can
        // move the border between objects. Touched objects 3 to 4 of 10 thus allow 2 to 5.
        const int32_t lo = std::max(t0 - 1, 0);
        const int32_t hi = std::min(t1 + 1, oc - 1);
        for (int32_t i = P; i <= oc - S - 1; ++i)
            if (i < lo || i > hi)
                return refusal(WbKind::verify_failed,
                               "untouched CObj '" + olds[static_cast<size_t>(i)].key + "' would change bytes");
    }

    // No state drift.
    ChainMemo memo;
    auto drift = [&](int32_t i, int32_t j) {
        return !same_state_memo(old_ops, old_seg, olds[static_cast<size_t>(i)].state, cand.ops, seg,
                                news[static_cast<size_t>(j)].state, &memo);
    };
    // Leading objects have the same index on both sides, because nothing before them changed in
    // number.
    for (int32_t i = 0; i < P; ++i)
        if (i != allowed && drift(i, i))
            return refusal(WbKind::gstate_mismatch,
                           "state drift at untouched '" + olds[static_cast<size_t>(i)].key + "'");
    // The trailing objects in content order, so the first later object that
    // drifts is the one named.
    for (int32_t i = oc - S; i < oc; ++i) {
        // Trailing objects are paired by distance from the end: with 5 old and 6 new objects, old
        // 4 is compared with new 5.
        if (i != allowed && drift(i, i - oc + nc))
            return refusal(WbKind::gstate_mismatch,
                           "state drift at untouched '" + olds[static_cast<size_t>(i)].key + "'");
    }

    // The edit's own check runs last and while the preview names are still in place, so it sees
    // only candidates that passed the general checks.
    if (auto own = family_refusal(verifier, cand, seg))
        return *own;
    // The step must start from the page's own name tables; otherwise its resource changes would
    // land on entries already written and undo could not be probed against the true earlier state.
    preview.undo();

    pdfm::Change content;
    content.kind = pdfm::content_replace;
    content.content_page = row;
    content.content_first = first;
    // The removed operators are copied into the change, so that undo can put them back.
    content.content_removed.assign(old_ops.begin() + first, old_ops.begin() + end);
    content.content_added = std::move(replacement);
    content.content_edited_before = page.content_edited;
    return record_and_probe(doc, row, page, candidate, label, changes, std::move(content));
}


namespace {

// A pipeline end that drops what reaches it.
class DiscardSink final : public Pipeline {
public:
    // There is no next pipeline, so neither override may pass anything on.
    DiscardSink() : Pipeline("content decoding probe", nullptr) {}
    void write(unsigned char const*, size_t) override {}
    void finish() override {}
};

}  // namespace

bool stored_content_partial(pdfm::Doc& doc, int32_t row)
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return false;
    const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
    QPDFObjectHandle page = r.page;
    // A page added in this session, or one without an object number, is not judged by stored
    // streams and counts as whole.
    if (r.added_in_session || r.obj_num <= 0 || !page.isDictionary())
        return false;
    try {
        QPDFObjectHandle contents = page.getKey("/Contents");
        std::vector<QPDFObjectHandle> streams;
        // /Contents may be one stream or an array of them; in other forms the list stays empty and
        // the answer is false.
        if (contents.isStream())
            streams.push_back(contents);
        else if (contents.isArray())
            streams = contents.getArrayAsVector();
        const bool aes = doc.qpdf && pdfm::aes_encrypted(*doc.qpdf);
        for (QPDFObjectHandle stream : streams) {
            if (!stream.isStream())
                continue;
            const pdfm::DecodedStream own = pdfm::decode_stream_data(stream, doc.limits.max_decoded_stream);
            if (own.damaged || own.ended_early)
                return true;
            // The page's parse takes qpdf's filters' word where they fail
            // and ours do not (an LZW code out of range); under AES ours
            // stand alone (see pdfm::aes_encrypted).
            if (aes)
                continue;
            DiscardSink sink;
            bool attempted = false;
            bool whole = false;
            try {
                // Only the overall success counts; `attempted` is not read. A throw leaves `whole`
                // false, so the stream is taken as partial.
                whole = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_generalized, true, true);
            } catch (const std::exception&) {
            }
            if (!whole)
                return true;
        }
    } catch (const std::exception&) {
        // (Content that cannot be read at all is refused by the page's own
        // parse.)
    }
    return false;
}

bool beside_hold(const pdfc::ContentList& content, std::vector<pdfc::Op>& open, std::vector<pdfc::Op>& close)
{
    // The line break before Q ends a comment left open in the trailing bytes: " % end" becomes " %
    // end\nQ\n" and still reads as one Q. If the first parse fails, `close` is not filled.
    return parse_ops("q\n", open) && open.size() == 1 && parse_ops(content.trailing + "\nQ\n", close) &&
           close.size() == 1 && close.front().code == pdfc::op::Q;
}

pdfc::Matrix matrix_after(const std::vector<pdfc::Op>& ops, bool wrapped)
{
    pdfc::Matrix m = pdfc::kIdentity;
    std::vector<pdfc::Matrix> stack;
    // Stands for the q before the operators, which saves the identity matrix.
    if (wrapped)
        stack.push_back(m);
    for (const pdfc::Op& op : ops) {
        if (op.code == pdfc::op::q) {
            stack.push_back(m);
        } else if (op.code == pdfc::op::Q) {
            if (!stack.empty()) {
                m = stack.back();
                stack.pop_back();
            }
        } else if (op.code == pdfc::op::cm && op.operands.size() == 6) {
            pdfc::Matrix c{};
            bool good = true;
            for (size_t i = 0; i < 6; ++i) {
                // A cm with an operand that is no finite number is skipped whole; the values
                // gathered so far are not used.
                good = good && op.operands[i].is_number() && std::isfinite(op.operands[i].number);
                c[i] = op.operands[i].number;
            }
            // A new matrix applies ahead of the current one: after a scale by 2, a translation by
            // 10 moves the origin by 20.
            if (good)
                m = pdfc::multiply(c, m);
        }
    }
    // Stands for the closing Q. A surplus Q among the operators may already have used up the saved
    // identity; the stack is then empty and a cm after that Q stays in force.
    if (wrapped && !stack.empty())
        m = stack.back();
    return m;
}

bool marks_go_beside(pdfm::Doc& doc, int32_t row)
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return false;
    const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
    if (!r.content || r.content_edited || r.content->error)
        return false;
    // A page that already has marks beside its content keeps to that route, and its streams need
    // not be decoded again.
    if (r.beside_head > 0 || r.beside_tail > 0)
        return true;
    std::vector<pdfc::Op> open, close;
    // The hold is parsed first because it is cheap, while the second test decodes every stream
    // until one fails.
    return beside_hold(*r.content, open, close) && stored_content_partial(doc, row);
}

WbResult verify_and_commit_beside(pdfm::Doc& doc, int32_t row, const Prepared& page, bool under,
                                  std::vector<pdfc::Op> mark, const std::string& label, const Verifier& verifier,
                                  const std::vector<pdfm::Change>& changes)
{
    if (!page.content || row != page.row || row < 0 || static_cast<size_t>(row) >= doc.rows.size() ||
        mark.empty())
        return refusal(WbKind::verify_failed, "internal: bad op window");
    const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
    // Compares the pointers, not the bytes: the prepared page must hold the very content object
    // the row has now.
    if (r.content_edited || r.content != page.content)
        return refusal(WbKind::verify_failed, "internal: the page's content is not the one prepared");
    ResourcePreview preview(doc, changes);

    // The q and Q that hold the stored content apart, when the page has none
    // yet.
    std::vector<pdfc::Op> open, close;
    // From the second mark on, the page's operators already include the q and Q, so `open` and
    // `close` stay empty and add nothing to the counts below.
    const bool fresh = r.beside_head == 0 && r.beside_tail == 0;
    if (fresh && !beside_hold(*page.content, open, close))
        return refusal(WbKind::verify_failed, "authored q/Q ops did not parse");
    const std::vector<pdfc::Op>& old_ops = page.content->ops;
    const int32_t n = static_cast<int32_t>(old_ops.size());
    // How far the page's operators move. A first mark of 3 operators placed under gives 1 + 3 = 4,
    // placed over gives 1; a later one placed over gives 0.
    const int32_t shift = static_cast<int32_t>(open.size() + (under ? mark.size() : 0));

    auto buffer = std::make_shared<std::string>();
    buffer->reserve(page.pristine.size() + 256);
    if (under)
        pdfc::append_spans(mark, 0, mark.size(), *buffer);
    pdfc::append_spans(open, 0, open.size(), *buffer);
    pdfc::append_spans(old_ops, 0, old_ops.size(), *buffer);
    pdfc::append_spans(close, 0, close.size(), *buffer);
    if (!under)
        pdfc::append_spans(mark, 0, mark.size(), *buffer);
    // (A fresh Q holds the trailing bytes.)
    if (!fresh)
        *buffer += page.content->trailing;
    const std::string& candidate = *buffer;

    pdfc::ContentList cand = pdfc::parse_bytes(std::shared_ptr<const std::string>(buffer));
    if (auto bad = candidate_refusal(cand, candidate, page))
        return *bad;
    // Two tokens run together at a seam, or an operator swallowed by a comment, would change the
    // total. With 10 page operators and a first mark of 3, it must be 15.
    if (cand.ops.size() != old_ops.size() + open.size() + close.size() + mark.size())
        return refusal(WbKind::verify_failed, "the added ops did not tokenize apart from the page's own");
    // An equal total could still hide operators read differently, so the codes are compared one by
    // one as well.
    for (int32_t i = 0; i < n; ++i)
        if (cand.ops[static_cast<size_t>(i + shift)].code != old_ops[static_cast<size_t>(i)].code)
            return refusal(WbKind::verify_failed, "adding re-read one of the page's own operators");

    // Every selectable object of the page keeps its operators, bytes and
    // graphics state, moved by the operators put before it.
    const pdfc::Segmentation seg = pdfc::segment(cand, page.context);
    // Finds a new object by its exact operator range: an old one at [2, 5) with a shift of 4 must
    // be found at [6, 9) with the same kind.
    std::map<std::pair<int32_t, int32_t>, int32_t> at;
    for (size_t j = 0; j < seg.objects.size(); ++j)
        at[{seg.objects[j].first, seg.objects[j].end}] = static_cast<int32_t>(j);
    ChainMemo memo;
    const auto& olds = page.segmentation.objects;
    for (size_t i = 0; i < olds.size(); ++i) {
        const pdfc::CObj& o = olds[i];
        if (!pdfc::is_selectable(o.kind))
            continue;
        auto it = at.find({o.first + shift, o.end + shift});
        if (it == at.end() || seg.objects[static_cast<size_t>(it->second)].kind != o.kind ||
            !same_range_bytes(old_ops, o.first, o.end, cand.ops, o.first + shift, o.end + shift))
            return refusal(WbKind::verify_failed, "untouched CObj '" + o.key + "' would change bytes");
        if (!same_state_memo(old_ops, page.segmentation, o.state, cand.ops, seg,
                             seg.objects[static_cast<size_t>(it->second)].state, &memo))
            return refusal(WbKind::gstate_mismatch, "state drift at untouched '" + o.key + "'");
    }

    if (auto own = family_refusal(verifier, cand, seg))
        return *own;
    preview.undo();

    pdfm::Change content;
    content.kind = pdfm::content_beside;
    content.content_page = row;
    content.content_added = std::move(mark);
    content.beside_under = under;
    content.beside_open = std::move(open);
    content.beside_close = std::move(close);
    // The first mark puts the trailing bytes into the Q's span, so the change also keeps them
    // separately. For a later mark they stay at the end of the candidate.
    if (fresh)
        content.beside_trailing = page.content->trailing;
    return record_and_probe(doc, row, page, candidate, label, changes, std::move(content));
}

}  // namespace pdfw
