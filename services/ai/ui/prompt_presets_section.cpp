/*
 * Keeps the preset list and the detail below it in step with the preset store. User actions write
 * to the store or change selected_, and refresh() then redraws both halves from the store, so the
 * widgets hold no state of their own that matters. Since redrawing fires the same Qt signals as a
 * user's action, refreshing_ marks the time in which they must be ignored. Rows are tied to
 * presets by id, never by name, as two presets may share a name.
 */
#include "services/ai/ui/prompt_presets_section.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "app/settings/prompt_presets.h"
#include "app/settings/settings_pane_util.h"
#include "services/ai/ui/ai_pane.h"

namespace {

// Item data slot that holds the preset's id; the headings leave it unset.
constexpr int kIDRole = Qt::UserRole + 1;

QString qs(const std::string& s) { return QString::fromStdString(s); }

void green(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::darkGreen);
  label->setPalette(palette);
}

// Without item flags a heading can be neither selected nor enabled, so picking a row always yields
// an item that carries an id.
QListWidgetItem* heading(const char* title) {
  auto* item = new QListWidgetItem(title);
  item->setFlags(Qt::NoItemFlags);
  QFont font = item->font();
  font.setBold(true);
  item->setFont(font);
  return item;
}

}  // namespace

VXMPromptPresetsSection::VXMPromptPresetsSection(VXMPromptPresetStore& store, VXMAIBasePromptEditor* editor,
                                                 QWidget* parent)
    : QWidget(parent), store_(store), editor_(editor) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);

  auto* head = new QHBoxLayout;
  auto* title = new QLabel("Prompt presets", this);
  QFont titleFont = title->font();
  titleFont.setPointSize(12);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  head->addWidget(title);
  head->addStretch(1);
  save_current_ = new QPushButton("Save current\u2026", this);
  save_current_->setToolTip("Save the current Base prompt above as a new preset");
  new_prompt_ = new QPushButton("New prompt", this);
  head->addWidget(save_current_);
  head->addWidget(new_prompt_);
  stack->addLayout(head);
  stack->addWidget(vxmSettingsCaption(
      "Presets are named base prompts. Applying one overrides the Base prompt above and steers every following AI "
      "generation (all engines). Built-in presets (like the Cubist Picasso portrait) are read-only \u2014 duplicate "
      "one to customize it. \"Use default\" clears the override.",
      this));

  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(6);
  status_ = vxmSettingsCaption("", this);
  statusRow->addWidget(status_, 1);
  use_default_ = new QPushButton("Use default", this);
  use_default_->setToolTip("Clear the override and use the app's built-in base prompt");
  statusRow->addWidget(use_default_);
  stack->addLayout(statusRow);

  list_ = new QListWidget(this);
  list_->setFixedHeight(150);
  list_->setMaximumWidth(344);
  stack->addWidget(list_);

  detail_ = new QStackedWidget(this);
  hint_ = vxmSettingsCaption("Select a preset to view, edit or apply it as the base prompt.", detail_);
  detail_->addWidget(hint_);
  auto* shown = new QWidget(detail_);
  auto* shownStack = new QVBoxLayout(shown);
  shownStack->setContentsMargins(0, 0, 0, 0);
  shownStack->setSpacing(6);
  auto* nameRow = new QHBoxLayout;
  name_ = new QLineEdit(shown);
  name_->setPlaceholderText("Prompt name");
  builtin_name_ = new QLabel(shown);
  active_ = new QLabel("Active", shown);
  green(active_);
  delete_ = new QPushButton(vxm::icons::icon("trash"), "", shown);
  delete_->setToolTip("Delete this preset");
  delete_->setAccessibleName("Delete this preset");
  duplicate_ = new QPushButton("Duplicate", shown);
  nameRow->addWidget(name_, 1);
  nameRow->addWidget(builtin_name_);
  nameRow->addWidget(active_);
  nameRow->addStretch(0);
  nameRow->addWidget(delete_);
  nameRow->addWidget(duplicate_);
  shownStack->addLayout(nameRow);
  text_ = new QPlainTextEdit(shown);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(11);
  text_->setFont(mono);
  text_->setFixedHeight(150);
  text_->setMaximumWidth(344);
  shownStack->addWidget(text_);
  auto* applyRow = new QHBoxLayout;
  chars_ = vxmSettingsCaption("", shown);
  applyRow->addWidget(chars_);
  applyRow->addStretch(1);
  apply_ = new QPushButton("Apply as base prompt", shown);
  applyRow->addWidget(apply_);
  shownStack->addLayout(applyRow);
  detail_->addWidget(shown);
  stack->addWidget(detail_);

  // add() finishes before select() runs, so the preset is already in the store when the refresh
  // looks its id up.
  connect(save_current_, &QPushButton::clicked, this,
          [this] { select(store_.add("My prompt", store_.basePrompt()).id); });
  connect(new_prompt_, &QPushButton::clicked, this, [this] { select(store_.add("New prompt", "").id); });
  connect(use_default_, &QPushButton::clicked, this, [this] { store_.useDefault(); });
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // Clearing and refilling the list moves the current item too; without this check the redraw
    // would overwrite selected_, and clearing the list would drop the selection.
    if (refreshing_) return;
    select(item ? std::optional<std::string>(item->data(kIDRole).toString().toStdString()) : std::nullopt);
  });
  // textEdited fires for the user's typing but not for setText(), so this handler needs no
  // refreshing_ check. The text editor below has no such signal and does need one.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& name) {
    if (selected_) store_.rename(*selected_, name.toStdString());
  });
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_ && selected_) store_.updateText(*selected_, text_->toPlainText().toStdString());
  });
  connect(delete_, &QPushButton::clicked, this, [this] {
    if (!selected_) return;
    // The id is copied and the selection dropped before the removal, so a refresh set off by
    // remove() no longer looks for the deleted preset.
    const std::string id = *selected_;
    selected_.reset();
    store_.remove(id);
    refresh();
  });
  connect(duplicate_, &QPushButton::clicked, this, [this] {
    // The copy is looked up afresh by id and becomes the selection, so duplicating a built-in
    // preset leads straight to an editable one: "Portrait" gives "Portrait copy".
    if (std::optional<VXMPromptPreset> p = selected_ ? store_.preset(*selected_) : std::nullopt)
      select(store_.add(p->name + " copy", p->text).id);
  });
  connect(apply_, &QPushButton::clicked, this, [this] {
    if (std::optional<VXMPromptPreset> p = selected_ ? store_.preset(*selected_) : std::nullopt) store_.apply(*p);
  });
  connect(&store_, &VXMPromptPresetStore::changed, this, [this] {
    // The base prompt editor is brought up to date first, as an apply or "Use default" changes the
    // prompt it shows.
    if (editor_) editor_->reload();
    refresh();
  });
  // Typing in the base prompt can change which preset counts as active and whether the buttons for
  // saving and clearing it apply.
  if (editor_) connect(editor_->editor(), &QPlainTextEdit::textChanged, this, [this] { refresh(); });
  refresh();
}

