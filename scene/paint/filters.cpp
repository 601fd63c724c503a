#include "scene/paint/filters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "scene/core/attr_batch.h"
#include "scene/core/nid_map.h"
#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/paint_server.h"
#include "scene/structure/clip_mask.h"

namespace svgscene {

namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kRegionNames[] = {"x", "y", "width", "height"};

// How many siblings ahead the plan's walk fetches attribute names.
constexpr size_t kFiltersAhead = 2;

// What the plan knows of one id: the filters carrying it in document order
// (the first inline, the others only when there are several) and how many
// elements name it.
struct FiltersIdEntry {
  int32_t first = -1;
  std::vector<int32_t> more;
  int64_t references = 0;
  size_t hash = 0;
  size_t key_at = 0;  // where the id starts in the table's key text
  size_t key_size = 0;
};

// Ids to their entries in one flat open-addressing table (linear probing, at
// most half full) over a vector of entries whose keys lie in one text: a
// plan over thousands of filters makes no allocation per id, and a lookup is
// usually one probe. Entries are never removed; an index stays valid, a
// reference only until the next insertion.
class FiltersIdTable {
 public:
  int32_t find(std::string_view id) const { return probe(id, std::hash<std::string_view>{}(id)).second; }
  // The id's entry, made when missing.
  int32_t find_or_add(std::string_view id) {
    const size_t h = std::hash<std::string_view>{}(id);
    auto [slot, found] = probe(id, h);
    if (found >= 0) return found;
    if (2 * (entries_.size() + 1) > slots_.size()) {
      grow(std::max<size_t>(16, 2 * slots_.size()));
      slot = probe(id, h).first;
    }
    const int32_t index = int32_t(entries_.size());
    FiltersIdEntry& e = entries_.emplace_back();
    e.hash = h;
    e.key_at = keys_.size();
    e.key_size = id.size();
    keys_.append(id);
    slots_[slot] = index;
    return index;
  }
  FiltersIdEntry& at(int32_t index) { return entries_[size_t(index)]; }
  const FiltersIdEntry& at(int32_t index) const { return entries_[size_t(index)]; }
  void reserve(size_t more) {
    entries_.reserve(entries_.size() + more);
    size_t want = slots_.empty() ? 16 : slots_.size();
    while (want < 2 * (entries_.size() + more)) want *= 2;
    if (want > slots_.size()) grow(want);
  }

 private:
  // The slot holding the id (and its entry), or the empty slot where it
  // would go (and -1). The table is never full.
  std::pair<size_t, int32_t> probe(std::string_view id, size_t h) const {
    if (slots_.empty()) return {0, -1};
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const int32_t e = slots_[i];
      if (e < 0) return {i, -1};
      const FiltersIdEntry& x = entries_[size_t(e)];
      if (x.hash == h && std::string_view(keys_).substr(x.key_at, x.key_size) == id) return {i, e};
    }
  }
  void grow(size_t size) {
    slots_.assign(size, -1);
    const size_t mask = size - 1;
    for (size_t k = 0; k < entries_.size(); ++k) {
      size_t i = entries_[k].hash & mask;
      while (slots_[i] >= 0) i = (i + 1) & mask;
      slots_[i] = int32_t(k);
    }
  }

  std::vector<int32_t> slots_;  // entry index, -1 when empty; the size is a power of two
  std::vector<FiltersIdEntry> entries_;
  std::string keys_;
};

// Whether the qualified name's local name is the literal (as
// Node::find_attr tells). The plan's walk asks this of every attribute name
// of the document: with the literal's length fixed the comparison is a few
// loads, where a call of memcmp for each name of that length (every
// "stroke" asked whether it is "filter") cost more than the rest of the walk.
template <size_t N>
[[gnu::always_inline]] inline bool filters_named(std::string_view q, const char (&local)[N]) {
  constexpr size_t n = N - 1;
  if (q.size() < n) return false;
  const char* tail = q.data() + q.size() - n;
  if (__builtin_memcmp(tail, local, n) != 0) return false;
  return q.size() == n || tail[-1] == ':';
}

