/*
 * Carries edits committed in the scene into the PDF document, then projects the document again so
 * that the scene shows what the PDF holds. on_change plans each commit against mirror_, the noted
 * state from before the edit, and writes the plan as a document step. Afterwards reconcile_pages
 * or reconcile_all replaces scene nodes that differ from the fresh projection, and the mirror is
 * brought up to date for the next commit. A refused or failed edit goes through reject_core, which
 * projects the whole document over it. While the scene is being rewritten, suspended_ keeps
 * on_change from treating those changes as user edits.
 */
#include "models/pdf/writeback/writeback.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <unordered_map>
#include <utility>

#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/verify.h"
#include "pdf/project/layout.h"
#include "pdf/project/projector.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/reader.h"
#include "scene/core/writer.h"

namespace pdfp {

namespace detail {
namespace {
// One hook for the whole process, shared by all ProxyWriteBack objects and created on first use.
std::function<void(const char*)>& fault_hook() {
  static std::function<void(const char*)> hook;
  return hook;
}
}  // namespace
void set_writeback_fault_hook(std::function<void(const char* stage)> hook) { fault_hook() = std::move(hook); }
void writeback_fault_point(const char* stage) {
  // Does nothing without a hook. A hook that throws a std::exception sends on_change into its
  // catch branch.
  if (fault_hook()) fault_hook()(stage);
}
}  // namespace detail

namespace {

constexpr const char* kSvgNs = "http://www.w3.org/2000/svg";

// Zeroes the ids of a parsed subtree before it enters the scene, so that no id of the parsed
// document is carried into the one whose ids key the mirror. An explicit stack keeps deep trees
// off the call stack.
void clear_nids(svgscene::Node& top) {
  std::vector<svgscene::Node*> stack{&top};
  while (!stack.empty()) {
    svgscene::Node* n = stack.back();
    stack.pop_back();
    n->nid = 0;
    for (svgscene::Node& c : n->children) stack.push_back(&c);
  }
}

const svgscene::Node* first_svg(const svgscene::Node& doc_root) {
  std::vector<const svgscene::Node*> stack{&doc_root};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && svgscene::local_name(n->name) == "svg") return n;
    // Pushed in reverse so that children are popped in document order, which makes the result the
    // first svg in reading order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return nullptr;
}

svgscene::Node* last_child_named(svgscene::Node& parent, std::string_view local) {
  svgscene::Node* found = nullptr;
  for (svgscene::Node& c : parent.children)
    if (c.is_element() && svgscene::local_name(c.name) == local) found = &c;
  return found;
}

bool id_names_page(const svgscene::Node& n, int32_t page) {
  // The closing underscore keeps page 1 from matching page 12: "_p1_" does not occur in "_p12_".
  return n.attr("id").find("_p" + std::to_string(page) + "_") != std::string::npos;
}

// indent and end only shape the text: empty strings give the form used for comparing, while an
// indent and a line break give the form used for rebuilding the defs.
std::string defs_of_page(const svgscene::Node& defs, int32_t page, const char* indent, const char* end) {
  std::string out;
  for (const svgscene::Node& c : defs.children)
    if (c.is_element() && id_names_page(c, page)) out += indent + svgscene::serialize(c) + end;
  return out;
}

// (page group position, object position) of every selected object node.
// Only the groups that hold a selected node are listed.
std::vector<std::pair<size_t, size_t>> selection_positions(const svgscene::Scene& scene) {
  std::vector<std::pair<size_t, size_t>> out;
  const std::vector<const svgscene::Node*> groups = collect_page_groups(scene.root());
  std::unordered_map<uint64_t, size_t> group_at;
  for (size_t i = 0; i < groups.size(); ++i) group_at[groups[i]->nid] = i;
  std::map<size_t, std::vector<const svgscene::Node*>> objects;
  for (uint64_t nid : scene.selection()) {
    // The page group above the node, if any.
    uint64_t at = nid, parent = 0;
    size_t index = 0;
    auto g = group_at.end();
    while ((g = group_at.find(at)) == group_at.end() && scene.find_parent_and_index(at, parent, index)) at = parent;
    if (g == group_at.end()) continue;
    // A group's object list is collected once, at its first selected node, and reused for the
    // others. A selected node that is not itself in the list adds no position.
    auto list = objects.find(g->second);
    if (list == objects.end()) list = objects.emplace(g->second, collect_object_nodes(*groups[g->second])).first;
    for (size_t j = 0; j < list->second.size(); ++j)
      if (list->second[j]->nid == nid) out.emplace_back(g->second, j);
  }
  return out;
}

}  // namespace