// nullopt, or an id the store doesn't know, leads to the hint page instead of a detail.
void VXMPromptPresetsSection::select(std::optional<std::string> id) {
  selected_ = std::move(id);
  refresh();
}

// Rebuilds the whole list and then updates the detail in place. Calls that arrive while it runs
// return at once, so it can't recurse through the signals it causes.
void VXMPromptPresetsSection::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  const std::string base = VXMPromptPresetStore::trimmed(store_.basePrompt());
  const std::optional<std::string> active = store_.activePresetID();
  save_current_->setEnabled(!base.empty());
  use_default_->setEnabled(!base.empty());
  status_->setText(qs(store_.statusText()));

  list_->clear();
  auto addRows = [&](const char* title, const std::vector<VXMPromptPreset>& presets) {
    if (presets.empty()) return;
    list_->addItem(heading(title));
    for (const VXMPromptPreset& p : presets) {
      auto* item = new QListWidgetItem(vxm::icons::icon(p.builtin ? "lock.fill" : "text.quote"),
                                       p.name.empty() ? QString("Untitled") : qs(p.name));
      item->setData(kIDRole, qs(p.id));
      // The tick becomes part of the row's text, so "Sketch" turns into "Sketch  ✓"; read the id
      // from kIDRole and not from the label.
      if (active && *active == p.id) item->setText(item->text() + QString::fromUtf8("  \u2713"));
      list_->addItem(item);
      // Clearing the list lost the current row, so it is set again here from selected_.
      if (selected_ && *selected_ == p.id) list_->setCurrentItem(item);
    }
  };
  addRows("Built-in", VXMPromptPresetStore::builtins());
  addRows("Your prompts", store_.userPresets());

  const std::optional<VXMPromptPreset> p = selected_ ? store_.preset(*selected_) : std::nullopt;
  // The page numbers follow the order of the addWidget calls in the constructor: 0 is the hint, 1
  // the detail.
  detail_->setCurrentIndex(p ? 1 : 0);
  if (p) {
    const bool isActive = active && *active == p->id;
    name_->setVisible(!p->builtin);
    // A refresh often comes from typing in this very field. Setting equal text again would throw
    // the cursor to the end, so it is written only when it differs.
    if (name_->text().toStdString() != p->name) name_->setText(qs(p->name));
    builtin_name_->setVisible(p->builtin);
    builtin_name_->setText(qs(p->name) + "  Built-in");
    active_->setVisible(isActive);
    active_->setText(p->builtin ? QString::fromUtf8("\u00B7 Active") : QString("Active"));
    delete_->setVisible(!p->builtin);
    duplicate_->setVisible(p->builtin);
    text_->setReadOnly(p->builtin);
    // setPlainText resets the cursor and the undo history, so it too is skipped while the user's
    // own typing already matches the store.
    if (text_->toPlainText().toStdString() != p->text) text_->setPlainText(qs(p->text));
    chars_->setVisible(!p->builtin);
    // Counts code points, not UTF-16 units: one emoji outside the basic plane adds 1, though
    // QString::size() would add 2.
    chars_->setText(QString::number(qs(p->text).toUcs4().size()) + " chars");
    apply_->setEnabled(!isActive && !VXMPromptPresetStore::trimmed(p->text).empty());
  }
  refreshing_ = false;
}