std::string url_of(const std::string& id) { return "url(#" + id + ")"; }

Node drop_shadow_filter(const std::string& id, const DropShadowParams& p) {
  Attrs attrs{{"id", id}};
  for (auto& a : filter_region_attrs()) attrs.push_back(std::move(a));
  Node f = make_element("filter", attrs);
  f.children.push_back(make_empty_element(
      "feDropShadow", {{"dx", fmt_filter_num(p.dx)},
                       {"dy", fmt_filter_num(p.dy)},
                       {"stdDeviation", fmt_filter_num(p.blur)},
                       {"flood-color", p.color.empty() ? std::string("#000000") : p.color},
                       {"flood-opacity", fmt_filter_num(p.opacity / 100)}}));
  return f;
}

bool neutral(const ImageEffectsParams& p) {
  return !p.grayscale && !p.sepia && !p.invert && p.brightness == 0 && p.contrast == 0 && p.saturation == 0 &&
         p.blur == 0;
}

// The image-effects filter of normalised settings.
Node image_effects_filter(const std::string& id, const ImageEffectsParams& p) {
  Attrs attrs{{"id", id}, {"color-interpolation-filters", "sRGB"}};
  if (p.blur > 3)
    for (auto& a : filter_region_attrs()) attrs.push_back(std::move(a));
  attrs.emplace_back("data-vxm-imgfx", image_effects_text(p));
  Node f = make_element("filter", attrs);
  if (p.brightness != 0)
    f.children.push_back(
        build_component_transfer({{"type", "linear"}, {"slope", "1"}, {"intercept", fmt_filter_num(p.brightness)}}));
  if (p.contrast != 0) {
    const double c = p.contrast;
    const double factor = 259 * (255 * c + 255) / (255 * (259 - 255 * c));
    f.children.push_back(build_component_transfer({{"type", "linear"},
                                                   {"slope", fmt_filter_num(factor)},
                                                   {"intercept", fmt_filter_num((1 - factor) * 0.5)}}));
  }
  if (p.saturation != 0)
    f.children.push_back(make_empty_element(
        "feColorMatrix", {{"type", "saturate"}, {"values", fmt_filter_num(std::max(p.saturation + 1, 0.0))}}));
  if (p.grayscale)
    f.children.push_back(make_empty_element(
        "feColorMatrix",
        {{"type", "matrix"}, {"values", "0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0 0 0 1 0"}}));
  if (p.sepia)
    f.children.push_back(make_empty_element(
        "feColorMatrix", {{"type", "matrix"},
                          {"values", "0.393 0.769 0.189 0 0 0.349 0.686 0.168 0 0 0.272 0.534 0.131 0 0 0 0 0 1 0"}}));
  if (p.invert) f.children.push_back(build_component_transfer({{"type", "table"}, {"tableValues", "1 0"}}));
  if (p.blur > 0) f.children.push_back(make_empty_element("feGaussianBlur", {{"stdDeviation", fmt_filter_num(p.blur)}}));
  return f;
}

// Targets of the list operations: the nids naming elements, in order.
std::vector<uint64_t> targets_of(const Scene& scene, const std::vector<uint64_t>& nids) {
  return existing_elements(scene, nids);
}

// Ends a removal: rolled back when it recorded nothing.
void commit_or_rollback(Scene& scene, Transaction& tx) {
  if (tx.changes().empty())
    scene.rollback(tx);
  else
    scene.commit(tx);
}

}  // namespace

// ---- shared routines -----------------------------------------------------------

std::string_view filter_ref_view(std::string_view value) {
  const size_t hash = value.find('#');
  if (hash == std::string_view::npos) return {};
  std::string_view id = value.substr(hash + 1);
  const size_t close = id.find(')');
  if (close != std::string_view::npos) id = id.substr(0, close);
  return id;
}

