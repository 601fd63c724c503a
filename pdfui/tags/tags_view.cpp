/*
 * Builds the tags palette and keeps its widgets in step with the shared model. Clicks, the options
 * menu and the edit fields call the model; the model publishes, and showModel then brings the
 * page, rows, fields, status and menu up to date. Typed text waits in fields_ between widget and
 * model, and the seen_ members remember what was last shown, so that a new selection, snapshot or
 * language can be told from a plain redraw.
 */
#include "pdfui/tags/tags_view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/common/palette_widgets.h"
#include "pdfui/common/pdf_palette_root.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

namespace {

constexpr int kTagRowHeight = 20;
// The palette's column width, for the wrapped lines' heights.
constexpr int kTagsColumnWidth = 250;

void tags_set_colour(QWidget* w, const QColor& colour) {
  vxmSetPaletteColor(w, QPalette::WindowText, colour);
}

QLabel* tags_label(const QString& text, double points, bool semibold, QWidget* parent) {
  QLabel* label = paletteSecondaryLabel(text, points, parent, semibold ? QFont::DemiBold : QFont::Normal);
  // The help line includes tag types taken from the document; as plain text, a "<b>" in one shows
  // as written.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// ---- a row ----------------------------------------------------------------------------------

VXMTagRowView::VXMTagRowView(VXMTagsPaletteView& palette, QWidget* parent)
    : VXMTreeItemRow(QStringLiteral("vxm.tags.row"), 0, 10, parent), palette_(palette) {
  badge_ = new VXMSymbolLabel(10, 8, this);
  line()->addWidget(badge_);
}

void VXMTagRowView::toggle() { palette_.vm().toggleExpanded(id_); }

// The list can bind the same widget again to another row, so each property is set in both
// directions: the badge, for one, is hidden as well as shown.
void VXMTagRowView::bind(const VXMTagRow& row) {
  const VXMTagsVM& vm = palette_.vm();
  bindPlace(row.id, row.depth, !row.children.empty(), vm.expanded.count(row.id) > 0);
  const bool element = row.kind == "element";
  const QColor secondary = paletteSecondary(palette());
  icon_->setSymbol(vxmTagIconName(row), element ? accentColour(*this) : secondary);
  title_->setFullText(QString::fromStdString(row.label()));
  tags_set_colour(title_, element ? palette().color(QPalette::WindowText) : secondary);
  // The badge marks that an entry exists, so an empty alternate text gets it too.
  badge_->setSymbol(row.alt ? "text.bubble" : "", secondary);
  badge_->setVisible(row.alt.has_value());
  setToolTip(QString::fromStdString(vxmTagHelpText(row)));
  setMarks(vm.selected == row.id, false);
}

void VXMTagRowView::pressed() {
  VXMTagsVM& vm = palette_.vm();
  // The rows may have been replaced by a shorter list since this widget was bound; an id past the
  // end is ignored.
  if (id_ < int64_t(vm.rows.size())) vm.select(vm.rows[size_t(id_)]);
}

// ---- the alternate-text field -----------------------------------------------------------------

VXMTagsAltField::VXMTagsAltField(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("vxm.tags.alt"));
  setFont(paletteFont(this, 11));
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(this, &QPlainTextEdit::textChanged, this, &VXMTagsAltField::fitLines);
  fitLines();
}

void VXMTagsAltField::fitLines() {
  // Two to four lines, growing with the text.
  const int lines = std::clamp(document()->lineCount(), 2, 4);
  const int line = fontMetrics().lineSpacing();
  const int margins = int(document()->documentMargin() * 2) + frameWidth() * 2;
  // With a line spacing of 14, a document margin of 4 and a frame of 1, three lines give 3 * 14 +
  // 8 + 2 = 52 pixels. Past four lines the height stays and the text scrolls.
  setFixedHeight(lines * line + margins);
}

void VXMTagsAltField::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Return and the keypad's Enter submit; with Shift the key goes on to QPlainTextEdit, which
  // breaks the line.
  if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
    event->accept();
    Q_EMIT submitted();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// ---- the palette view -----------------------------------------------------------------------

VXMTagsPaletteView::VXMTagsPaletteView(std::shared_ptr<VXMTagsVM> vm, QWidget* parent)
    : VXMPdfPaletteView(parent), vm_(std::move(vm)) {
  setObjectName(QStringLiteral("vxm.tags.view"));
  contents_ = new QStackedLayout(this);
  unsupported_ = paletteEmptyState("tag", tr("Tags are read from PDF documents."), 160, this);
  reading_ = paletteEmptyState("tag", tr("Reading this document\u2019s tags\u2026"), 160, this);
  tree_ = new QWidget(this);
  contents_->addWidget(unsupported_);
  contents_->addWidget(reading_);
  contents_->addWidget(tree_);

  auto* column = vxmBoxLayout<QVBoxLayout>(tree_, {0, 0, 0, 0}, 0);

  // The document section: the tagged status, then the inspector row.
  auto* section = new QVBoxLayout;
  section->setContentsMargins(8, 5, 8, 5);
  section->setSpacing(4);
  auto* status = new QHBoxLayout;
  status->setSpacing(6);
  seal_ = new VXMSymbolLabel(12, 10, tree_);
  tagged_ = tags_label(QString(), 10, true, tree_);
  tagged_->setObjectName(QStringLiteral("vxm.tags.tagged"));
  status->addWidget(seal_);
  status->addWidget(tagged_);
  status->addStretch();
  section->addLayout(status);
  auto* inspector = new QHBoxLayout;
  inspector->setSpacing(4);
  inspector->addWidget(tags_label(tr("Language"), 10, false, tree_));
  language_ = new QLineEdit(tree_);
  language_->setObjectName(QStringLiteral("vxm.tags.language"));
  language_->setPlaceholderText(tr("none"));
  language_->setFont(paletteFont(language_, 10));
  language_->setFixedWidth(66);
  language_->setToolTip(
      tr("The document\u2019s natural language, as a BCP-47 tag (\u201cen-US\u201d). Empty removes it."));
  inspector->addWidget(language_);
  inspector->addStretch();
  show_title_ = new QCheckBox(tr("Show title"), tree_);
  show_title_->setObjectName(QStringLiteral("vxm.tags.showtitle"));
  show_title_->setFont(paletteFont(show_title_, 10));
  show_title_->setToolTip(tr("Viewers show the document\u2019s title instead of its file name "
                             "(/ViewerPreferences /DisplayDocTitle)."));
  inspector->addWidget(show_title_);
  section->addLayout(inspector);
  column->addLayout(section);
  column->addWidget(vxm::palettes::paletteDivider(tree_));

  auto* listBox = new QWidget(tree_);
  list_or_empty_ = new QStackedLayout(listBox);
  // The list works with positions in visible_, which holds row ids: with visible_ {0, 1, 5},
  // position 2 binds rows[5]. The first function makes a row widget, the second fills it.
  list_ = new VXMLazyRowList(
      kTagRowHeight, [this](QWidget* parent) -> QWidget* { return new VXMTagRowView(*this, parent); },
      [this](QWidget* widget, size_t index) {
        // Ids are places in the rows: one past them waits for the list to catch up.
        const int64_t id = index < visible_.size() ? visible_[index] : -1;
        if (id >= 0 && id < int64_t(vm_->rows.size())) static_cast<VXMTagRowView*>(widget)->bind(vm_->rows[size_t(id)]);
      },
      listBox);
  list_->setObjectName(QStringLiteral("vxm.tags.list"));
  no_tree_ = paletteEmptyState("tag", tr("No structure tree in this document."), 0, listBox);
  list_or_empty_->addWidget(list_);
  list_or_empty_->addWidget(no_tree_);
  column->addWidget(listBox, 1);
  column->addWidget(vxm::palettes::paletteDivider(tree_));

  // The alternate-text editor.
  auto* editor = new QVBoxLayout;
  editor->setContentsMargins(8, 5, 8, 5);
  editor->setSpacing(4);
  auto* editorHeader = new QHBoxLayout;
  editorHeader->addWidget(tags_label(tr("Alternative text"), 10, true, tree_));
  editorHeader->addStretch();
  apply_ = new QPushButton(tr("Apply"), tree_);
  apply_->setObjectName(QStringLiteral("vxm.tags.apply"));
  apply_->setFont(paletteFont(apply_, 10));
  editorHeader->addWidget(apply_);
  editor->addLayout(editorHeader);
  alt_field_ = new VXMTagsAltField(tree_);
  editor->addWidget(alt_field_);
  alt_help_ = tags_label(QString(), 9, false, tree_);
  alt_help_->setObjectName(QStringLiteral("vxm.tags.althelp"));
  alt_help_->setWordWrap(true);
  // Room for its two lines whatever the text, so the column's minimum holds them.
  alt_help_->setMinimumHeight(2 * alt_help_->fontMetrics().lineSpacing());
  editor->addWidget(alt_help_);
  column->addLayout(editor);
  column->addWidget(vxm::palettes::paletteDivider(tree_));
  auto* help = tags_label(
      tr("Click a tag to go to its page. Creating, deleting and re-ordering tags is not in this version."), 9, false,
      tree_);
  help->setWordWrap(true);
  help->setContentsMargins(8, 4, 8, 4);
  // Asked for after the word wrap and margins are set, because both enter into the result; a label
  // without word wrap has no height for a width.
  help->setMinimumHeight(help->heightForWidth(kTagsColumnWidth));
  column->addWidget(help);
  column->addWidget(vxm::palettes::paletteDivider(tree_));
  auto* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(8, 5, 8, 5);
  statusRow->setSpacing(8);
  status_ = new VXMElidedLabel(tree_);
  status_->setObjectName(QStringLiteral("vxm.tags.status"));
  status_->setFont(paletteFont(status_, 10));
  statusRow->addWidget(status_, 1);
  column->addLayout(statusRow);

  // textEdited fires for typing and not for setText, so showFields can fill the field without
  // writing back into the draft.
  connect(language_, &QLineEdit::textEdited, this, [this](const QString& text) {
    fields_.lang_draft = text.toStdString();
  });
  connect(language_, &QLineEdit::returnPressed, this, [this] { vm_->setDocumentLanguage(fields_.lang_draft); });
  // clicked is not emitted by setChecked, so restoring the box here or setting it in showFields
  // starts no further edit.
  connect(show_title_, &QCheckBox::clicked, this, [this](bool checked) {
    // The box shows the document's value: the new one arrives with the next snapshot.
    show_title_->setChecked(vm_->display_doc_title);
    vm_->setDisplayDocTitle(checked);
  });
  connect(alt_field_, &QPlainTextEdit::textChanged, this, [this] {
    // textChanged also fires for setPlainText, so showFields raises syncing_ while it fills the
    // field; otherwise its own filling would count as typing.
    if (syncing_) return;
    fields_.alt_draft = alt_field_->toPlainText().toStdString();
    apply_->setEnabled(fields_.canApplyAlt(*vm_));
  });
  connect(apply_, &QPushButton::clicked, this, [this] {
    // applyAlt moves the baseline after the model has published, so the view is brought up to date
    // once more by hand.
    fields_.applyAlt(*vm_);
    showModel();
  });
  connect(alt_field_, &VXMTagsAltField::submitted, this, [this] {
    fields_.submitAlt(*vm_);
    showModel();
  });

  follow(vm_, vm_->changes);
  // On screen the fields start from the model.
  fields_.seedDrafts(*vm_);
  // Noting what has been seen comes before the first showModel, which then finds no difference and
  // leaves the fresh drafts alone.
  seen_selected_ = vm_->selected;
  seen_revision_ = vm_->revision;
  seen_lang_ = vm_->lang;
  showModel();
}

std::string VXMTagsPaletteView::content() const {
  QWidget* shown = contents_->currentWidget();
  return shown == unsupported_ ? "unsupported" : shown == reading_ ? "reading" : "tree";
}

bool VXMTagsPaletteView::statusShowsRefusal() const { return vm_->refusal.has_value(); }

VXMTagRowView* VXMTagsPaletteView::rowView(int64_t id) const {
  return static_cast<VXMTagRowView*>(list_->rowWidgetOf(visible_, id));
}


void VXMTagsPaletteView::showModel() {
  show_pending_ = false;
  const VXMTagsVM& vm = *vm_;
  // An unsupported document is decided first, whatever else is set. The reading page needs an
  // empty list: during a reload, rows that are still there stay on screen.
  contents_->setCurrentWidget(!vm.supported                   ? unsupported_
                              : vm.loading && vm.rows.empty() ? reading_
                                                              : tree_);
  // Refilled before setRowCount and rebind, since the list's binder looks ids up in it.
  visible_.clear();
  for (const VXMTagRow* r : vm.visibleRows()) visible_.push_back(r->id);
  list_or_empty_->setCurrentWidget(vm.rows.empty() ? no_tree_ : static_cast<QWidget*>(list_));
  list_->setRowCount(visible_.size());
  list_->rebind();

  // The edit fields follow the selection, a reload (while nothing is
  // pending) and the document's language.
  if (vm.selected != seen_selected_) {
    fields_.seedDrafts(vm);
  } else if (vm.revision != seen_revision_) {
    fields_.revisionChanged(vm);
  }
  // Compared with the value last shown, not with the draft, so a typed but unsent language is not
  // overwritten merely because it differs from the document's.
  if (vm.lang != seen_lang_) fields_.lang_draft = vm.lang;
  seen_selected_ = vm.selected;
  seen_revision_ = vm.revision;
  seen_lang_ = vm.lang;
  showFields();

  seal_->setSymbol(vm.marked ? "checkmark.seal.fill" : "seal", vm.marked ? accentColour(*this) : paletteSecondary(palette()));
  tagged_->setText(QString::fromStdString(vxmTaggedStatusText(vm)));
  // A refusal takes the summary's place until a later edit succeeds or a tag is selected, both of
  // which clear it. The label may cut the text short, so the tooltip carries the whole.
  const QString status = QString::fromStdString(vm.refusal ? *vm.refusal : vxmTagsStatusSummary(vm));
  status_->setFullText(status);
  status_->setToolTip(status);
  tags_set_colour(status_, vm.refusal ? QColor(255, 149, 0) : paletteSecondary(palette()));
  rebuildMenu();
}

void VXMTagsPaletteView::showFields() {
  syncing_ = true;
  const VXMTagsVM& vm = *vm_;
  const QString alt = QString::fromStdString(fields_.alt_draft);
  // Set only when different: setPlainText moves the cursor and clears the undo history, which
  // would disturb someone typing.
  if (alt_field_->toPlainText() != alt) alt_field_->setPlainText(alt);
  const QString lang = QString::fromStdString(fields_.lang_draft);
  if (language_->text() != lang) language_->setText(lang);
  syncing_ = false;
  const bool edits = vm.canEdit();
  language_->setEnabled(edits);
  show_title_->setEnabled(edits);
  show_title_->setChecked(vm.display_doc_title);
  alt_field_->setEnabled(fields_.canEditAlt(vm));
  apply_->setEnabled(fields_.canApplyAlt(vm));
  alt_help_->setText(QString::fromStdString(vxmTagsAltHelpText(vm.selectedRow())));
}

void VXMTagsPaletteView::rebuildMenu() {
  // The old actions go to publishOptionsMenu with the new ones and are not deleted here: this can
  // run as the result of a menu command, while that command's QAction is still emitting triggered.
  const QList<QAction*> old = menu_actions_;
  menu_actions_.clear();
  const VXMTagsVM& vm = *vm_;
  const std::weak_ptr<VXMTagsVM> weak = vm_;
  // run is a plain function pointer, so the lambdas passed below cannot capture; the model reaches
  // them through the weak pointer, and a command whose model is gone does nothing.
  auto item = [this, weak](const QString& title, bool enabled, void (*run)(VXMTagsVM&)) {
    auto* a = new QAction(title, this);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [weak, run] {
      if (std::shared_ptr<VXMTagsVM> m = weak.lock()) run(*m);
    });
    menu_actions_.push_back(a);
  };
  item(tr("Expand All"), !vm.rows.empty(), [](VXMTagsVM& m) { m.expandAll(); });
  item(tr("Collapse All"), !vm.rows.empty(), [](VXMTagsVM& m) { m.collapseAll(); });
  auto* divider = new QAction(this);
  divider->setSeparator(true);
  menu_actions_.push_back(divider);
  // Enabled with an empty list too, since a reload may be what fills it. Passing true forces the
  // read, unlike the refresh(false) given at registration.
  item(tr("Reload Tags from Document"), vm.supported, [](VXMTagsVM& m) { m.refresh(true); });
  publishOptionsMenu(this, menu_actions_, old);
}

// ---- registration ---------------------------------------------------------------------------

void registerTagsPalette() {
  registerPdfPalette<VXMTagsPaletteView>({"Tags", "tag", 160}, &tagsVM, [](VXMTagsVM& vm) { vm.refresh(false); });
}

}  // namespace vxm::pdfui
