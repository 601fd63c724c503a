// The model's external node ids: the decimal texts of "data-vxm-nid" that
// commands take and answer, beside the scene's own 64-bit nids.
//
// A text names the first element in document order that carries it. The
// book keeps an index from texts to elements so that resolving k texts costs
// k lookups; the index learns from the scene's change notifications (nodes
// that enter the tree, attribute edits) and is proven against the live tree
// on every use. Whatever it cannot answer for certain (a text it does not
// hold, a text several elements carry) is resolved by one walk of the
// document for all such texts of a call, which also rebuilds the index.
// A long list asked again outside any transaction (the steps of a live
// preview, the selection at every sync step) gets the last answer while
// nothing that could change it has happened since: no notice but edits of
// attributes other than the texts, no numbering, no structural edit.
//
// Numbers handed out count up from the largest value found in the document,
// and never go back down during the book's life: a number given to an
// element is not given again after that element is deleted, so an undo that
// brings the element back cannot make two elements share it. Values beyond
// kMaxDataNid (or not numbers at all) are ignored when finding the largest.
//
// Numbering writes the attribute directly (no history entry, no notice).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace svgscene {
class ChangeSet;
class IdAllocator;
class Node;
class Scene;
}  // namespace svgscene

// Values above this are not counted as the largest, so counting on from it
// cannot overflow.
inline constexpr int64_t kMaxDataNid = int64_t(1) << 53;

// The leading decimal integer (optionally signed) of a "data-vxm-nid" text;
// false for text that does not start with one, or one beyond kMaxDataNid.
bool vxm_data_nid_value(std::string_view text, int64_t& out);

// The largest of start and the values of every "data-vxm-nid" of the subtree.
int64_t vxm_max_data_nid(const svgscene::Node& node, int64_t start);
// Appends "data-vxm-nid" with the text when the node has none (direct).
void vxm_ensure_data_nid_attr(svgscene::Node& node, const std::string& text);
// Renumbers, in document order, every element whose text repeats an earlier
// one to the next number above `largest`; answers the new largest (direct).
int64_t vxm_dedupe_nids(svgscene::Node& node, int64_t largest);

// Texts to nids. Plain decimal numbers ("1", "2", ... without sign or
// leading zero), which is what numbering hands out, sit in a table indexed
// by their value while the table stays within a few times the count held;
// every other text, and numbers beyond that, in a hash map. No text maps to
// nid 0, which stands for none.
class NidTextIndex {
 public:
  // The nid held for the text; 0 when none.
  uint64_t find(std::string_view text) const;
  // Makes the text name the nid (which is not 0).
  void assign(std::string_view text, uint64_t nid);
  void clear();

 private:
  // The text's value when it is a plain decimal number of up to nine digits.
  static bool plain_number(std::string_view text, size_t& value);

  std::vector<uint64_t> dense_;  // by value; 0 where no text is held
  size_t dense_held_ = 0;
  std::unordered_map<std::string, uint64_t> other_;
};

class NidBook {
 public:
  explicit NidBook(svgscene::Scene& scene);
  ~NidBook();

  // Texts to internal nids in the given order; empty texts and texts that
  // name no element are dropped, repeated ones kept.
  std::vector<uint64_t> resolve(const std::vector<std::string>& texts);
  // The same answer for a caller that only reads it: while the last long
  // list's answer holds, that answer itself, not a copy.
  std::shared_ptr<const std::vector<uint64_t>> resolve_shared(const std::vector<std::string>& texts);
  // The same, one entry per text in its place: 0 for a text that is empty
  // or names no element.
  std::vector<uint64_t> resolve_each(const std::vector<std::string>& texts);
  // One text; 0 when no element carries it.
  uint64_t resolve_one(std::string_view text);

  // The element's text, numbering it first when it has none; "" for a nid
  // that names no node.
  std::string text_for(uint64_t nid);
  // The texts of the nodes that exist, in order (missing nodes skipped).
  std::vector<std::string> texts_for(const std::vector<uint64_t>& nids);
  // Gives an element that is about to enter the tree (through a step whose
  // notice will tell the book) the next text, as text_for would once it is
  // in; the book learns where it stands from that notice.
  void number_entering(svgscene::Node& el);
  // The element's text as it stands ("" when it has none or is missing).
  std::string current_text(uint64_t nid) const;
  // The texts of the nids that name elements carrying one, in order (the
  // others dropped). A long list asked again outside any transaction (the
  // selection at every sync step) gets the last answer while no notice,
  // numbering or structural edit could have changed a text.
  std::vector<std::string> current_texts(const std::vector<uint64_t>& nids);
  // The same answer as a list that is never changed once handed out: while
  // the last answer holds, asking again gives the very same list, and
  // resolving that list while the last resolve's answer holds reads no text.
  std::shared_ptr<const std::vector<std::string>> current_texts_shared(const std::vector<uint64_t>& nids);