std::string filter_ref_id(std::string_view value) { return std::string(filter_ref_view(value)); }

uint64_t find_filter_by_id(const Scene& scene, std::string_view id) {
  if (id.empty()) return 0;
  FilterPlan plan(scene, false);
  return plan.nid(plan.find(id));
}

uint64_t find_child_by_name(const Node& node, std::string_view local) {
  for (const Node& c : node.children)
    if (c.is_element() && local_name(c.name) == local) return c.nid;
  return 0;
}

std::string fmt_filter_num(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  std::to_chars_result res;
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  else
    res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 8);
  return std::string(buf, res.ptr);
}

std::vector<std::pair<std::string, std::string>> filter_region_attrs() {
  return {{"x", "-50%"}, {"y", "-50%"}, {"width", "200%"}, {"height", "200%"}};
}

Node build_component_transfer(const std::vector<std::pair<std::string, std::string>>& attrs) {
  Node t = make_element("feComponentTransfer", {});
  for (const char* fn : {"feFuncR", "feFuncG", "feFuncB"}) t.children.push_back(make_empty_element(fn, attrs));
  return t;
}

ImageEffectsParams normalized_image_effects(const ImageEffectsParams& params) {
  ImageEffectsParams p = params;
  auto unit = [](double v) { return std::isnan(v) ? 1.0 : std::clamp(v, -1.0, 1.0); };
  p.brightness = unit(p.brightness);
  p.contrast = unit(p.contrast);
  p.saturation = unit(p.saturation);
  p.blur = std::isnan(p.blur) ? 0.0 : std::max(p.blur, 0.0);
  return p;
}

std::string image_effects_text(const ImageEffectsParams& p) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  return std::string("{\"grayscale\":") + flag(p.grayscale) + ",\"sepia\":" + flag(p.sepia) +
         ",\"invert\":" + flag(p.invert) + ",\"brightness\":" + fmt_filter_num(p.brightness) +
         ",\"contrast\":" + fmt_filter_num(p.contrast) + ",\"saturation\":" + fmt_filter_num(p.saturation) +
         ",\"blur\":" + fmt_filter_num(p.blur) + "}";
}

// ---- the plan of filter elements ---------------------------------------------------

struct FilterPlan::Impl {
  // Places are twice the pre-order index of a node, so that the odd place
  // after a node's last descendant marks the end of its subtree, where new
  // children of defs go.
  struct Slot {
    int64_t pos = 0;    // place of the filter (new ones: the end of defs)
    int64_t end = 0;    // end of its subtree
    int32_t minor = 0;  // 0 for a filter of the document, 1, 2, ... for new ones (their element's index + 1)
    uint64_t nid = 0;
    bool alive = true;
    uint64_t inserted = 0;
  };
  using IdEntry = FiltersIdEntry;

  const Scene& scene;
  uint64_t defs = 0;
  int64_t defs_pos = -1;   // place of defs (a new one: just after the root element)
  int64_t defs_tail = -1;  // where new filters go
  std::vector<Slot> slots;  // the document's filters in document order, then the new ones
  std::vector<Node> fresh;  // the new filters' elements, in the order added
  size_t existing = 0;
  FiltersIdTable ids;
  std::vector<int32_t> removals;            // removed filters of the document, in order
  detail::NidMap<bool> removed_nids;  // every node of their subtrees
  detail::NidMap<int32_t> by_nid;     // the document's filters by nid (the first one with it)
  int32_t added = 0;