ProxyWriteBack::ProxyWriteBack(pdfm::Doc* doc, svgscene::Scene* scene, int object_token, std::mutex* doc_lock)
    : doc_(doc), scene_(scene), object_token_(object_token), doc_lock_(doc_lock) {
  if (scene_) {
    scene_->add_observer(this);
    rebuild_mirror();
  }
}

ProxyWriteBack::~ProxyWriteBack() {
  // The scene must still exist here, so it has to outlive this object.
  if (scene_) scene_->remove_observer(this);
}

namespace {

bool is_root_page_group(const svgscene::Node& c) {
  return c.is_element() && svgscene::local_name(c.name) == "g" && c.attr("class") == "vxm-pdf-page";
}

}  // namespace

// Refreshes the three caches that are keyed by the scene's current nodes: the mirror, the page
// matrices and the page group ids. When two groups carry the same page name, emplace keeps the
// first.
void ProxyWriteBack::rebuild_mirror() {
  mirror_ = build_mirror(scene_->root());
  page_matrices_ = read_page_matrices(scene_->root());
  page_groups_.clear();
  if (const svgscene::Node* root = scene_->svg_root())
    for (const svgscene::Node& c : root->children)
      if (is_root_page_group(c)) page_groups_.emplace(c.attr("data-pdf-page"), c.nid);
}

// The cached id is only a hint. It counts if the node is still a child of the root and still
// carries the class and page name; otherwise the root's children are scanned. Null means the page
// has no group.
const svgscene::Node* ProxyWriteBack::page_group(const svgscene::Node& root, const std::string& name) const {
  auto known = page_groups_.find(name);
  uint64_t parent = 0;
  size_t index = 0;
  if (known != page_groups_.end() && scene_->find_parent_and_index(known->second, parent, index) &&
      parent == root.nid && index < root.children.size()) {
    const svgscene::Node& c = root.children[index];
    if (is_root_page_group(c) && c.attr("data-pdf-page") == name) return &c;
  }
  for (const svgscene::Node& c : root.children)
    if (is_root_page_group(c) && c.attr("data-pdf-page") == name) return &c;
  return nullptr;
}

WriteBackPlan ProxyWriteBack::build_plan(const std::set<uint64_t>& touched) const {
  return pdfp::build_plan(PlanInputs{*scene_, mirror_, page_matrices_}, touched);
}

std::string ProxyWriteBack::stats_line() const {
  const WriteBackStats& s = stats_;
  std::string out = "seen=" + std::to_string(s.seen) + " committed=" + std::to_string(s.committed) +
                    " refused=" + std::to_string(s.refused) + " noop=" + std::to_string(s.noop);
  const std::pair<const char*, int32_t> kinds[] = {
      {"transforms", s.transforms}, {"deleted", s.deleted}, {"duplicated", s.duplicated},
      {"reordered", s.reordered},   {"paints", s.paints},   {"widths", s.widths},
      {"alphas", s.alphas},         {"paths", s.paths},     {"images_placed", s.images_placed},
      {"vectors_placed", s.vectors_placed}};
  // Kinds with a zero count are left out, so two commits of which one moved an object and one
  // changed nothing read "seen=2 committed=1 refused=0 noop=1 transforms=1 reconciles=2".
  for (const auto& [name, n] : kinds)
    if (n != 0) out += std::string(" ") + name + "=" + std::to_string(n);
  out += " reconciles=" + std::to_string(s.reconciles);
  if (!last_refusal_.empty()) out += " last_refusal=\"" + last_refusal_ + "\"";
  return out;
}

// ---- Commits ---------------------------------------------------------------------------

