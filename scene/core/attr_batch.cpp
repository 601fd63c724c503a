#include "scene/core/attr_batch.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "scene/core/change_kinds.h"
#include "scene/core/scene.h"

namespace svgscene {

namespace detail {
bool g_attr_batching = true;
}  // namespace detail

AttrBatch::AttrBatch(Transaction& tx) : tx_(tx) {}

AttrBatch::~AttrBatch() { finish(); }

void AttrBatch::finish() {
  SetAttrsChange* rec = record_;
  const size_t live = live_;
  record_ = nullptr;
  live_ = 0;
  entries_.clear();
  reshaped_.clear();
  names_.clear();
  name_list_.clear();
  name_slots_.fill(0);
  if (!rec || !tx_.open_) return;
  auto& list = tx_.pending_.changes();
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].get() != rec) continue;
    rec->recorder = nullptr;
    if (live == 0) list.erase(list.begin() + ptrdiff_t(i));
    return;
  }
}

void AttrBatch::open_record() {
  auto& list = tx_.pending_.changes();
  if (record_ && !list.empty() && list.back().get() == record_) return;
  finish();
  // The transaction's last change is a record no other batch is filling:
  // nothing happened since its edits, so this batch goes on with it (and its
  // edits still merge with the earlier ones).
  if (!list.empty() && list.back()->kind() == kSetAttrsChange) {
    auto* last = static_cast<SetAttrsChange*>(list.back().get());
    if (!last->recorder) {
      record_ = last;
      for (size_t i = 0; i < last->entries.size(); ++i) {
        const SetAttrsChange::Entry& e = last->entries[i];
        if (e.cancelled) continue;
        const uint32_t name = name_number(e.key);
        entries_[name][e.nid] = uint32_t(i);
        if (e.before.has_value() != e.after.has_value()) reshaped_[e.nid] = uint32_t(i);
        ++live_;
      }
      last->recorder = this;
      return;
    }
  }
  auto rec = std::make_unique<SetAttrsChange>();
  rec->recorder = this;
  record_ = rec.get();
  list.push_back(std::move(rec));
  // A plain change recorded before this record must not be extended or
  // cancelled in place by a plain edit after it.
  tx_.forget_attr_merges();
}