  Impl(const Scene& s, bool count_references, std::vector<uint64_t>* order) : scene(s), defs(find_defs(s)) {
    // Each node to put in order gets its place in the walk (-1: not met).
    detail::NidMap<int64_t> places;
    // A bit per nid up to the largest of them, so that the walk asks the
    // table only about nodes that may be among them (a probe of a cold
    // table for each of 100,000 nodes cost more than the bit test).
    std::vector<uint64_t> wanted;
    uint64_t wanted_end = 0;  // 0: no bits, every node is asked about
    if (order) {
      places.reserve(order->size());
      for (uint64_t nid : *order) places[nid] = -1;
      const uint64_t top = order->empty() ? 0 : *std::max_element(order->begin(), order->end());
      if (!order->empty() && top < std::max<uint64_t>(uint64_t(1) << 22, 64 * uint64_t(order->size()))) {
        wanted.assign(size_t(top / 64 + 1), 0);
        for (uint64_t nid : *order) wanted[size_t(nid / 64)] |= uint64_t(1) << (nid % 64);
        wanted_end = top + 1;
      }
    }
    const auto may_be_wanted = [&](uint64_t nid) {
      return wanted_end == 0 || (nid < wanted_end && (wanted[size_t(nid / 64)] >> (nid % 64) & 1) != 0);
    };
    const Node* root_el = root_element(s);
    const uint64_t root_nid = root_el ? root_el->nid : 0;
    struct Frame {
      const Node* n;
      size_t next;
      int32_t slot;
    };
    int64_t counter = 0;
    std::vector<Frame> stack{{&scene.root(), 0, -1}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next >= f.n->children.size()) {
        const int64_t tail = 2 * (counter - 1) + 1;
        if (f.slot >= 0) slots[size_t(f.slot)].end = tail;
        if (defs != 0 && f.n->nid == defs && defs_tail < 0) defs_tail = tail;
        stack.pop_back();
        continue;
      }
      const Node& c = f.n->children[f.next++];
      // Counting references reads every attribute name of every element,
      // each on a line of its own far from its node: a sibling a few places
      // ahead has its names fetched while this one is read.
      if (count_references && f.next + kFiltersAhead < f.n->children.size()) {
        const Node& ahead = f.n->children[f.next + kFiltersAhead];
        const size_t n = std::min<size_t>(ahead.attrs.size(), 12);
        for (size_t k = 0; k < n; ++k) __builtin_prefetch(&ahead.attrs[k].name);
      }
      const int64_t pos = 2 * counter++;
      if (!places.empty() && may_be_wanted(c.nid))
        if (auto it = places.find(c.nid); it != places.end()) it->second = pos;
      int32_t slot = -1;
      if (c.is_element()) {
        // One scan of the attributes for both names.
        const Attr* id_attr = nullptr;
        const Attr* filter_attr = nullptr;
        const bool filter_element = filters_named(c.name, "filter");
        if (filter_element || count_references) {
          for (const Attr& a : c.attrs) {
            if (filter_element && !id_attr && filters_named(a.name, "id")) id_attr = &a;
            if (count_references && !filter_attr && filters_named(a.name, "filter")) filter_attr = &a;
          }
        }
        if (filter_element) {
          slot = int32_t(slots.size());
          Slot x;
          x.pos = x.end = pos;
          x.nid = c.nid;
          slots.push_back(x);
          if (!by_nid.count(c.nid)) by_nid[c.nid] = slot;
          if (id_attr && !id_attr->value.empty()) {
            IdEntry& e = entry(id_attr->value);
            if (e.first < 0)
              e.first = slot;
            else
              e.more.push_back(slot);
          }
        }
        if (filter_attr)
          if (const std::string_view id = filter_ref_view(filter_attr->value); !id.empty()) ++entry(id).references;
      }
      if (defs != 0 && c.nid == defs && defs_pos < 0) defs_pos = pos;
      if (defs == 0 && root_nid != 0 && c.nid == root_nid && defs_pos < 0) defs_pos = defs_tail = pos + 1;
      stack.push_back({&c, 0, slot});
    }
    existing = slots.size();
    if (order) {
      // As sort_in_document_order: by place, those not met last, ties (a
      // nid given twice) in their order.
      std::vector<std::pair<int64_t, uint64_t>> keyed;
      keyed.reserve(order->size());
      for (uint64_t nid : *order) keyed.emplace_back(places.find(nid)->second, nid);
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first < 0 || b.first < 0) return a.first >= 0 && b.first < 0;
        return a.first < b.first;
      });
      for (size_t i = 0; i < keyed.size(); ++i) (*order)[i] = keyed[i].second;
    }
  }

  IdEntry& entry(std::string_view id) { return ids.at(ids.find_or_add(id)); }

  bool before(const Slot& a, const Slot& b) const {
    return a.pos != b.pos ? a.pos < b.pos : a.minor < b.minor;
  }

  void kill_inside(const Slot& s) {
    // Filters of the document inside it (their places lie in its interval).
    auto first = std::upper_bound(slots.begin(), slots.begin() + ptrdiff_t(existing), s.pos,
                                  [](int64_t p, const Slot& x) { return p < x.pos; });
    for (auto it = first; it != slots.begin() + ptrdiff_t(existing) && it->pos <= s.end; ++it) it->alive = false;
    // New filters are children of defs: they go when defs lies inside it.
    if (defs_pos >= 0 && s.pos < defs_pos && defs_pos <= s.end)
      for (size_t i = existing; i < slots.size(); ++i) slots[i].alive = false;
  }
};