void ProxyWriteBack::on_change(const svgscene::ChangeSet& changes, int kind, const svgscene::TouchedNids& touched_nids) {
  if (suspended_ || !doc_ || !scene_) return;
  // Notices other than a commit are not planned as edits: the document is the reference, and the
  // scene is projected from it again.
  if (kind != svgscene::kNoticeCommit) {
    try {
      reconcile_all();
    } catch (const std::exception& e) {
      suspended_ = false;
      tolvendi::ALog.log_error(std::string("[pdf] write-back: reconciliation after undo failed: ") + e.what());
    }
    return;
  }
  ++stats_.seen;
  const std::set<uint64_t> touched(touched_nids.begin(), touched_nids.end());
  const std::string label = changes.label().empty() ? "Edit" : changes.label();

  // The user's redo steps and saved mark are set aside while the commit is
  // written, and come back unless it made a step.
  pdfm::History& history = pdfm::Doc::history(*doc_);
  int32_t base = 0;
  pdfw::RedoTail tail;
  {
    std::unique_lock<std::mutex> lock;
    if (doc_lock_) lock = std::unique_lock<std::mutex>(*doc_lock_);
    tail = pdfw::detach_redo_tail(history);
    // Read after the redo tail is off. A later cursor equal to base therefore means no step was
    // added, and everything after base belongs to this commit.
    base = history.cursor;
  }
  bool tail_back = false;
  // Puts the history back as it was before the commit. Steps after base go first, because the redo
  // tail has to follow base directly. The tail is moved out, so tail_back makes further calls do
  // nothing.
  auto give_back = [&] {
    if (tail_back) return;
    std::unique_lock<std::mutex> lock;
    if (doc_lock_) lock = std::unique_lock<std::mutex>(*doc_lock_);
    pdfw::remove_steps_after(*doc_, history, base);
    pdfw::restore_redo_tail(history, std::move(tail));
    tail_back = true;
  };

  std::vector<std::string> oids;
  bool refused = false;
  try {
    detail::writeback_fault_point("plan");
    const WriteBackPlan plan = build_plan(touched);
    if (!plan.accepted) {
      // Must come before reject_core, which projects the document as it stands at that moment.
      give_back();
      oids = reject_core(plan.reason);
      refused = true;
    } else {
      // Taken before any reconciliation, while the selected ids still name nodes in the scene.
      const std::vector<std::pair<size_t, size_t>> positions = selection_positions(*scene_);
      const std::set<int32_t> pages = pages_of(plan, touched);
      // Read before the reconciliation changes the mirror.
      const bool within = touched_within(touched, pages);
      std::string reason;
      bool wrote = false;
      // An accepted plan without edits writes nothing, but the scene is still reconciled below, so
      // whatever the edit changed there is replaced by the projection.
      if (plan.edits.empty()) {
        ++stats_.noop;
        give_back();
      } else if (apply_plan(plan, label, reason)) {
        ++stats_.committed;
        wrote = true;
      } else {
        // Also removes steps that apply_plan may have added before it failed, so the projection in
        // reject_core does not show them.
        give_back();
        oids = reject_core(reason);
        refused = true;
      }
      if (!refused) {
        // An exception from here on reaches the catch branch with the tail still detached, so
        // give_back takes the step just written out again.
        if (wrote) detail::writeback_fault_point("reconcile");
        // Without a known page there is nothing to narrow the work to, so the whole document is
        // projected.
        if (pages.empty()) {
          reconcile_all();
        } else {
          reconcile_pages(pages, !within, touched);
        }
        // The selection by position in the re-projected scene.
        const std::vector<const svgscene::Node*> groups = collect_page_groups(scene_->root());
        std::vector<uint64_t> selection;
        for (const auto& [i, j] : positions) {
          // Groups and objects can be fewer than before, for instance after a deletion; positions
          // past the end are dropped.
          if (i >= groups.size()) continue;
          const std::vector<const svgscene::Node*> objects = collect_object_nodes(*groups[i]);
          if (j >= objects.size()) continue;
          selection.push_back(objects[j]->nid);
          oids.push_back("pdf:" + objects[j]->attr("data-pdf-oid"));
        }
        scene_->set_selection(std::move(selection));
      }
    }
  } catch (const std::exception& e) {
    suspended_ = false;
    give_back();
    const std::string reason = std::string("internal: ") + e.what();
    // Putting the scene back projects the document again and can throw as well. The second failure
    // is logged and no ids are reported, so the exception does not leave the observer call.
    try {
      oids = reject_core(reason);
    } catch (const std::exception& again) {
      suspended_ = false;
      tolvendi::ALog.log_error("[pdf] write-back: the scene could not be put back after \"" + reason +
                               "\": " + again.what());
      oids.clear();
    }
    refused = true;
  }
  // Covers a plan that was applied without moving the cursor: the redo steps return. If the cursor
  // did move, the tail is dropped, as the new step takes its place.
  if (!tail_back && !refused && history.cursor == base) give_back();
  report(oids, label, refused);
}