namespace {

// Local names are short: compared here, without a call.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

uint32_t AttrBatch::name_number(const std::string& key) {
  // The slot of a name: its length and its first and last letters.
  const size_t n = key.size();
  uint32_t& slot = name_slots_[n == 0 ? 0 : (n * 7 + uint8_t(key[0]) * 3 + uint8_t(key[n - 1])) % kNameSlots];
  if (slot != 0 && same_name(*name_list_[slot - 1], key)) return slot - 1;
  auto it = names_.find(key);
  if (it == names_.end()) {
    // Room first: once the name is in the map, nothing below can fail.
    const size_t count = name_list_.size();
    if (count == name_list_.capacity()) name_list_.reserve(2 * count + 4);
    if (entries_.size() == entries_.capacity()) entries_.reserve(2 * count + 4);
    it = names_.emplace(key, uint32_t(count)).first;
    entries_.emplace_back();
    name_list_.push_back(&it->first);  // keys of an unordered_map stay where they are
  }
  slot = it->second + 1;
  return it->second;
}

Node* AttrBatch::reach(uint64_t nid) {
  Scene& s = *tx_.scene_;
  Node* node = nid == found_nid_ ? detail::TreeOps::find_again(s, found_node_, found_structure_) : nullptr;
  if (!node) node = detail::TreeOps::find(s, nid);
  found_nid_ = nid;
  found_node_ = node;
  found_structure_ = std::as_const(s).structure_revision();
  return node;
}

void AttrBatch::make_room() {
  std::vector<SetAttrsChange::Entry>& list = record_->entries;
  const size_t want = list.size() + std::max<size_t>(reserve_, 1);
  if (list.capacity() < want) list.reserve(std::max(want, 2 * list.capacity()));
  reserve_ = 0;
}

void AttrBatch::replace_value(Node& node, uint64_t nid, size_t index, std::string&& key, std::string&& value,
                              detail::NidMap<uint32_t>& of_name) {
  Attr& now = node.attrs[index];
  if (now.hasValue && now.value == value) return;
  make_room();
  std::vector<SetAttrsChange::Entry>& list = record_->entries;
  SetAttrsChange::Entry& e = list.emplace_back(nid, std::move(key), std::nullopt, std::nullopt, int32_t(index), false);
  // The entry holds the attribute as it stands and the new one. The copies
  // are made first (one that fails leaves the record and the node as they
  // were); the old value and source text then move into the entry and the
  // new value into the node, and nothing after the copies can fail half way.
  Attr* before = nullptr;
  Attr* after = nullptr;
  try {
    before = &e.before.emplace();
    before->ws = now.ws;
    before->name = now.name;
    after = &e.after.emplace();
    after->ws = now.ws;
    after->name = now.name;
    after->value = value;
  } catch (...) {
    list.pop_back();
    throw;
  }
  before->hasValue = now.hasValue;
  before->quote = now.quote;
  before->dirty = now.dirty;
  before->value = std::move(now.value);
  before->raw = std::move(now.raw);
  // Rebuilt from its parts when written: no source text, and a bare
  // attribute that receives a value is written with it.
  after->hasValue = true;
  after->quote = now.quote;
  after->dirty = true;
  now.value = std::move(value);
  now.raw.clear();
  now.hasValue = true;
  now.dirty = true;
  ++live_;
  of_name[nid] = uint32_t(list.size() - 1);
}

void AttrBatch::set_attr(uint64_t nid, std::string_view name_in, std::optional<std::string> value) {
  if (!detail::g_attr_batching) {
    tx_.set_attr(nid, name_in, std::move(value));
    return;
  }
  if (!tx_.open_ || !tx_.scene_) return;
  // The caller's text may live in an attribute list: it is read before this
  // edit changes any, and kept apart when the root's declaration comes first.
  std::string_view name = name_in;
  std::string held_name;
  Scene& s = *tx_.scene_;
  Node* node = reach(nid);
  if (!node) return;
  std::string key(local_name(name));
  detail::TreeOps::note_attr_key(s, key);

  // Asked of every edit: three letters compared here, without a call.
  if (value && name.size() >= 3 && name[0] == 's' && name[1] == 'e' && name[2] == ':') {
    if (const Node* svg = std::as_const(s).svg_root()) {
      const bool declared = std::any_of(svg->attrs.begin(), svg->attrs.end(),
                                        [](const Attr& a) { return a.name == "xmlns:se"; });
      if (!declared) {
        held_name = name;
        name = held_name;
        set_attr(svg->nid, "xmlns:se", std::string(kSeNamespaceUri));
        node = reach(nid);
        if (!node) return;
      }
    }
  }

  const size_t index = detail::attr_index_of(*node, key);
  const bool had = index < node->attrs.size();
  detail::TreeOps::note_attrs_written(s, *node, key);

  // The open record must be the transaction's last change: anything recorded
  // after it took effect later, so this edit starts a new record.
  open_record();
  const uint32_t name_no = name_number(key);
  detail::NidMap<uint32_t>& of_name = entries_[name_no];
  auto found = of_name.find(nid);
  // The common edit, a new value for an attribute the node has and the
  // record has not changed yet, is built where it is kept.
  if (value && had && found == of_name.end()) {
    replace_value(*node, nid, index, std::move(key), std::move(*value), of_name);
    return;
  }

  // The state before is copied only when it is recorded: an edit that
  // leaves the attribute as it is, or merges into an earlier entry, reads it
  // where it is (nothing edits the node until then).
  std::optional<Attr> before, after;
  int32_t position = 0;
  detail::attr_edit_states(*node, name, key, std::move(value), before, after, position, false);
  // Whether an entry of the node may take a later edit (then this one's
  // reshaping is noted).
  bool node_has_entries = found != of_name.end();
  // The earlier edit removed its attribute, and another of the same local
  // name is left: this edit changes that one, an entry of its own.
  if (found != of_name.end() && !record_->entries[found->second].after && had) found = of_name.end();
  if (found != of_name.end()) {
    // A later edit of an attribute this record already changed.
    const uint32_t at = found->second;
    SetAttrsChange::Entry& earlier = record_->entries[at];
    const bool reshapes = earlier.after.has_value() != after.has_value();
    auto last = reshapes ? reshaped_.find(nid) : reshaped_.end();
    if (last == reshaped_.end() || last->second <= at) {
      if (reshapes) {
        reshaped_[nid] = at;
        // Taken away now: undo puts it back where it is (an earlier entry
        // may have moved it since this one was recorded).
        if (earlier.after) earlier.position = position;
      }
      if (detail::same_attr_state(earlier.before, after)) {
        detail::put_attr_state(*node, key, earlier.after, earlier.before, earlier.position);
        earlier.cancelled = true;
        --live_;
        of_name.erase(found);
      } else {
        detail::put_attr_state(*node, key, earlier.after, after, earlier.position);
        earlier.after = std::move(after);
      }
      return;
    }
    // A later entry added or took away an attribute of the node: this edit
    // is an entry of its own, the attribute going where the merge would
    // have put it (and back as it was when the edit restores it).
    if (detail::same_attr_state(earlier.before, after)) after = earlier.before;
    if (!had) position = detail::attr_insert_index(*node, earlier.position);
  }
  if (had) {
    const Attr& now = node->attrs[size_t(position)];
    if (after && now.hasValue == after->hasValue && now.value == after->value) return;
    // A value replaced moves the attribute itself into the record (below).
    if (!after) before = now;
  } else if (!after) {
    return;
  }
  if (had != after.has_value()) {
    for (size_t n = 0; !node_has_entries && n < entries_.size(); ++n)
      node_has_entries = n != name_no && entries_[n].find(nid) != entries_[n].end();
    if (node_has_entries) reshaped_[nid] = uint32_t(record_->entries.size());
  }
  make_room();
  std::vector<SetAttrsChange::Entry>& list = record_->entries;
  if (had && after) {
    // The record takes a copy of the new attribute, then the attribute as it
    // stands, and the new one takes its place. The copy is made first, where
    // the entry has its room (a copy that fails leaves the record as it
    // was), so nothing after it can fail half way.
    Attr& now = node->attrs[size_t(position)];
    SetAttrsChange::Entry& e = list.emplace_back(nid, std::move(key), std::nullopt, after, position, false);
    e.before.emplace(std::move(now));
    now = std::move(*after);
    ++live_;
    of_name[nid] = uint32_t(list.size() - 1);
    return;
  }
  // Recorded before it is applied: a rollback of a record whose last edit
  // failed half way puts back a state the node already has.
  SetAttrsChange::Entry& e = list.emplace_back(nid, std::move(key), std::move(before), std::move(after), position, false);
  ++live_;
  of_name[nid] = uint32_t(list.size() - 1);
  detail::put_attr_state(*node, e.key, e.before, e.after, e.position);
}

}  // namespace svgscene