FilterPlan::FilterPlan(const Scene& scene, bool count_references)
    : impl_(std::make_unique<Impl>(scene, count_references, nullptr)) {}

FilterPlan::FilterPlan(const Scene& scene, bool count_references, std::vector<uint64_t>& order)
    : impl_(std::make_unique<Impl>(scene, count_references, &order)) {}

FilterPlan::~FilterPlan() = default;

int32_t FilterPlan::find(std::string_view id) { return id.empty() ? -1 : find_by_key(impl_->ids.find(id)); }

int32_t FilterPlan::key_of(std::string_view id) const { return id.empty() ? -1 : impl_->ids.find(id); }

int32_t FilterPlan::find_by_key(int32_t key) {
  if (key < 0) return -1;
  Impl::IdEntry& e = impl_->ids.at(key);
  const auto alive = [&](int32_t h) { return impl_->slots[size_t(h)].alive; };
  // The first still alive; the dead ones before it are dropped.
  while (e.first >= 0 && !alive(e.first)) {
    if (e.more.empty()) {
      e.first = -1;
    } else {
      e.first = e.more.front();
      e.more.erase(e.more.begin());
    }
  }
  return e.first;
}

const Node* FilterPlan::element(int32_t handle) const {
  if (handle < 0) return nullptr;
  const Impl::Slot& s = impl_->slots[size_t(handle)];
  return size_t(handle) < impl_->existing ? impl_->scene.find(s.nid) : &impl_->fresh[size_t(s.minor - 1)];
}

uint64_t FilterPlan::nid(int32_t handle) const {
  return handle < 0 || size_t(handle) >= impl_->existing ? 0 : impl_->slots[size_t(handle)].nid;
}

int32_t FilterPlan::handle_of(uint64_t nid) const {
  auto it = impl_->by_nid.find(nid);
  return it == impl_->by_nid.end() ? -1 : it->second;
}

int64_t FilterPlan::references(std::string_view id) const {
  const int32_t key = impl_->ids.find(id);
  return key < 0 ? 0 : impl_->ids.at(key).references;
}

void FilterPlan::add_references(std::string_view id, int64_t delta) { impl_->entry(id).references += delta; }

int64_t FilterPlan::references_by_key(int32_t key) const { return key < 0 ? 0 : impl_->ids.at(key).references; }

void FilterPlan::add_references_by_key(int32_t key, int64_t delta) {
  if (key >= 0) impl_->ids.at(key).references += delta;
}

bool FilterPlan::alive(int32_t handle) const { return handle >= 0 && impl_->slots[size_t(handle)].alive; }