// Pages named by the edits win. Only when there are none are the touched nodes traced upward,
// through the mirror and not the scene, because a deleted node is still found there.
std::set<int32_t> ProxyWriteBack::pages_of(const WriteBackPlan& plan, const std::set<uint64_t>& touched) const {
  std::set<int32_t> pages;
  for (const WriteBackEdit& e : plan.edits)
    if (e.page >= 0) pages.insert(e.page);
  if (!pages.empty()) return pages;
  for (uint64_t nid : touched) {
    uint64_t at = nid;
    // Climbs at most 64 levels and stops at parent 0 or at an id the mirror does not know.
    for (int visited = 0; visited < 64 && at != 0; ++visited) {
      auto it = mirror_.find(at);
      if (it == mirror_.end()) break;
      const std::string& page = it->second.attr("data-pdf-page");
      if (!page.empty() && page[0] == 'p') {
        // The number follows the leading "p": "p12" gives 12.
        pages.insert(int32_t(std::strtol(page.c_str() + 1, nullptr, 10)));
        break;
      }
      at = it->second.parent;
    }
  }
  return pages;
}

void ProxyWriteBack::report(const std::vector<std::string>& oids, const std::string& label, bool refused) {
  // Exceptions from the callbacks stop here, since the document and scene work is already
  // finished.
  try {
    if (selection_restored) selection_restored(oids);
    if (step_finished) step_finished(label, refused);
  } catch (const std::exception& e) {
    tolvendi::ALog.log_error(std::string("[pdf] write-back: the model's callback failed: ") + e.what());
  }
}

// Translates selected node ids to object ids through the mirror, so it has to run before a
// reconciliation rebuilds it. Nodes added since the mirror was built have no entry and are left
// out.
std::vector<std::string> ProxyWriteBack::noted_selection_ids() const {
  std::vector<std::string> ids;
  for (uint64_t nid : scene_->selection()) {
    auto it = mirror_.find(nid);
    if (it != mirror_.end() && !it->second.object_id.empty()) ids.push_back(it->second.object_id);
  }
  return ids;
}

// Selects every object node that carries one of the ids, in the order of ids, and replaces the
// previous selection. Ids that match nothing are dropped, so the result can be shorter or, with
// repeated ids in the scene, longer than the input.
std::vector<std::string> ProxyWriteBack::select_ids(const std::vector<std::string>& ids) {
  std::vector<uint64_t> selection;
  std::vector<std::string> oids;
  const std::vector<const svgscene::Node*> groups = collect_page_groups(scene_->root());
  std::vector<std::vector<const svgscene::Node*>> objects;
  for (const svgscene::Node* g : groups) objects.push_back(collect_object_nodes(*g));
  for (const std::string& id : ids)
    for (const auto& list : objects)
      for (const svgscene::Node* n : list)
        if (n->attr("data-pdf-oid") == id) {
          selection.push_back(n->nid);
          oids.push_back("pdf:" + id);
        }
  scene_->set_selection(std::move(selection));
  return oids;
}

std::vector<std::string> ProxyWriteBack::reject_core(const std::string& reason) {
  ++stats_.refused;
  last_refusal_ = reason;
  // Noted first because reconcile_all can give the objects new node ids; the object ids are what
  // select_ids searches for afterwards.
  const std::vector<std::string> ids = noted_selection_ids();
  reconcile_all();
  return select_ids(ids);
}

void ProxyWriteBack::reject_edit(const std::string& label, const std::string& reason) {
  const std::vector<std::string> oids = reject_core(reason);
  report(oids, label, true);
}

// ---- Reconciliation --------------------------------------------------------------------

std::string ProxyWriteBack::project_all() {
  std::set<int32_t> published;
  const bool have = bool(published_pages);
  // Called before the lock is taken. std::mutex is not recursive, so a callback that locked it
  // from inside would deadlock.
  if (have) published = published_pages();
  std::unique_lock<std::mutex> lock;
  if (doc_lock_) lock = std::unique_lock<std::mutex>(*doc_lock_);
  return project_document(*doc_, object_token_, have ? &published : nullptr, layout_mode, grid_columns,
                          page_token);
}

