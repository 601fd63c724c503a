// The verified commit every content edit ends in.
//
// An edit hands over the prepared page, the operator window it replaces, the
// replacement operators, a label, its own check and any document changes
// (minted objects switched on, resources added to a page). The commit builds
// the candidate content, proves that it tokenises back to the same bytes,
// that every object outside the edit keeps its bytes and its graphics state
// (the text state included)
// and that the edit's own check holds; only then does it record one labelled
// history step, which it probes: the page must serialise to the candidate,
// undo must give the page's bytes and content-edited mark back exactly, and
// redo must land on the candidate again.
//
// A refusal leaves the document exactly as it was: page content and mark,
// name tables, minted rows, and the history (steps, cursor, saved mark and
// the redo steps the user had) included. Nothing is thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pdf/core/history.h"
#include "pdf/edit/page.h"
#include "pdf/edit/result.h"

namespace pdfw {

// An edit's own check of the candidate: its operators and its segmentation.
// True accepts; false with a refusal written into the record (a record left
// at kind none reads as verify-failed "family-specific check failed").
using Verifier =
    std::function<bool(const pdfc::ContentList&, const pdfc::Segmentation&, WbResult*)>;

// Replaces operators [first, end) of the prepared page by `replacement` and
// records the step with the label, after `changes` in their order. `page`
// must come from prepare_page or find_object for `row` with no change of the
// document since. `allowed` names one object of the prepared segmentation
// whose state may change (-1 for none). Refusals, in order of the checks:
// verify-failed "internal: bad op window", "candidate does not round-trip",
// "candidate introduced bad tokens", "untouched CObj '<key>' would change
// bytes"; gstate-mismatch "state drift at untouched '<key>'"; the verifier's
// refusal (or verify-failed "family-specific check failed"); verify-failed
// "could not record the step: <reason>", "applied model does not serialize
// to the candidate bytes", "undo probe: nothing to undo", "undo probe did not
// restore byte-identical content", "redo did not land on the candidate
// bytes". On success: ok, label, and `minted` when changes were recorded.
WbResult verify_and_commit(pdfm::Doc& doc, int32_t row, const Prepared& page, int32_t first,
                           int32_t end, std::vector<pdfc::Op> replacement, const std::string& label,
                           const Verifier& verifier, int32_t allowed,
                           const std::vector<pdfm::Change>& changes = {});

// One of the stored content streams of page row `row` does not decode
// whole (damaged, or Flate data that ends before its end): the parsed
// content holds only what decoded, and writing the page anew from it would
// lose the stored bytes a lenient reader draws.
bool stored_content_partial(pdfm::Doc& doc, int32_t row);

// The q and Q that hold a page's stored content apart from marks added
// beside it: "q\n", and the content's trailing bytes (what a reader of the
// stored streams and then the Q's stream gives the Q) followed by "\nQ\n".
// False when they do not parse as one operator each.
bool beside_hold(const pdfc::ContentList& content, std::vector<pdfc::Op>& open, std::vector<pdfc::Op>& close);

// The matrix in force after `ops` (with `wrapped`, after a q before them
// and a Q after them), q and Q taken as readers take them: a Q with nothing
// saved changes nothing.
pdfc::Matrix matrix_after(const std::vector<pdfc::Op>& ops, bool wrapped);

// A mark added to parsed page row `row` goes beside its stored streams: the
// content was not replaced and reads to its end, and it holds marks added so
// already, or its hold parses and its stored content is partial.
bool marks_go_beside(pdfm::Doc& doc, int32_t row);

// Adds `mark` beside the page's stored content streams, which keep every
// byte (change kind 17): under the page's content (`under`) or over it,
// with the stored content held between a q and a Q of its own. Saving writes
// the page's /Contents as [underlays, q, the stored streams, Q, overlays].
// The checks and the probes are verify_and_commit's; on top, every
// selectable object of the page must keep its operators, bytes and state.
// The prepared page's content must be the row's, not replaced by an edit.
WbResult verify_and_commit_beside(pdfm::Doc& doc, int32_t row, const Prepared& page, bool under,
                                  std::vector<pdfc::Op> mark, const std::string& label, const Verifier& verifier,
                                  const std::vector<pdfm::Change>& changes = {});

// Graphics-state comparison of two objects (old page, new page), in order:
// CTM, fill and stroke colour, alphas, blend mode, ExtGState name, line
// width, cap, join, miter limit, dash, font name and size, the rest of the
// text state (`same_text_state`), clip chain. The soft-mask flag is not
// compared. Numbers by the tolerance rule (`near`).
bool same_state(const std::vector<pdfc::Op>& old_ops, const pdfc::Segmentation& old_seg,
                const pdfc::GStateSnapshot& old_state, const std::vector<pdfc::Op>& new_ops,
                const pdfc::Segmentation& new_seg, const pdfc::GStateSnapshot& new_state);
bool same_matrix(const pdfc::Matrix& a, const pdfc::Matrix& b);
// Tc, Tw, Tz, TL, Ts (tolerance rule) and Tr (exactly).
bool same_text_state(const pdfc::GStateSnapshot& a, const pdfc::GStateSnapshot& b);
bool same_color(const pdfc::ColorState& a, const pdfc::ColorState& b);
bool same_numbers(const std::vector<double>& a, const std::vector<double>& b);
// The clip chains from the two ids towards the root: same even-odd flags,
// same trimmed bytes of the installing objects and the same CTM at them.
bool same_clip_chain(const std::vector<pdfc::Op>& old_ops, const pdfc::Segmentation& old_seg,
                     int32_t old_id, const std::vector<pdfc::Op>& new_ops,
                     const pdfc::Segmentation& new_seg, int32_t new_id);

// The user's redo steps and saved mark set aside while an edit records and
// probes its own steps, so that a refusal can give them back.
struct RedoTail {
    std::vector<pdfm::Step> steps;
    int32_t saved_mark = 0;
};
// Moves the steps after the cursor out of the history (a saved mark among
// them becomes -1 meanwhile, as dropping them would make it).
RedoTail detach_redo_tail(pdfm::History& history);
// Puts them back after the cursor, with the saved mark they had. The history
// must have no steps after its cursor.
void restore_redo_tail(pdfm::History& history, RedoTail&& tail);
// Takes the steps after `base` back out of the history (undoing those before
// the cursor), so that it ends with `base` steps and the cursor there.
void remove_steps_after(pdfm::Doc& doc, pdfm::History& history, int32_t base);

namespace detail {

// Where the commit's probes can be disturbed by a test: after the step is
// applied, after the undo probe and after the redo probe.
enum class CommitStage { applied, undone, redone };
using CommitFaultHook = std::function<void(pdfm::Doc&, int32_t row, CommitStage)>;
// Test support only: installs (or, with an empty hook, removes) a hook the
// commit calls at each stage. Not thread-safe.
void set_commit_fault_hook(CommitFaultHook hook);

}  // namespace detail

}  // namespace pdfw