void FilterPlan::remove(int32_t handle) {
  if (handle < 0) return;
  Impl::Slot& s = impl_->slots[size_t(handle)];
  if (!s.alive) return;
  s.alive = false;
  if (size_t(handle) < impl_->existing) {
    impl_->removals.push_back(handle);
    // Everything inside goes with it: its nodes answer removed_with_filter
    // without a walk up from each node asked about.
    if (const Node* f = impl_->scene.find(s.nid)) {
      walk_preorder(*f, [&](const Node& n) {
        impl_->removed_nids[n.nid] = true;
        return Walk::Continue;
      });
    } else {
      impl_->removed_nids[s.nid] = true;
    }
    impl_->kill_inside(s);
  }
}

int32_t FilterPlan::add(Node filter, bool listed) {
  Impl& m = *impl_;
  Impl::Slot s;
  s.pos = s.end = m.defs_tail;
  s.minor = ++m.added;
  const std::string id = listed ? filter.attr("id") : std::string();
  m.fresh.push_back(std::move(filter));
  const int32_t handle = int32_t(m.slots.size());
  m.slots.push_back(s);
  if (!id.empty()) {
    Impl::IdEntry& e = m.entry(id);
    const auto earlier = [&](int32_t h, int32_t x) { return m.before(m.slots[size_t(h)], m.slots[size_t(x)]); };
    if (e.first < 0) {
      e.first = handle;
    } else if (earlier(handle, e.first)) {
      e.more.insert(e.more.begin(), e.first);
      e.first = handle;
    } else {
      e.more.insert(std::upper_bound(e.more.begin(), e.more.end(), handle, earlier), handle);
    }
  }
  return handle;
}

void FilterPlan::reserve(size_t more_filters, bool listed) {
  Impl& m = *impl_;
  if (listed) m.ids.reserve(more_filters);
  m.slots.reserve(m.slots.size() + more_filters);
  m.fresh.reserve(m.fresh.size() + more_filters);
}

bool FilterPlan::removed_with_filter(uint64_t nid) const {
  return !impl_->removed_nids.empty() && impl_->removed_nids.count(nid) != 0;
}

void FilterPlan::apply(Transaction& tx) {
  Impl& m = *impl_;
  if (!m.removals.empty()) {
    // Filters that are all children of one element (defs, as a rule) go in
    // one recorded pass; any others one by one in a batch.
    std::vector<uint64_t> gone;
    gone.reserve(m.removals.size());
    uint64_t parent = 0;
    for (int32_t h : m.removals) {
      uint64_t p = 0;
      size_t index = 0;
      const uint64_t nid = m.slots[size_t(h)].nid;
      if (!m.scene.find_parent_and_index(nid, p, index) || (parent != 0 && p != parent)) {
        gone.clear();
        break;
      }
      parent = p;
      gone.push_back(nid);
    }
    if (gone.size() < 2 || !tx.remove_children(parent, gone)) {
      NodeBatch batch(tx);
      for (int32_t h : m.removals) batch.remove_node(m.slots[size_t(h)].nid);
    }
  }
  std::vector<std::pair<size_t, Node>> fresh;
  std::vector<int32_t> handles;
  fresh.reserve(m.slots.size() - m.existing);
  handles.reserve(m.slots.size() - m.existing);
  for (size_t i = m.existing; i < m.slots.size(); ++i) {
    if (!m.slots[i].alive) continue;
    fresh.emplace_back(0, std::move(m.fresh[size_t(m.slots[i].minor - 1)]));
    handles.push_back(int32_t(i));
  }
  if (fresh.empty() || m.defs_tail < 0) return;
  Scene* scene = tx.scene();
  if (!scene) return;
  const uint64_t defs_nid = ensure_defs(*scene, tx);
  const Node* defs = scene->find(defs_nid);
  if (!defs) return;
  const size_t count = defs->children.size();
  for (size_t k = 0; k < fresh.size(); ++k) fresh[k].first = count + k;
  std::vector<uint64_t> nids;
  if (fresh.size() == 1) {
    const uint64_t n = tx.insert_node(defs_nid, count, std::move(fresh[0].second));
    if (n) nids.push_back(n);
  } else {
    nids = tx.insert_nodes(defs_nid, std::move(fresh));
  }
  for (size_t k = 0; k < nids.size() && k < handles.size(); ++k) m.slots[size_t(handles[k])].inserted = nids[k];
}