// Projects only the given pages and replaces what differs, returning whether the scene changed.
// elsewhere says that nodes outside these pages were touched and forces a full mirror rebuild;
// removed lists ids whose mirror entries are to go.
bool ProxyWriteBack::reconcile_pages(const std::set<int32_t>& pages, bool elsewhere,
                                     const std::set<uint64_t>& removed) {
  if (pages.empty()) return false;
  ++stats_.reconciles;
  const svgscene::Node* root = scene_->svg_root();
  if (!root) return false;
  // Kept as an id because pointers into the scene may not survive the edits below; root itself is
  // looked up again for each page.
  const uint64_t root_nid = root->nid;
  std::set<int32_t> published;
  const bool have = bool(published_pages);
  if (have) published = published_pages();

  const svgscene::Node* defs = nullptr;
  size_t defs_index = 0;
  for (size_t i = 0; i < root->children.size(); ++i) {
    const svgscene::Node& c = root->children[i];
    if (c.is_element() && svgscene::local_name(c.name) == "defs" && c.attr("id") == "vxm_pdf_defs") {
      defs = &c;
      defs_index = i;
      break;
    }
  }
  const uint64_t defs_nid = defs ? defs->nid : 0;

  bool changed = false, defs_changed = false;
  std::map<int32_t, std::string> new_defs;
  // Nodes of the pages' groups as they were: the mirror is patched for them.
  std::vector<uint64_t> dropped(removed.begin(), removed.end());
  std::map<std::string, uint64_t> page_names;  // page name -> its group now
  suspended_ = true;
  svgscene::Transaction tx = scene_->begin("pdf-reconcile");
  try {
    for (int32_t page : pages) {
      // Without a published_pages callback every page is projected in full; with one, only the
      // pages it names are.
      const bool full = !have || published.count(page) != 0;
      std::string text, definitions;
      {
        std::unique_lock<std::mutex> lock;
        if (doc_lock_) lock = std::unique_lock<std::mutex>(*doc_lock_);
        if (!project_one_page(*doc_, object_token_, page, layout_mode, grid_columns, full, text, definitions,
                              page_token)) {
          elsewhere = true;  // the page keeps its group as it is: mirror it whole
          continue;
        }
      }
      new_defs[page] = definitions;
      root = scene_->svg_root();
      const std::string page_name = "p" + std::to_string(page);
      const svgscene::Node* old = page_group(*root, page_name);
      // A 0 stays if no group is inserted, and patch_mirror answers it with a full rebuild.
      page_names[page_name] = old ? old->nid : 0;
      if (old) {
        // The ids are collected before the group is replaced, since afterwards the old subtree can
        // no longer be walked.
        std::vector<const svgscene::Node*> stack{old};
        while (!stack.empty()) {
          const svgscene::Node* n = stack.back();
          stack.pop_back();
          dropped.push_back(n->nid);
          for (const svgscene::Node& c : n->children) stack.push_back(&c);
        }
      }
      // The fragments need a root that declares the default and se namespaces before they can be
      // parsed as a document.
      svgscene::Document parsed = svgscene::parse_svg(std::string("<svg xmlns=\"") + kSvgNs + "\" xmlns:se=\"" +
                                                       std::string(svgscene::kSeNamespaceUri) + "\"><defs>" +
                                                       definitions + "</defs>" + text + "</svg>");
      svgscene::Node* parsed_root = const_cast<svgscene::Node*>(first_svg(parsed.root));
      if (!parsed_root) continue;
      svgscene::Node* group = last_child_named(*parsed_root, "g");
      svgscene::Node* page_defs = last_child_named(*parsed_root, "defs");
      if (group) {
        if (old) {
          // Compared as text, so a page that projects to the same markup keeps its nodes and their
          // ids.
          if (svgscene::serialize(*old) != svgscene::serialize(*group)) {
            const uint64_t old_nid = old->nid;
            clear_nids(*group);
            // In place: taking a page out and inserting it again would shift
            // (and re-index) every later page of the document.
            page_names[page_name] = tx.replace_node(old_nid, std::move(*group));
            changed = true;
          }
        } else {
          clear_nids(*group);
          // A page that had no group is appended after the root's existing children.
          page_names[page_name] = tx.insert_node(root_nid, root->children.size(), std::move(*group));
          changed = true;
        }
      }
      const svgscene::Node* cur_defs = defs_nid ? scene_->find(defs_nid) : nullptr;
      if (cur_defs && page_defs) {
        std::string fresh;
        for (const svgscene::Node& c : page_defs->children)
          if (c.is_element()) fresh += svgscene::serialize(c);
        // Only noted here. The defs element is shared by all pages and is rebuilt once, after the
        // loop.
        if (defs_of_page(*cur_defs, page, "", "") != fresh) defs_changed = true;
      }
    }
    const svgscene::Node* cur_defs = defs_nid ? scene_->find(defs_nid) : nullptr;
    if (cur_defs && defs_changed) {
      std::vector<PageBand> bands;
      {
        std::unique_lock<std::mutex> lock;
        if (doc_lock_) lock = std::unique_lock<std::mutex>(*doc_lock_);
        bands = layout_pages(*doc_, layout_mode, grid_columns);
      }
      std::string text;
      // Walks the pages in layout order, taking fresh definitions for the reprojected ones and
      // copying the current ones for the rest. The text is complete before the old defs node is
      // removed, because cur_defs points into it.
      for (const PageBand& b : bands) {
        auto it = new_defs.find(b.page_id);
        text += it != new_defs.end() ? it->second : defs_of_page(*cur_defs, b.page_id, "  ", "\n");
      }
      svgscene::Document parsed = svgscene::parse_svg(std::string("<svg xmlns=\"") + kSvgNs +
                                                       "\"><defs id=\"vxm_pdf_defs\">\n" + text + "</defs>\n</svg>");
      svgscene::Node* parsed_root = const_cast<svgscene::Node*>(first_svg(parsed.root));
      svgscene::Node* rebuilt = nullptr;
      if (parsed_root)
        for (svgscene::Node& c : parsed_root->children)
          if (c.is_element() && svgscene::local_name(c.name) == "defs") {
            rebuilt = &c;
            break;
          }
      if (rebuilt) {
        uint64_t parent = 0;
        size_t index = 0;
        // Looked up again because the edits above may have shifted the defs; the index from the
        // start is the fallback.
        if (!scene_->find_parent_and_index(defs_nid, parent, index)) index = defs_index;
        clear_nids(*rebuilt);
        tx.remove_node(defs_nid);
        tx.insert_node(root_nid, index, std::move(*rebuilt));
        changed = true;
      }
    }
  } catch (...) {
    // Undoes the partial page changes, then lets the caller handle the error. suspended_ must be
    // cleared here, or later commits would be ignored.
    scene_->rollback(tx);
    suspended_ = false;
    throw;
  }
  if (changed) {
    scene_->commit_untracked(tx);
    // Replaced nodes have new ids, so the old selection is emptied; on_change sets the new one
    // from the noted positions.
    scene_->set_selection({});
  } else {
    scene_->rollback(tx);
  }
  suspended_ = false;
  scene_->clear_history();
  // patch_mirror renews page groups only, so rebuilt defs or changes elsewhere need the full pass.
  if (elsewhere || defs_changed)
    rebuild_mirror();
  else
    patch_mirror(dropped, page_names);
  ledgers_.clear();
  return changed;
}

