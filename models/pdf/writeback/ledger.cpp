// Plan application: page ledgers keep each edit on its object while earlier
// edits of the same commit renumber the page, and the commit's content
// steps are merged into one.
#include <algorithm>
#include <exception>
#include <memory>

#include "models/pdf/writeback/writeback.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/insert_image.h"
#include "pdf/edit/insert_vector.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"
#include "pdf/edit/paint.h"
#include "pdf/edit/path_geometry.h"
#include "pdf/edit/state_ops.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"

namespace pdfp {

namespace {

// One selectable object as segmented now: key addresses it in edit calls, and bytes, its operators
// without surrounding blanks, serves to recognise it after keys have changed.
struct Selectable {
  std::string key;
  std::string bytes;
};

// list and indexes run in parallel. If the middle one of three objects is not selectable, list has
// two entries and indexes holds 0 and 2; object_count is still 3.
struct PageObjects {
  std::vector<Selectable> list;
  std::vector<int32_t> indexes;  // segmentation index of each
  int32_t op_count = 0;
  size_t object_count = 0;
};

// Segments the page afresh on each call, so the result describes the content only until the next
// edit.
PageObjects page_objects(pdfm::Doc& doc, int32_t page) {
  PageObjects out;
  const pdfc::Segmentation seg = pdfw::segment_page(doc, page);
  out.op_count = seg.op_count;
  out.object_count = seg.objects.size();
  if (seg.objects.empty()) return out;
  const std::shared_ptr<pdfc::ContentList> content = doc.rows[size_t(page)].content;
  for (size_t i = 0; i < seg.objects.size(); ++i) {
    const pdfc::CObj& o = seg.objects[i];
    if (!pdfc::is_selectable(o.kind)) continue;
    std::string bytes;
    for (int32_t k = o.first; k < o.end && content && size_t(k) < content->ops.size(); ++k)
      bytes += content->ops[size_t(k)].span();
    out.list.push_back({o.key, std::string(pdfw::trim_blanks(bytes))});
    out.indexes.push_back(int32_t(i));
  }
  return out;
}

pdfc::Matrix to_pdfc(const Affine& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

}  // namespace

// An edit with its object ids turned into ledger tokens. It points into the plan, and -1 stands
// for no token, as for placed images and vectors.
struct ProxyWriteBack::Resolved {
  const WriteBackEdit* edit = nullptr;
  int32_t token = -1;
  int32_t anchor = -1;
};

// Records the page as it stands before the plan's first edit. index_tokens keeps those original
// indexes, while entries is updated to follow each edit. A page with operators but nothing
// selectable gets an empty ledger.
bool ProxyWriteBack::ensure_ledger(int32_t page, std::string& error) {
  if (ledgers_.count(page)) return true;
  const PageObjects objects = page_objects(*doc_, page);
  if (objects.object_count == 0 && objects.op_count == 0) {
    error = "page p" + std::to_string(page) + " could not be segmented";
    return false;
  }
  PageLedger ledger;
  for (size_t i = 0; i < objects.list.size(); ++i) {
    const int32_t token = next_token_++;
    ledger.entries.push_back({token, objects.list[i].bytes});
    ledger.index_tokens[objects.indexes[i]] = token;
  }
  ledgers_[page] = std::move(ledger);
  return true;
}

// Turns a token into the object's current key by its position in the ledger. With A, B, C tracked
// and A deleted, C is at position 1, and the key at position 1 of a fresh segmentation is
// returned. An empty string means failure, with error set.
std::string ProxyWriteBack::resolve_token(int32_t page, int32_t token, std::string& error) {
  auto it = ledgers_.find(page);
  if (it == ledgers_.end()) {
    error = "internal: no ledger for p" + std::to_string(page);
    return {};
  }
  const auto& entries = it->second.entries;
  auto at = std::find_if(entries.begin(), entries.end(), [&](const PageLedger::Entry& e) { return e.token == token; });
  if (at == entries.end()) {
    error = "internal: token not in ledger";
    return {};
  }
  const PageObjects objects = page_objects(*doc_, page);
  // Positions can be paired only while both lists have the same length.
  if (objects.list.size() != entries.size()) {
    error = "ledger drift: " + std::to_string(entries.size()) + " tracked vs " + std::to_string(objects.list.size()) +
            " segmented objects";
    return {};
  }
  const size_t position = size_t(at - entries.begin());
  // Equal counts do not prove equal order, so the bytes are compared too before an edit is let
  // loose on the object.
  if (objects.list[position].bytes != at->bytes) {
    error = "ledger drift: bytes at position " + std::to_string(position) + " no longer match";
    return {};
  }
  return objects.list[position].key;
}

// Holds the document lock, when one is set, from the first segmentation to the merge or rollback,
// so no other holder of it sees a half-applied plan.
bool ProxyWriteBack::apply_plan(const WriteBackPlan& plan, const std::string& label, std::string& reason) {
  std::unique_lock<std::mutex> lock;
  if (doc_lock_) lock = std::unique_lock<std::mutex>(*doc_lock_);
  return apply_locked(plan, label, reason);
}

// Works in two passes. The first resolves every id against the untouched pages and writes nothing;
// the second applies the edits in plan order, asking the ledger for a fresh key each time. Either
// all edits land as one history step or the document goes back to where it was.
bool ProxyWriteBack::apply_locked(const WriteBackPlan& plan, const std::string& label, std::string& reason) {
  // Ledgers from an earlier plan describe content that may have changed since.
  ledgers_.clear();
  pdfm::History& history = pdfm::Doc::history(*doc_);
  // The user's redo steps and saved mark come back whenever this refuses.
  pdfw::RedoTail tail = pdfw::detach_redo_tail(history);
  const int32_t base = history.cursor;
  // The plan's own steps must go before the redo tail returns, as the tail belongs directly after
  // base. The tail is moved out, so this may run only once; each caller returns at once.
  auto refuse = [&](std::string text) {
    pdfw::remove_steps_after(*doc_, history, base);
    pdfw::restore_redo_tail(history, std::move(tail));
    reason = std::move(text);
    return false;
  };
  try {
    std::vector<Resolved> resolved;
    // Ids in the plan use the numbering from before any edit, so all of them are resolved before
    // the first write renumbers a page.
    for (const WriteBackEdit& e : plan.edits) {
      std::string error;
      if (!ensure_ledger(e.page, error)) return refuse(error);
      Resolved r;
      r.edit = &e;
      if (e.kind != WriteBackEditKind::PlaceImage && e.kind != WriteBackEditKind::PlaceVector) {
        const PageLedger& ledger = ledgers_[e.page];
        int32_t page = 0, index = 0;
        auto tok = parse_object_id(e.object_id, page, index) ? ledger.index_tokens.find(index)
                                                             : ledger.index_tokens.end();
        // Reached for an id that does not parse, as well as for an index that is unknown or not
        // selectable.
        if (tok == ledger.index_tokens.end()) return refuse("object '" + e.object_id + "' is not a selectable CObj");
        r.token = tok->second;
        if (!e.anchor_id.empty()) {
          int32_t apage = 0, aindex = 0;
          if (!parse_object_id(e.anchor_id, apage, aindex) || apage != page)
            return refuse("z-order anchor '" + e.anchor_id + "' is not on the same page");
          auto at = ledger.index_tokens.find(aindex);
          if (at == ledger.index_tokens.end())
            return refuse("z-order anchor '" + e.anchor_id + "' is not a selectable CObj");
          r.anchor = at->second;
        }
      }
      resolved.push_back(r);
    }
    if (resolved.empty()) return refuse("nothing to write");

    // Counted apart and added to stats_ only after the merge, so a refused plan leaves the totals
    // alone.
    WriteBackStats local;
    for (const Resolved& r : resolved) {
      detail::writeback_fault_point("apply");
      const WriteBackEdit& e = *r.edit;
      PageLedger& ledger = ledgers_[e.page];
      // Looked up again each time because inserting into or erasing from entries invalidates
      // iterators.
      auto position_of = [&](int32_t token) {
        return std::find_if(ledger.entries.begin(), ledger.entries.end(),
                            [&](const PageLedger::Entry& x) { return x.token == token; });
      };
      std::string key;
      if (r.token != -1) {
        std::string error;
        key = resolve_token(e.page, r.token, error);
        if (key.empty()) return refuse(error);
      }
      pdfw::WbResult result;
      switch (e.kind) {
        case WriteBackEditKind::Transform:
          // The ledger entry keeps its bytes here, as it does for paints, widths and alphas.
          // Should such an edit alter the object's own operators, the next resolve_token for it
          // would report drift.
          result = pdfw::transform_object(*doc_, e.page, key, to_pdfc(e.matrix));
          if (result.ok) ++local.transforms;
          break;
        case WriteBackEditKind::Delete:
          result = pdfw::delete_object(*doc_, e.page, key);
          if (result.ok) {
            // Later entries move down by one, matching the shorter segmentation.
            ledger.entries.erase(position_of(r.token));
            ++local.deleted;
          }
          break;
        case WriteBackEditKind::Duplicate: {
          result = pdfw::duplicate_object(*doc_, e.page, key);
          if (!result.ok) break;
          auto src = position_of(r.token);
          if (src == ledger.entries.end()) return refuse("internal: duplicate source left the ledger");
          const int32_t copy = next_token_++;
          // The copy is tracked directly after its source with the same bytes, so the two are told
          // apart by position alone.
          ledger.entries.insert(src + 1, PageLedger::Entry{copy, src->bytes});
          if (e.matrix_set) {
            std::string error;
            // The copy needs its own key, as the one held in key was resolved before the
            // duplication. This lookup also checks that the page gained exactly one selectable
            // object.
            const std::string copy_key = resolve_token(e.page, copy, error);
            if (copy_key.empty()) return refuse(error);
            result = pdfw::transform_object(*doc_, e.page, copy_key, to_pdfc(e.matrix));
            if (!result.ok) return refuse(result.message);
          }
          ++local.duplicated;
          break;
        }
        case WriteBackEditKind::Reorder: {
          std::string error;
          // Both keys are taken before the move, while they belong to the same segmentation. A
          // reorder without an anchor id has token -1 here and is refused.
          const std::string anchor = resolve_token(e.page, r.anchor, error);
          if (anchor.empty()) return refuse(error);
          result = pdfw::reorder_object(*doc_, e.page, key, anchor,
                                        e.anchor_place == 0 ? pdfw::ZPlace::Below : pdfw::ZPlace::Above);
          if (!result.ok) break;
          auto moved = position_of(r.token);
          PageLedger::Entry entry = *moved;
          ledger.entries.erase(moved);
          // The anchor is found after the erase, which may have shifted it. Moving A above C in A,
          // B, C, D leaves B, C, D with C at 1; inserting at 2 gives B, C, A, D. An object
          // anchored to itself is no longer found and is refused.
          auto at = position_of(r.anchor);
          if (at == ledger.entries.end()) return refuse("internal: reorder anchor left the ledger");
          ledger.entries.insert(at + (e.anchor_place == 0 ? 0 : 1), std::move(entry));
          ++local.reordered;
          break;
        }
        case WriteBackEditKind::FillPaint:
        case WriteBackEditKind::StrokePaint:
          result = e.kind == WriteBackEditKind::FillPaint ? pdfw::set_fill_paint(*doc_, e.page, key, e.paint, "")
                                                          : pdfw::set_stroke_paint(*doc_, e.page, key, e.paint, "");
          if (result.ok) ++local.paints;
          break;
        case WriteBackEditKind::StrokeWidth:
          result = pdfw::set_stroke_width(*doc_, e.page, key, e.stroke_width);
          if (result.ok) ++local.widths;
          break;
        case WriteBackEditKind::Path: {
          result = pdfw::set_path_geometry(*doc_, e.page, key, e.geometry);
          if (!result.ok) break;
          // New geometry changes the object's bytes, so the entry is refreshed from the same
          // position; the count is checked first because a split or vanished object would make
          // that position meaningless.
          const PageObjects objects = page_objects(*doc_, e.page);
          if (objects.list.size() != ledger.entries.size())
            return refuse("internal: segmentation drifted after the path edit");
          auto at = position_of(r.token);
          if (at == ledger.entries.end()) return refuse("internal: path target left the ledger");
          at->bytes = objects.list[size_t(at - ledger.entries.begin())].bytes;
          ++local.paths;
          break;
        }
        case WriteBackEditKind::FillAlpha:
          result = pdfw::set_fill_alpha(*doc_, e.page, key, e.alpha);
          if (result.ok) ++local.alphas;
          break;
        case WriteBackEditKind::StrokeAlpha:
          result = pdfw::set_stroke_alpha(*doc_, e.page, key, e.alpha);
          if (result.ok) ++local.alphas;
          break;
        case WriteBackEditKind::PlaceImage:
        case WriteBackEditKind::PlaceVector: {
          if (e.kind == WriteBackEditKind::PlaceImage) {
            result = pdfw::insert_image_object(*doc_, e.page,
                                               {e.payload, e.rect[0], e.rect[1], e.rect[2], e.rect[3], ""});
          } else {
            pdfw::InsertVectorSpec spec;
            spec.bytes = e.payload;
            spec.x = e.rect[0];
            spec.y = e.rect[1];
            spec.w = e.rect[2];
            spec.h = e.rect[3];
            result = pdfw::insert_vector_object(*doc_, e.page, spec);
          }
          if (!result.ok) break;
          // The new object is the page's last selectable one; the ledger
          // follows it from here on.
          const PageObjects objects = page_objects(*doc_, e.page);
          // Appending to the ledger is right only if the new object really comes last.
          if (objects.list.empty() || objects.list.back().key != result.new_key)
            return refuse("internal: placed object is not the page's last selectable");
          // No edit of the plan can name this token, but without the entry the count check would
          // fail for later edits on the page.
          ledger.entries.push_back({next_token_++, objects.list.back().bytes});
          ++(e.kind == WriteBackEditKind::PlaceImage ? local.images_placed : local.vectors_placed);
          break;
        }
      }
      // The cases that break early on a failed call end up here, before their counters are raised.
      if (!result.ok) return refuse(result.message);
    }
    // If the cursor went from 5 to 8, the top three steps are merged under label, so one undo
    // takes back the whole plan. Edits that succeed without recording a step count as nothing
    // written.
    const int32_t steps = history.cursor - base;
    if (steps <= 0) return refuse("nothing to write");
    if (!history.merge_top(steps, label)) return refuse("internal: could not merge the gesture's steps");
    stats_.transforms += local.transforms;
    stats_.deleted += local.deleted;
    stats_.duplicated += local.duplicated;
    stats_.reordered += local.reordered;
    stats_.paints += local.paints;
    stats_.widths += local.widths;
    stats_.alphas += local.alphas;
    stats_.paths += local.paths;
    stats_.images_placed += local.images_placed;
    stats_.vectors_placed += local.vectors_placed;
    return true;
  } catch (const std::exception& e) {
    // An exception takes the same rollback as a refusal, so edits already applied are removed and
    // the redo steps return.
    return refuse(std::string("internal: ") + e.what());
  }
}

}  // namespace pdfp