uint64_t FilterPlan::inserted_nid(int32_t handle) const {
  return handle < 0 ? 0 : impl_->slots[size_t(handle)].inserted;
}

// ---- blur -------------------------------------------------------------------------

BlurResult set_blur(Scene& scene, uint64_t nid, const std::string& filter_id, double std_dev) {
  BlurResult r;
  const Node* el = scene.find(nid);
  if (!el || !el->is_element()) {
    r.error = "element gone / not an element";
    return r;
  }
  const uint64_t used = find_filter_by_id(scene, filter_ref_id(el->attr("filter")));
  if (used) {
    const uint64_t primitive = find_child_by_name(*scene.find(used), "feGaussianBlur");
    if (std_dev <= 0) {
      r.removed = true;
      Transaction tx = scene.begin("Blur");
      tx.set_attr(nid, "filter", std::nullopt);
      tx.remove_node(used);
      scene.commit(tx);
      r.ok = true;
      return r;
    }
    if (primitive) {
      Transaction tx = scene.begin("Blur");
      tx.set_attr(primitive, "stdDeviation", fmt_filter_num(std_dev));
      for (const auto& [name, value] : filter_region_attrs()) {
        if (std_dev > 3)
          tx.set_attr(used, name, value);
        else
          tx.set_attr(used, name, std::nullopt);
      }
      scene.commit(tx);
      r.ok = true;
      r.filter_nid = used;
      r.primitive_nid = primitive;
      return r;
    }
  } else if (std_dev <= 0) {
    r.ok = true;
    r.removed = true;
    return r;
  }
  Transaction tx = scene.begin("Blur");
  const uint64_t defs = ensure_defs(scene, tx);
  if (const uint64_t same = find_filter_by_id(scene, filter_id)) tx.remove_node(same);
  Attrs attrs{{"id", filter_id}};
  if (std_dev > 3)
    for (auto& a : filter_region_attrs()) attrs.push_back(std::move(a));
  Node f = make_element("filter", attrs);
  f.children.push_back(
      make_empty_element("feGaussianBlur", {{"in", "SourceGraphic"}, {"stdDeviation", fmt_filter_num(std_dev)}}));
  const Node* d = scene.find(defs);
  r.filter_nid = d ? tx.insert_node(defs, d->children.size(), std::move(f)) : 0;
  if (const Node* inserted = scene.find(r.filter_nid)) r.primitive_nid = find_child_by_name(*inserted, "feGaussianBlur");
  tx.set_attr(nid, "filter", url_of(filter_id));
  scene.commit(tx);
  r.ok = true;
  return r;
}

// ---- drop shadow and image effects ------------------------------------------------------