// Updates the caches for the given pages alone. All groups are located before anything is erased,
// and any that cannot be found turns the call into a full rebuild.
void ProxyWriteBack::patch_mirror(const std::vector<uint64_t>& dropped,
                                  const std::map<std::string, uint64_t>& pages) {
  const svgscene::Node* root = scene_->svg_root();
  if (!root) return rebuild_mirror();
  std::vector<std::pair<const svgscene::Node*, size_t>> found;  // group, index among the root's elements
  for (const auto& [name, nid] : pages) {
    uint64_t parent = 0;
    size_t index = 0;
    if (!nid || !scene_->find_parent_and_index(nid, parent, index) || parent != root->nid ||
        index >= root->children.size())
      return rebuild_mirror();
    size_t elements = 0;
    // Counts element children only, so text between the groups does not affect the noted position:
    // a group at child index 3 behind two elements and one text node gets 2.
    for (size_t i = 0; i < index; ++i) elements += root->children[i].is_element() ? 1 : 0;
    found.emplace_back(&root->children[index], elements);
  }
  // Erasing comes first because dropped also holds the ids of groups that were left unchanged; the
  // other order would delete their new entries.
  for (uint64_t nid : dropped) mirror_.erase(nid);
  for (const auto& [group, elements] : found) mirror_subtree(mirror_, root->nid, elements, *group);
  // Only the reprojected pages' groups and matrices can have changed: reading
  // every page group again would make one page's step cost the whole document.
  for (const auto& [name, nid] : pages) {
    page_groups_[name] = nid;
    // Erased up front so that a page whose group no longer gives a matrix keeps no stale one.
    page_matrices_.erase(int32_t(std::strtol(name.c_str() + 1, nullptr, 10)));
  }
  for (const auto& [group, elements] : found) {
    int32_t page = 0;
    Affine m{};
    if (read_page_matrix(*group, page, m)) page_matrices_[page] = m;
  }
}