  // Makes repeated texts unique (renumbering later holders).
  void dedupe();
  // Dedupes, then numbers, in document order, every element without a text
  // that has a non-empty id or is a drawable element outside defs.
  void seed_unmarked();

  // Told of every change set the scene applies, reverts or commits, with
  // the notice's kind (svgscene::kNoticeCommit, kNoticeUndo, kNoticeRedo):
  // an undo's removals are what entered the tree, a commit's insertions.
  void note_change(const svgscene::ChangeSet& cs, int kind);

  // An element-id allocator kept for the scene's life: the ids of the
  // document are read once, and afterwards only those of what entered the
  // tree or was edited, so a command on a large drawing does not read every
  // id again; of those, only ids with the allocator's prefix, the only ones
  // its candidates can meet. Ids written outside the scene's notices must be
  // handed out by it (or the book told through a change set).
  svgscene::IdAllocator& ids();

 private:
  struct Todo {
    uint64_t nid;
    bool subtree;  // a node that entered the tree (with its subtree), else one edited node
    bool learn = false;  // for the text index
    bool note = false;   // for the id allocator
    // A node inside the subtree that stayed in the tree while the rest
    // entered around it (a node wrapped into a new group): it and its
    // subtree are passed over, since they hold what they held.
    uint64_t skip = 0;
  };

  std::vector<uint64_t> resolve_afresh(const std::vector<std::string>& texts);
  // Whether texts holds what last_texts_ holds (the same list, or one equal).
  bool same_as_last(const std::vector<std::string>& texts) const;
  void settle();
  // Queues a node for the index (while complete) and the allocator (while
  // there is one), merged with the last entry when it is the same node.
  void queue(uint64_t nid, bool subtree, bool learn, bool note, uint64_t skip = 0);
  // Learns and notes everything queued, in one walk per entry.
  void drain();
  // Drops what is queued for the index, or for the allocator.
  void drop_queued(bool learn);
  void rebuild();
  // Learns the element's text t (its "data-vxm-nid"; nothing when empty).
  void learn(const svgscene::Node& el, const std::string& t);
  int64_t next_number();
  // Gives the element the next number; answers its text afterwards.
  std::string number(svgscene::Node& el);
  // The element's text, numbering it first when it has none.
  std::string text_of(svgscene::Node& el);
  void seed_walk(svgscene::Node& top, bool inside_defs, uint64_t skip = 0);
  // The child indices from the document node down to the node, and whether
  // a defs element lies above it; false when no node has the nid.
  bool locate(uint64_t nid, std::vector<size_t>& path, bool& in_defs) const;

  svgscene::Scene& scene_;
  NidTextIndex index_;
  std::unordered_set<std::string> repeated_;  // texts known to be carried by several elements
  bool complete_ = false;  // the index was built by a walk and has learnt every change since
  bool exact_ = false;     // ... and nothing changed since that walk
  int64_t largest_ = 0;    // the largest number seen or handed out
  // What entered or changed since the index and the allocator last learnt:
  // one queue, so that a node both must read is walked once.
  std::vector<Todo> todo_;
  size_t learn_queued_ = 0;
  size_t note_queued_ = 0;
  std::vector<Todo> seed_todo_;
  std::unique_ptr<svgscene::IdAllocator> ids_;
  bool seeded_ = false;    // a full seeding walk ran; since then only seed_todo_ may lack texts
  // The last long list resolved outside a transaction and its answer; valid
  // until a notice other than attribute edits (texts excepted), a numbering,
  // a dedupe or a structural edit of the tree.
  static constexpr size_t kMinKeptResolve = 64;
  // Never changed once held, so a list at the same address is the same list.
  std::shared_ptr<const std::vector<std::string>> last_texts_;
  std::shared_ptr<const std::vector<uint64_t>> last_found_;
  uint64_t last_structure_ = 0;  // the scene's structure_revision then
  bool last_valid_ = false;
  // The same for current_texts, also dropped by a structural edit of the
  // tree (which moves no notice when made outside a transaction).
  std::vector<uint64_t> last_text_nids_;
  std::shared_ptr<const std::vector<std::string>> last_nid_texts_;
  uint64_t last_texts_structure_ = 0;
  bool last_texts_valid_ = false;
  // The texts of the nids that name elements carrying one, read afresh.
  std::vector<std::string> read_texts(const std::vector<uint64_t>& nids) const;
  // Whether current_texts keeps its answer for the nids, and whether the
  // kept one is theirs and still holds.
  bool keeps_texts(const std::vector<uint64_t>& nids) const;
  bool kept_texts_hold(const std::vector<uint64_t>& nids) const;
  void keep_texts(const std::vector<uint64_t>& nids, std::shared_ptr<const std::vector<std::string>> texts);
  // Both memos are dropped.
  void forget_last() { last_valid_ = last_texts_valid_ = false; }
};
