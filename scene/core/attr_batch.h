// Many attribute edits within one transaction, recorded as one change.
//
// Transaction::set_attr records each edit as a change of its own, with an
// entry in the transaction's merge table, and undo, redo and every observer
// then walk thousands of records. An AttrBatch takes the same calls with the
// same meaning: every edit takes effect at once (later reads see it), an edit
// that leaves the attribute as it is records nothing, and an "se:" attribute
// first gets the "xmlns:se" declaration on the root. The edits are kept as
// one record (SetAttrsChange) that undo and redo run in one pass, visiting
// each node once per run of its edits.
//
// Within one record, edits of the same attribute merge exactly as
// Transaction::set_attr merges them: a later edit takes the first one's
// place in the attribute list, and an edit back to the state before the
// first one cancels it (the attribute returns as it was, byte for byte).
//
// Mixing with other recording calls of the transaction stays correct: a
// record ends where anything else is recorded after it, and the batch's next
// edit opens a new one, so records and other changes keep the order in which
// they took effect; a batch whose first edit comes right after another
// finished batch's record goes on in that record. When the batch ends (finish, or its destructor, also
// while an exception unwinds, so that a rollback reverts what it did), a
// record whose edits all cancelled leaves the transaction. Finish before
// asking the transaction whether it recorded anything, and before moving or
// committing it.
//
// A process-wide switch (for tests and benchmarks) sends every edit through
// Transaction::set_attr instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/core/nid_map.h"

namespace svgscene {

class SetAttrsChange;
class Transaction;
struct Node;

class AttrBatch {
 public:
  explicit AttrBatch(Transaction& tx);
  ~AttrBatch();
  AttrBatch(const AttrBatch&) = delete;
  AttrBatch& operator=(const AttrBatch&) = delete;

  // Transaction::set_attr.
  void set_attr(uint64_t nid, std::string_view name, std::optional<std::string> value);
  // Ends the open record (the batch may go on with a new one).
  void finish();
  // Room for about `edits` more edits in the record the next edit goes to:
  // a caller that knows roughly how many it makes spares the record its
  // regrowth, each step of which moves every entry. Room grows at least
  // twofold, so many small hints stay linear. Changes nothing else.
  void reserve(size_t edits) { reserve_ += edits; }

  Transaction& transaction() const { return tx_; }

 private:
  // Makes the record the transaction's last change, going on with the last
  // change when it is a record no batch is filling.
  void open_record();
  uint32_t name_number(const std::string& key);
  // Room in the open record for its next entry (and the announced ones).
  void make_room();
  // Records and makes the edit of the node's attribute at index (of local
  // name key, not yet changed by the record) to value.
  void replace_value(Node& node, uint64_t nid, size_t index, std::string&& key, std::string&& value,
                     detail::NidMap<uint32_t>& of_name);
  // The node of nid, for an edit (TreeOps::find).
  Node* reach(uint64_t nid);

  Transaction& tx_;
  SetAttrsChange* record_ = nullptr;  // the open record, last among the transaction's changes
  size_t live_ = 0;                   // entries of the record not cancelled
  // Attribute names of the batch, numbered; per name number, nid -> entry.
  // A few slots, each the number (plus one) of the last name asked for that
  // fell in it, answer most askings without the map: a move edits a dozen
  // names, one element's in turn.
  static constexpr size_t kNameSlots = 64;
  std::unordered_map<std::string, uint32_t> names_;
  std::vector<const std::string*> name_list_;  // keys of names_, by number
  std::array<uint32_t, kNameSlots> name_slots_{};
  // The node of the last edit and the tree's structure revision when it was
  // found (a node keeps its place while the structure stays): an element's
  // edits come in turn, and each is spared the lookup of the one before.
  uint64_t found_nid_ = 0;
  Node* found_node_ = nullptr;
  uint64_t found_structure_ = 0;
  size_t reserve_ = 0;  // edits announced and not yet made room for
  std::vector<detail::NidMap<uint32_t>> entries_;
  // nid -> the last entry that added or took away an attribute of the node
  // (or stopped doing so), kept while an earlier entry of the node can still
  // take a later edit. A later edit that adds or takes away the attribute of
  // an earlier entry merges into it only when no entry after it did so: the
  // insert positions of those entries hold for the list as the earlier entry
  // left it, and redo and undo run them on that list.
  detail::NidMap<uint32_t> reshaped_;
};

namespace detail {
// False: AttrBatch hands every edit to Transaction::set_attr. True by default.
extern bool g_attr_batching;
}  // namespace detail

}  // namespace svgscene