// Tells whether every touched node lay under one of these page groups before the edit. A node the
// mirror does not know, such as a newly added one, makes it false; an empty set makes it true.
bool ProxyWriteBack::touched_within(const std::set<uint64_t>& touched, const std::set<int32_t>& pages) const {
  for (uint64_t nid : touched) {
    bool inside = false;
    uint64_t at = nid;
    for (int visited = 0; visited < 64 && at != 0 && !inside; ++visited) {
      auto it = mirror_.find(at);
      if (it == mirror_.end()) break;
      const std::string& page = it->second.attr("data-pdf-page");
      if (!page.empty() && page[0] == 'p' && it->second.attr("class") == "vxm-pdf-page") {
        inside = pages.count(int32_t(std::strtol(page.c_str() + 1, nullptr, 10))) != 0;
        break;
      }
      at = it->second.parent;
    }
    if (!inside) return false;
  }
  return true;
}

// Projects the whole document and, if the markup differs, swaps all children of the root in one
// transaction. If it is equal, nodes, ids and selection stay, but the scene history is still
// cleared and the mirror rebuilt.
bool ProxyWriteBack::reconcile_all() {
  ++stats_.reconciles;
  const std::string text = project_all();
  svgscene::Document parsed = svgscene::parse_svg(text);
  svgscene::Node* fresh = const_cast<svgscene::Node*>(first_svg(parsed.root));
  const svgscene::Node* root = scene_->svg_root();
  bool changed = false;
  if (fresh && root && svgscene::serialize(*fresh) != svgscene::serialize(*root)) {
    const uint64_t root_nid = root->nid;
    // The ids are copied first because removing nodes changes the child list they are read from.
    std::vector<uint64_t> old_children;
    for (const svgscene::Node& c : root->children) old_children.push_back(c.nid);
    const bool attrs_differ = [&] {
      // Attributes are compared by position, so the same set in another order counts as different.
      if (fresh->attrs.size() != root->attrs.size()) return true;
      for (size_t i = 0; i < fresh->attrs.size(); ++i)
        if (fresh->attrs[i].name != root->attrs[i].name || fresh->attrs[i].value != root->attrs[i].value)
          return true;
      return false;
    }();
    std::vector<svgscene::Node> children = std::move(fresh->children);
    for (svgscene::Node& c : children) clear_nids(c);
    suspended_ = true;
    svgscene::Transaction tx = scene_->begin("pdf-reconcile");
    try {
      if (attrs_differ) tx.set_ordered_attrs(root_nid, fresh->attrs);
      // All old children go before the first insert, so the new ones land at 0, 1, 2 and so on.
      for (uint64_t nid : old_children) tx.remove_node(nid);
      for (size_t i = 0; i < children.size(); ++i) tx.insert_node(root_nid, i, std::move(children[i]));
      scene_->commit_untracked(tx);
    } catch (...) {
      scene_->rollback(tx);
      suspended_ = false;
      throw;
    }
    suspended_ = false;
    scene_->set_selection({});
    changed = true;
  }
  scene_->clear_history();
  // Runs after the swap because the mirror must hold the new node ids, against which the next
  // commit is planned.
  rebuild_mirror();
  ledgers_.clear();
  return changed;
}

}  // namespace pdfp
