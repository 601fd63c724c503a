// The value dialog of tracking, leading and word spacing, and the preview
// that tries each typed number on the document.
//
// VXMTextValueDialog shows one number in the user's locale (0 to 2 fraction
// digits) and reports each new value as it is typed (onPreview: every
// keystroke whose text reads as a finite number other than the current one;
// nothing on opening), Cancel and OK (Return, also from the field; Escape
// cancels). It edits nothing itself.
//
// VXMTextValuePreview turns the reported numbers into edits: a number waits
// 200 ms (a single-shot timer restarted per value), then joins a chain that
// runs one step at a time in order, each starting only once the engine call
// before it has completed. OK (commit) and Cancel or the close box (revert)
// end the preview: pending delays are dropped and a finish step joins the
// chain behind every trial already under way. Finish undoes the trials and,
// for OK, applies the final number once (nothing when it is the start value).
//
// Only the preview's own trials are ever undone. A trial counts only when the
// undo position advanced by exactly one step with it (read before the trial
// and after its completion); a trial that changed nothing or failed leaves
// nothing to take back. Counted trials are undone only while the undo
// position is still the one the last counted trial left: once any other edit
// (or an undo) moved it, finish undoes nothing, Cancel leaves the document as
// it stands, and OK applies the final number as one more step. Trials made
// before another edit are buried under it and are not counted afterwards.
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dialogs/object_dialog_frame.h"
#include "engines/core/engine_result.h"

class QTimer;
class VXMEditorEngine;

class VXMTextValuePreview : public std::enable_shared_from_this<VXMTextValuePreview> {
 public:
  static constexpr int kDelayMs = 200;
  // One change on the document with the number; `done` once the engine call
  // (and the sync step that reports its undo position) has completed.
  using Apply = std::function<void(double value, VXMDone done)>;
  // The document's undo position as last reported; none when unknown.
  using UndoPosition = std::function<std::optional<int64_t>()>;

  static std::shared_ptr<VXMTextValuePreview> make(std::weak_ptr<VXMEditorEngine> engine, Apply apply,
                                                   UndoPosition position, double start);
  ~VXMTextValuePreview();

  void schedule(double value);
  void commit(double value);
  void revert();

  bool finished() const { return finished_; }
  // Counted trials not yet undone.
  int steps() const { return steps_; }
  // A number is waiting out its delay.
  bool delaying() const;
  // A delay is waiting, or a chain step is queued or running.
  bool busy() const;

 private:
  VXMTextValuePreview() = default;
  using Step = std::function<void(std::function<void()> next)>;
  void enqueue(Step step);
  void pump();
  void applyStep(double value, std::function<void()> next);
  void finish(double value, bool revert, std::function<void()> next);

  std::weak_ptr<VXMEditorEngine> engine_;
  Apply apply_;
  UndoPosition position_;
  double original_ = 0;
  double lastApplied_ = 0;
  int steps_ = 0;
  std::optional<int64_t> lastCountedPosition_;
  std::unique_ptr<QTimer> debounce_;
  double pending_ = 0;
  std::deque<Step> chain_;
  bool running_ = false;
  bool finished_ = false;
};

class VXMTextValueDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  VXMTextValueDialog(const QString& title, const QString& unit, double start, std::function<void(double)> onPreview,
                     std::function<void()> onCancel, std::function<void(double)> onOK, QWidget* parent = nullptr);
  double value;
  QLineEdit* valueField() const { return field_; }

 protected:
  void ok() override;

 private:
  std::function<void(double)> onPreview_;
  std::function<void(double)> onOK_;
  QLineEdit* field_ = nullptr;
};