namespace {

// Applies one new filter per target (replacing any filter with its id) and
// points each target at it. The filters differ only in their ids: the
// markup is built once and copied with each id put in.
FilterEditResult apply_filters(Scene& scene, Transaction& tx, const std::vector<uint64_t>& targets,
                           const std::vector<std::string>& ids, const std::function<Node(const std::string&)>& build) {
  FilterEditResult r;
  FilterPlan plan(scene, false);
  std::vector<int32_t> made;
  made.reserve(targets.size());
  const Node model = build(ids.front());
  // With every id different (each element's own, as a rule) no new filter's
  // id is asked for again: the plan need not list them.
  std::vector<std::string_view> sorted(ids.begin(), ids.begin() + ptrdiff_t(targets.size()));
  std::sort(sorted.begin(), sorted.end());
  const bool distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  plan.reserve(targets.size(), !distinct);
  for (size_t i = 0; i < targets.size(); ++i) {
    plan.remove(plan.find(ids[i]));
    Node filter = model;
    filter.find_attr("id")->value = ids[i];
    made.push_back(plan.add(std::move(filter), !distinct));
  }
  plan.apply(tx);
  {
    AttrBatch batch(tx);
    for (size_t i = 0; i < targets.size(); ++i) batch.set_attr(targets[i], "filter", url_of(ids[i]));
  }
  for (int32_t h : made)
    if (const uint64_t n = plan.inserted_nid(h)) r.filter_nids.push_back(n);
  scene.commit(tx);
  r.ok = true;
  return r;
}

}  // namespace

FilterEditResult set_drop_shadow(Scene& scene, const std::vector<uint64_t>& nids, const DropShadowParams& params,
                             const std::vector<std::string>& filter_ids) {
  FilterEditResult r;
  const std::vector<uint64_t> targets = targets_of(scene, nids);
  if (targets.empty()) {
    r.error = "empty selection";
    return r;
  }
  if (!params.remove && filter_ids.size() < targets.size()) {
    r.error = "not enough filter ids";
    return r;
  }
  Transaction tx = scene.begin("Drop Shadow");
  if (!params.remove)
    return apply_filters(scene, tx, targets, filter_ids,
                         [&](const std::string& id) { return drop_shadow_filter(id, params); });
  FilterPlan plan(scene, false);
  std::unordered_set<uint64_t> cleared;
  std::vector<uint64_t> clear;
  for (uint64_t t : targets) {
    if (cleared.count(t) || plan.removed_with_filter(t)) continue;
    const Node* el = scene.find(t);
    const std::string& value = el->attr("filter");
    if (value.empty()) continue;
    plan.remove(plan.find(filter_ref_id(value)));
    clear.push_back(t);
    cleared.insert(t);
  }
  plan.apply(tx);
  {
    AttrBatch batch(tx);
    for (uint64_t t : clear) batch.set_attr(t, "filter", std::nullopt);
  }
  commit_or_rollback(scene, tx);
  r.ok = true;
  return r;
}

FilterEditResult set_image_effects(Scene& scene, const std::vector<uint64_t>& nids, const ImageEffectsParams& params,
                               const std::vector<std::string>& filter_ids) {
  FilterEditResult r;
  const std::vector<uint64_t> targets = targets_of(scene, nids);
  if (targets.empty()) {
    r.error = "empty selection";
    return r;
  }
  if (filter_ids.size() < targets.size()) {
    r.error = "not enough filter ids";
    return r;
  }
  const ImageEffectsParams p = normalized_image_effects(params);
  Transaction tx = scene.begin("Image Effects");
  if (!p.remove && !neutral(p))
    return apply_filters(scene, tx, targets, filter_ids,
                         [&](const std::string& id) { return image_effects_filter(id, p); });
  FilterPlan plan(scene, false);
  std::unordered_set<uint64_t> cleared;
  std::vector<uint64_t> clear;
  for (size_t i = 0; i < targets.size(); ++i) {
    plan.remove(plan.find(filter_ids[i]));
    const uint64_t t = targets[i];
    if (cleared.count(t) || plan.removed_with_filter(t)) continue;
    if (filter_ref_id(scene.find(t)->attr("filter")) != filter_ids[i]) continue;
    clear.push_back(t);
    cleared.insert(t);
  }
  plan.apply(tx);
  {
    AttrBatch batch(tx);
    for (uint64_t t : clear) batch.set_attr(t, "filter", std::nullopt);
  }
  commit_or_rollback(scene, tx);
  r.ok = true;
  return r;
}

}  // namespace svgscene
