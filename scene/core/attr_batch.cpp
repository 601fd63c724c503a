#include "scene/core/attr_batch.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>
#include <vector>

#include "scene/core/change_kinds.h"
#include "scene/core/scene.h"

namespace svgscene {

namespace detail {
bool g_attr_batching = true;
}  // namespace detail

namespace {

// Drops the entries of every attribute the record sets back to its state
// before the record's first edit of it; answers whether the record is empty.
bool drop_cancelled(SetAttrsChange& rec) {
  std::vector<SetAttrsChange::Entry>& e = rec.entries;
  if (e.size() > 1) {
    std::vector<uint32_t> order(e.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return e[a].nid != e[b].nid ? e[a].nid < e[b].nid : e[a].key < e[b].key;
    });
    std::vector<char> drop;
    for (size_t i = 0; i < order.size();) {
      size_t j = i + 1;
      while (j < order.size() && e[order[j]].nid == e[order[i]].nid && e[order[j]].key == e[order[i]].key) ++j;
      if (j - i > 1 && detail::same_attr_state(e[order[i]].before, e[order[j - 1]].after)) {
        if (drop.empty()) drop.assign(e.size(), 0);
        for (size_t k = i; k < j; ++k) drop[order[k]] = 1;
      }
      i = j;
    }
    if (!drop.empty()) {
      size_t out = 0;
      for (size_t i = 0; i < e.size(); ++i)
        if (!drop[i]) {
          if (out != i) e[out] = std::move(e[i]);
          ++out;
        }
      e.resize(out);
    }
  }
  return e.empty();
}

}  // namespace

AttrBatch::AttrBatch(Transaction& tx) : tx_(tx) {}

AttrBatch::~AttrBatch() {
  try {
    finish();
  } catch (...) {
    // Sorting and erasing allocate nothing that can fail here but the index
    // list; a record left uncompacted is still exact.
  }
}

void AttrBatch::finish() {
  SetAttrsChange* rec = record_;
  record_ = nullptr;
  if (!rec || !tx_.open_) return;
  auto& list = tx_.pending_.changes();
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].get() != rec) continue;
    if (drop_cancelled(*rec)) list.erase(list.begin() + ptrdiff_t(i));
    return;
  }
}

void AttrBatch::set_attr(uint64_t nid, std::string_view name_in, std::optional<std::string> value) {
  if (!detail::g_attr_batching) {
    tx_.set_attr(nid, name_in, std::move(value));
    return;
  }
  if (!tx_.open_ || !tx_.scene_) return;
  const std::string name(name_in);  // the caller's text may live in the attribute list we edit
  Scene& s = *tx_.scene_;
  Node* node = detail::TreeOps::find(s, nid);
  if (!node) return;
  std::string key(local_name(name));
  detail::TreeOps::note_attr_key(s, key);

  if (value && name.starts_with("se:")) {
    if (Node* svg = s.svg_root()) {
      const bool declared = std::any_of(svg->attrs.begin(), svg->attrs.end(),
                                        [](const Attr& a) { return a.name == "xmlns:se"; });
      if (!declared) {
        set_attr(svg->nid, "xmlns:se", std::string(kSeNamespaceUri));
        node = detail::TreeOps::find(s, nid);
        if (!node) return;
      }
    }
  }

  std::optional<Attr> before, after;
  int32_t position = 0;
  detail::attr_edit_states(*node, name, key, std::move(value), before, after, position);
  if (detail::same_attr_state(before, after)) return;

  // The open record must be the transaction's last change: anything recorded
  // after it took effect later, so this edit starts a new record.
  auto& list = tx_.pending_.changes();
  if (!record_ || list.empty() || list.back().get() != record_) {
    finish();
    auto rec = std::make_unique<SetAttrsChange>();
    SetAttrsChange* raw = rec.get();
    list.push_back(std::move(rec));
    record_ = raw;
    // A plain change recorded before this record must not be extended or
    // cancelled in place by a plain edit after it.
    tx_.forget_attr_merges();
  }
  // Recorded before it is applied: a rollback of a record whose last edit
  // failed half way puts back a state the node already has.
  record_->entries.push_back({nid, std::move(key), std::move(before), std::move(after), position});
  const SetAttrsChange::Entry& e = record_->entries.back();
  detail::put_attr_state(*node, e.key, e.after, e.position);
}

}  // namespace svgscene
