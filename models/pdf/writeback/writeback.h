// The write-back observer: carries every commit on the projected scene of an
// open PDF into the PDF as one labelled history step, and brings the scene
// back to what the PDF holds after undo, redo, refusals and model commands.
//
// Per commit: plan (plan.h), apply under the document lock through the page
// ledgers (one verified content edit per planned edit, merged into one step
// with the commit's label), re-project the touched pages, put the selection
// back by position, tell the model. A commit the PDF cannot express is
// refused whole: the PDF, its history (redo steps and saved mark included)
// and its minted rows stay as they were, the scene is re-projected from the
// PDF and the selection is carried over by object id.
//
// Nothing escapes `on_change` (it runs inside the tool's Scene::commit): an
// exception in planning, application or reconciliation counts as a refusal
// "internal: <message>", the PDF is put back as it was and the scene is
// reconciled whole; when that fails too the scene is left as it is and the
// failure logged.
//
// Main thread only. The document lock is held for a whole application and
// around each projection, never while the scene notifies its observers, so
// code committing on the scene must not hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "models/pdf/writeback/plan.h"
#include "scene/core/scene.h"

namespace pdfm {
class Doc;
}

namespace pdfp {

// One page's tracked selectable objects during one application.
struct PageLedger {
  struct Entry {
    int32_t token = 0;
    std::string bytes;  // the object's operator bytes, blanks trimmed at both ends
  };
  std::vector<Entry> entries;  // paint order
  std::map<int32_t, int32_t> index_tokens;  // segmentation index -> token
};

struct WriteBackStats {
  int32_t seen = 0, committed = 0, refused = 0, noop = 0;
  int32_t transforms = 0, deleted = 0, duplicated = 0, reordered = 0, paints = 0, widths = 0, alphas = 0,
          paths = 0, images_placed = 0, vectors_placed = 0;
  int32_t reconciles = 0;
};

class ProxyWriteBack final : public svgscene::UndoObserver {
 public:
  using StepFinished = std::function<void(const std::string& label, bool refused)>;
  using SelectionRestored = std::function<void(const std::vector<std::string>& oids)>;
  using PublishedPages = std::function<std::set<int32_t>()>;

  // Registers with the scene and mirrors it.
  ProxyWriteBack(pdfm::Doc* doc, svgscene::Scene* scene, int object_token, std::mutex* doc_lock);
  ~ProxyWriteBack() override;
  ProxyWriteBack(const ProxyWriteBack&) = delete;
  ProxyWriteBack& operator=(const ProxyWriteBack&) = delete;

  void on_change(const svgscene::ChangeSet& changes, int kind, const svgscene::TouchedNids& touched) override;

  // "seen=.. committed=.. refused=.. noop=..", the non-zero edit counters,
  // "reconciles=..", then last_refusal="..." once there was one.
  std::string stats_line() const;
  const WriteBackStats& stats() const { return stats_; }
  const std::string& last_refusal() const { return last_refusal_; }

  // ---- Reconciliation: the scene brought back to what the PDF holds ----
  // Re-projects those pages, replacing only page groups (and definitions)
  // whose text changed; true when the scene changed. An empty set does nothing.
  // The mirror is then brought up to date for those pages alone (`removed`:
  // nodes a commit took out of them), unless `elsewhere` says the scene may
  // differ from it outside them too (or the definitions changed).
  bool reconcile_pages(const std::set<int32_t>& pages, bool elsewhere = false,
                       const std::set<uint64_t>& removed = {});
  // Re-projects the whole document; true when the scene changed.
  bool reconcile_all();
  // A refused write-back: count it, reconcile everything, reselect by id, report.
  void reject_edit(const std::string& label, const std::string& reason);

  // ---- Plan and application ----
  void rebuild_mirror();
  // Mirror entries of the old page groups dropped, the current groups of
  // `pages` (page name -> group id) entered again; a full rebuild when a
  // group is not a child of the root.
  void patch_mirror(const std::vector<uint64_t>& dropped, const std::map<std::string, uint64_t>& pages);
  // The root's first page group named `name` ("p<N>"): the remembered one
  // when it still stands there, else found by walking the root's children.
  const svgscene::Node* page_group(const svgscene::Node& root, const std::string& name) const;
  // Every touched node is, or lies below, a page group of `pages`.
  bool touched_within(const std::set<uint64_t>& touched, const std::set<int32_t>& pages) const;
  WriteBackPlan build_plan(const std::set<uint64_t>& touched) const;
  // True when the plan was written and merged into one step labelled `label`.
  bool apply_plan(const WriteBackPlan& plan, const std::string& label, std::string& reason);
  bool ensure_ledger(int32_t page, std::string& error);
  std::string resolve_token(int32_t page, int32_t token, std::string& error);

  const SceneMirror& mirror() const { return mirror_; }
  const PageMatrices& page_matrices() const { return page_matrices_; }
  const std::map<int32_t, PageLedger>& ledgers() const { return ledgers_; }

  int32_t layout_mode = 0;
  int64_t grid_columns = 6;
  int page_token = 0;  // the model's page-raster token, named by placeholders
  PublishedPages published_pages;
  StepFinished step_finished;
  SelectionRestored selection_restored;

 private:
  struct Resolved;
  bool apply_locked(const WriteBackPlan& plan, const std::string& label, std::string& reason);
  std::string project_all();
  // Counts the refusal, reconciles everything and reselects the noted
  // objects by id; answers their "pdf:" ids.
  std::vector<std::string> reject_core(const std::string& reason);
  std::vector<std::string> noted_selection_ids() const;
  std::vector<std::string> select_ids(const std::vector<std::string>& ids);
  std::set<int32_t> pages_of(const WriteBackPlan& plan, const std::set<uint64_t>& touched) const;
  void report(const std::vector<std::string>& oids, const std::string& label, bool refused);

  pdfm::Doc* doc_;
  svgscene::Scene* scene_;
  int object_token_;
  std::mutex* doc_lock_;
  SceneMirror mirror_;
  PageMatrices page_matrices_;
  // Page name -> id of its group under the root, so that a one-page
  // reconciliation need not walk every page of a long document.
  std::map<std::string, uint64_t> page_groups_;
  std::map<int32_t, PageLedger> ledgers_;
  int32_t next_token_ = 1;
  WriteBackStats stats_;
  std::string last_refusal_;
  bool suspended_ = false;
};

namespace detail {
// Test support: called at "plan", "apply" and "reconcile" of every handled
// commit; it may throw to stand for a fault there. Empty removes it.
void set_writeback_fault_hook(std::function<void(const char* stage)> hook);
void writeback_fault_point(const char* stage);
}  // namespace detail

}  // namespace pdfp
