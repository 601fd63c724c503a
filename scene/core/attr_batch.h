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
// Mixing with other recording calls of the transaction stays correct: a
// record ends where anything else is recorded after it, and the batch's next
// edit opens a new one, so records and other changes keep the order in which
// they took effect. When the batch ends (finish, or its destructor, also
// while an exception unwinds, so that a rollback reverts what it did), every
// attribute the batch set back to the state it had before its first edit in
// the record leaves the record, and a record left empty leaves the
// transaction. Finish before asking the transaction whether it recorded
// anything, and before moving it.
//
// A process-wide switch (for tests and benchmarks) sends every edit through
// Transaction::set_attr instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace svgscene {

class SetAttrsChange;
class Transaction;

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

  Transaction& transaction() const { return tx_; }

 private:
  Transaction& tx_;
  SetAttrsChange* record_ = nullptr;  // the open record, last among the transaction's changes
};

namespace detail {
// False: AttrBatch hands every edit to Transaction::set_attr. True by default.
extern bool g_attr_batching;
}  // namespace detail

}  // namespace svgscene
