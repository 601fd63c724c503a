/*
 * Reads typed numbers in a small dialog and, separately, runs numbers as trial edits through a
 * queue of steps. schedule() restarts the timer, its timeout queues applyStep(), and commit() or
 * revert() queues finish() as the last step. pump() starts the front step and goes on only when
 * that step calls its `next`, so every path through a step has to call it, or the queue stands
 * still with running_ set.
 */
#include "app/dialogs/text_value_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <cmath>

#include "app/dialogs/number_fields.h"
#include "app/fields/numeric_field_editing.h"
#include "engines/core/editor_engine.h"

std::shared_ptr<VXMTextValuePreview> VXMTextValuePreview::make(std::weak_ptr<VXMEditorEngine> engine, Apply apply,
                                                               UndoPosition position, double start) {
  // The constructor is private, so make_shared cannot reach it. The object must be held by a
  // shared_ptr because its steps call shared_from_this().
  std::shared_ptr<VXMTextValuePreview> p(new VXMTextValuePreview);
  p->engine_ = std::move(engine);
  p->apply_ = std::move(apply);
  p->position_ = std::move(position);
  p->original_ = p->lastApplied_ = start;
  p->debounce_ = std::make_unique<QTimer>();
  p->debounce_->setSingleShot(true);
  p->debounce_->setInterval(kDelayMs);
  p->debounce_->setTimerType(Qt::PreciseTimer);  // never short of the pause
  // The timer dies with the preview, so its step never outlives it.
  VXMTextValuePreview* raw = p.get();
  QObject::connect(p->debounce_.get(), &QTimer::timeout, [raw] {
    // Copied now, since a later schedule() may overwrite pending_ while this step still waits in
    // the queue.
    const double value = raw->pending_;
    if (raw->finished_) return;
    raw->enqueue([self = raw->shared_from_this(), value](std::function<void()> next) {
      self->applyStep(value, std::move(next));
    });
  });
  return p;
}

// Defined here, where QTimer is a complete type, as the unique_ptr needs it for deletion.
VXMTextValuePreview::~VXMTextValuePreview() = default;

bool VXMTextValuePreview::delaying() const { return debounce_->isActive(); }

bool VXMTextValuePreview::busy() const { return debounce_->isActive() || running_ || !chain_.empty(); }

void VXMTextValuePreview::schedule(double value) {
  if (finished_) return;
  pending_ = value;
  debounce_->start();
}

void VXMTextValuePreview::commit(double value) {
  if (finished_) return;
  // Set before the step is queued: trials still waiting then pass through applyStep() without an
  // edit, and a second commit() or revert() does nothing.
  finished_ = true;
  debounce_->stop();
  enqueue([self = shared_from_this(), value](std::function<void()> next) {
    self->finish(value, false, std::move(next));
  });
}

void VXMTextValuePreview::revert() {
  if (finished_) return;
  finished_ = true;
  debounce_->stop();
  enqueue([self = shared_from_this()](std::function<void()> next) { self->finish(0, true, std::move(next)); });
}

void VXMTextValuePreview::enqueue(Step step) {
  chain_.push_back(std::move(step));
  pump();
}

// Runs the chain's steps one at a time; a step that completes at once hands
// over to the loop rather than recursing.
void VXMTextValuePreview::pump() {
  if (running_) return;
  // Keeps the object alive through the loop, as a step may release the last other reference to it.
  std::shared_ptr<VXMTextValuePreview> keep = shared_from_this();
  while (!chain_.empty() && !running_) {
    Step step = std::move(chain_.front());
    chain_.pop_front();
    running_ = true;
    auto completedAtOnce = std::make_shared<bool>(false);
    auto inside = std::make_shared<bool>(true);
    // A step may call this before it returns or much later. In the first case the flag lets the
    // loop take the next step; in the second, the loop has already left and the call restarts
    // pump().
    step([weak = weak_from_this(), completedAtOnce, inside] {
      std::shared_ptr<VXMTextValuePreview> self = weak.lock();
      if (!self) return;
      self->running_ = false;
      if (*inside)
        *completedAtOnce = true;
      else
        self->pump();
    });
    *inside = false;
    if (!*completedAtOnce && running_) return;
  }
}

void VXMTextValuePreview::applyStep(double value, std::function<void()> next) {
  // With 12 applied, typing 13 and then 12 again within the pause ends here and makes no edit.
  if (finished_ || value == lastApplied_) return next();
  const std::optional<int64_t> before = position_ ? position_() : std::nullopt;
  apply_(value, [self = shared_from_this(), value, before, next](VXMResult<void>) {
    const std::optional<int64_t> after = self->position_ ? self->position_() : std::nullopt;
    self->lastApplied_ = value;
    // From position 7 to 8 counts one trial, and 8 to 9 a second. If another edit moves the
    // position to 10 first, the next trial starts from 10 and not 9, so the count begins again at
    // 1.
    if (before && after && *after == *before + 1) {
      // Trials buried under another edit can no longer be taken back.
      if (self->steps_ > 0 && self->lastCountedPosition_ != before) self->steps_ = 0;
      ++self->steps_;
      self->lastCountedPosition_ = after;
    }
    next();
  });
}

void VXMTextValuePreview::finish(double value, bool revert, std::function<void()> next) {
  bool undone = steps_ == 0;
  if (steps_ > 0 && position_ && position_() == lastCountedPosition_) {
    if (std::shared_ptr<VXMEditorEngine> engine = engine_.lock())
      for (int i = 0; i < steps_; ++i) engine->js_menu_undo_now();
    undone = true;
  }
  steps_ = 0;
  // When the trials could not be undone, the start value is still applied on OK, because the
  // document may hold a trial's number.
  if (revert || (undone && value == original_)) return next();
  apply_(value, [next](VXMResult<void>) { next(); });
}

VXMTextValueDialog::VXMTextValueDialog(const QString& title, const QString& unit, double start,
                                       std::function<void(double)> onPreview, std::function<void()> onCancel,
                                       std::function<void(double)> onOK, QWidget* parent)
    : VXMObjectDialogFrame(300, title, std::move(onCancel), parent),
      value(start),
      onPreview_(std::move(onPreview)),
      onOK_(std::move(onOK)) {
  QHBoxLayout* row = addRow();
  row->addWidget(rowLabel(tr("Value:"), 60));
  field_ = new QLineEdit(vxmLocaleNumberText(value, 2), this);
  field_->setObjectName("value");
  field_->setAlignment(Qt::AlignRight);
  field_->setFixedWidth(80);
  VXMNumericFieldEditing::markNumeric(field_);
  row->addWidget(field_);
  row->addWidget(secondaryLabel(unit));
  row->addStretch();
  // textEdited reports typing only, so the setText() below does not start a preview.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    QLocale locale;
    // A group separator makes the text unreadable instead of being skipped: in a US English locale
    // "1,234" is refused, not read as 1234.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(text.trimmed(), &ok);
    // Empty or half-typed text such as "-" leaves the last readable number in place, and that is
    // what OK reports.
    if (!ok || !std::isfinite(v) || v == value) return;
    value = v;
    if (onPreview_) onPreview_(v);
  });
  // Leaving the field shows the value it holds.
  connect(field_, &QLineEdit::editingFinished, this, [this] { field_->setText(vxmLocaleNumberText(value, 2)); });
  addButtons();
}

void VXMTextValueDialog::ok() {
  if (onOK_) onOK_(value);
}

