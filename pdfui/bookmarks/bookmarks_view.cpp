/*
 * Shows one document's bookmark outline as a list of row widgets and turns clicks and keys into
 * calls on the shared view model. showModel() copies the ids of the visible rows into visible_,
 * and the list then binds its widgets by index through that copy, so ids and not row pointers link
 * the widgets to the model. A rename exists twice, as the model's renaming id and as a row's own
 * renaming_ flag, and bind() brings the second in line with the first. The edit actions are built
 * once per refresh and serve both the header's menu and the palette's options menu.
 */
#include "pdfui/bookmarks/bookmarks_view.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/document_pages.h"
#include "palettes/common/palette_widgets.h"
#include "pdfui/common/pdf_palette_root.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

namespace {

constexpr int kBookmarkRowHeight = 22;  // 16 points of content, 3 above and below

// The New button's picture: a filled bookmark with a plus badge over its
// bottom-trailing corner.
class VXMNewBookmarkButton : public QToolButton {
 public:
  explicit VXMNewBookmarkButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("vxm.bookmarks.new"));
    setFixedSize(18, 16);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setProperty("vxm_symbol", QStringLiteral("bookmark.fill"));
  }

 protected:
  // QToolButton's own painting is not called, so the two pictures are all that appears. The ink is
  // read from the palette at each paint and therefore follows a palette change.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor ink = palette().color(QPalette::ButtonText);
    p.setOpacity(isEnabled() ? 1 : 0.4);
    vxm::icons::icon("bookmark.fill", ink).paint(&p, QRect(3, 2, 12, 12));
    vxm::icons::icon("plus.circle.fill", ink).paint(&p, QRect(11, 9, 8, 8));
  }
};

// Has the same 18 by 16 frame as the New button. With NoFocus a click leaves the keyboard where it
// is, so pressing the button does not by itself end a rename through focusLost. The parent owns
// the result.
QToolButton* bookmarks_symbol_button(const char* name, const char* symbol, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromUtf8(name));
  b->setFixedSize(18, 16);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setIconSize(QSize(12, 12));
  b->setIcon(vxm::icons::icon(symbol));
  b->setProperty("vxm_symbol", QString::fromUtf8(symbol));
  return b;
}

}  // namespace

// The context name is part of the lookup: a translation filed under another context is not found,
// and the key itself comes back.
QString bookmarksText(const char* english) { return QCoreApplication::translate("VXMBookmarksPalette", english); }

// ---- the rename field ---------------------------------------------------------------------

void VXMBookmarkRenameField::keyPressEvent(QKeyEvent* event) {
  // Both the main Return key and the keypad's Enter commit. The event stops here, so neither
  // QLineEdit nor a parent widget sees it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    Q_EMIT submitted();
    return;
  }
  // QLineEdit would leave Escape unhandled and it would travel on to the parents; accepting it
  // keeps it to the rename.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    Q_EMIT cancelled();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void VXMBookmarkRenameField::focusOutEvent(QFocusEvent* event) {
  // The line edit finishes its own focus handling first, because a listener may commit the rename
  // and have this field hidden.
  QLineEdit::focusOutEvent(event);
  Q_EMIT focusLost();
}

// ---- a row ----------------------------------------------------------------------------------

VXMBookmarkRowView::VXMBookmarkRowView(VXMBookmarksPaletteView& palette, QWidget* parent)
    : VXMTreeItemRow(QStringLiteral("vxm.bookmarks.row"), 3, 9, parent), palette_(palette) {
  // The field shares the row's line with the title. It stays hidden until bind() sees that the
  // model is renaming this row.
  field_ = new VXMBookmarkRenameField(this);
  field_->setObjectName(QStringLiteral("vxm.bookmarks.rename"));
  field_->setFont(paletteFont(field_, 11));
  field_->hide();
  line()->addWidget(field_, 1);

  connect(field_, &VXMBookmarkRenameField::submitted, this, &VXMBookmarkRowView::commit);
  connect(field_, &VXMBookmarkRenameField::cancelled, this, [this] { palette_.vm().cancelRename(); });
  // Hiding a focused field also sends a focus-out, so losing the focus commits only while both the
  // row and the model still hold the rename. Once the model has ended it, by Return or Escape, the
  // later focus-out does nothing.
  connect(field_, &VXMBookmarkRenameField::focusLost, this, [this] {
    if (renaming_ && palette_.vm().renaming == id_) commit();
  });
}

void VXMBookmarkRowView::commit() {
  // A negative id marks a widget that bindNothing() emptied; it has no bookmark to rename.
  if (id_ < 0) return;
  palette_.vm().commitRename(id_, field_->text().toStdString());
}

void VXMBookmarkRowView::toggle() { palette_.vm().toggleExpanded(id_); }

VXMBookmarkRenameField* VXMBookmarkRowView::renameField() const { return renaming_ ? field_ : nullptr; }

// Runs for a new row as well as for a repaint of the same one, and so must leave a running rename
// untouched. The old id_ is compared before bindPlace() gets the new one.
void VXMBookmarkRowView::bind(const VXMBookmarkRow& row, bool highlighted) {
  const VXMBookmarksVM& vm = palette_.vm();
  const bool renaming = vm.renaming == row.id;
  // Leaving a rename (by the model, or the widget showing another row) ends
  // the field without committing: the model's rename is already over.
  if (renaming_ && (!renaming || row.id != id_)) {
    // Cleared before hide(), whose focus-out would otherwise commit. Say the widget renames
    // bookmark 7 and is now given row 9: id_ and the model's renaming are both still 7, so only
    // this flag stops the handler.
    renaming_ = false;
    field_->hide();
  }
  bindPlace(row.id, row.depth, !row.children.empty(), vm.expanded.count(row.id) > 0);
  const QColor secondary = paletteSecondary(palette());
  // A bookmark without a destination gets the hollow symbol and the secondary colour for symbol
  // and title, which sets it apart from one that leads somewhere.
  icon_->setSymbol(row.dest ? "bookmark.fill" : "bookmark", row.dest ? accentColour(*this) : secondary);
  title_->setFullText(QString::fromStdString(row.title));
  vxmSetPaletteColor(title_, QPalette::WindowText, row.dest ? palette().color(QPalette::WindowText) : secondary);
  setToolTip(QString::fromStdString(vxmBookmarkRowHelp(row)));
  setMarks(vm.selected == row.id, highlighted);
  // True only on the first bind of a rename. Later binds, such as those that page changes cause,
  // skip this block, so the typed text is not overwritten with the stored title.
  if (renaming && !renaming_) {
    // A rename begins: the field takes the title and the keyboard.
    renaming_ = true;
    title_->hide();
    field_->setText(QString::fromStdString(row.title));
    field_->show();
    // The focus is claimed from the event loop, once binding has returned. A budget of 6 allows
    // six tries in all, this first one included.
    const QPointer<VXMBookmarkRowView> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->claimFocus(6);
    });
  } else if (!renaming_) {
    // Also brings the title back after a rename that ended above, where only the field was hidden.
    title_->show();
  }
}

// Ends a rename without committing and clears what the last bookmark left, so a reused widget
// shows no stale text, tooltip or marks.
void VXMBookmarkRowView::bindNothing() {
  if (renaming_) {
    // As in bind(), the flag falls before the field is hidden, so that the focus-out does not
    // commit.
    renaming_ = false;
    field_->hide();
  }
  id_ = -1;
  title_->setFullText(QString());
  title_->show();
  disclosure_->setState(false, false);
  icon_->setSymbol("", paletteSecondary(palette()));
  setToolTip(QString());
  setMarks(false, false);
}

// Repeats itself once per event loop turn, because activateWindow() is only a request to the
// window system and may take effect later. It stops when the rename ends, the window is hidden,
// the focus has arrived or the budget is spent.
void VXMBookmarkRowView::claimFocus(int budget) {
  QWidget* window = this->window();
  // A row that is its own window has no palette around it to activate.
  if (!renaming_ || !window || window == this) return;
  if (!window->isVisible()) return;
  if (!window->isActiveWindow()) window->activateWindow();
  // The user already typing in the field keeps what they typed.
  if (!field_->hasFocus()) {
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll();
  }
  // Both conditions count: keys reach the field only when its window is active too.
  if (window->isActiveWindow() && field_->hasFocus()) return;
  if (budget <= 1) return;
  const QPointer<VXMBookmarkRowView> self(this);
  QTimer::singleShot(0, this, [self, budget] {
    if (self) self->claimFocus(budget - 1);
  });
}

void VXMBookmarkRowView::pressed() {
  VXMBookmarksVM& vm = palette_.vm();
  if (vm.renaming == id_) return;
  // The row is looked up again by id, since bind() keeps no pointer to it; an id the model no
  // longer has selects nothing.
  if (const VXMBookmarkRow* r = vm.row(id_)) vm.select(*r);
}

// ---- the palette view -----------------------------------------------------------------------

VXMBookmarksPaletteView::VXMBookmarksPaletteView(std::shared_ptr<VXMBookmarksVM> vm, QWidget* parent)
    : VXMPdfPaletteView(parent), vm_(std::move(vm)) {
  setObjectName(QStringLiteral("vxm.bookmarks.view"));
  // Holds three alternative pages, of which showModel() raises one. All three are made here and
  // live as long as the view.
  contents_ = new QStackedLayout(this);
  unsupported_ = paletteEmptyState("bookmark", QStringLiteral("Bookmarks are read from PDF documents."), 180, this);
  reading_ = paletteEmptyState("bookmark", QString::fromUtf8("Reading this document\u2019s bookmarks\u2026"), 180, this);
  outline_ = new QWidget(this);
  outline_->setMinimumHeight(200);
  contents_->addWidget(unsupported_);
  contents_->addWidget(reading_);
  contents_->addWidget(outline_);

  auto* column = vxmBoxLayout<QVBoxLayout>(outline_, {0, 0, 0, 0}, 0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(8, 4, 8, 4);
  header->setSpacing(6);
  new_ = new VXMNewBookmarkButton(outline_);
  new_->setToolTip(bookmarksText("New Bookmark \u2014 points at the current page and view"));
  delete_ = bookmarks_symbol_button("vxm.bookmarks.delete", "trash", outline_);
  delete_->setToolTip(bookmarksText("Delete the selected bookmark and everything under it"));
  edit_menu_button_ = new QToolButton(outline_);
  edit_menu_button_->setObjectName(QStringLiteral("vxm.bookmarks.menu"));
  edit_menu_button_->setText(bookmarksText("Bookmark"));
  edit_menu_button_->setFont(paletteFont(edit_menu_button_, 10));
  edit_menu_button_->setAutoRaise(true);
  edit_menu_button_->setPopupMode(QToolButton::InstantPopup);
  // Stays the same object for the life of the view; rebuildMenus() only exchanges its actions.
  edit_menu_ = new QMenu(edit_menu_button_);
  edit_menu_button_->setMenu(edit_menu_);
  header->addWidget(new_);
  header->addWidget(delete_);
  header->addStretch();
  header->addWidget(edit_menu_button_);
  column->addLayout(header);
  column->addWidget(vxm::palettes::paletteDivider(outline_));

  auto* listBox = new QWidget(outline_);
  list_or_empty_ = new QStackedLayout(listBox);
  // The first function makes an empty row widget, the second fills a widget for a given index. The
  // list may call the second again for a widget that showed another row before.
  list_ = new VXMLazyRowList(
      kBookmarkRowHeight, [this](QWidget* parent) -> QWidget* { return new VXMBookmarkRowView(*this, parent); },
      [this](QWidget* widget, size_t index) {
        auto* view = static_cast<VXMBookmarkRowView*>(widget);
        // visible_ dates from the last showModel(), and a page change can rebind before the next
        // one. An index past its end or an id that has left the model therefore gives an empty
        // row.
        const VXMBookmarkRow* row = index < visible_.size() ? vm_->row(visible_[index]) : nullptr;
        if (!row) return view->bindNothing();
        view->bind(*row, vm_->bookmarkForPage(currentPage()) == row->id);
      },
      listBox);
  list_->setObjectName(QStringLiteral("vxm.bookmarks.list"));
  list_->setEndMargins(2, 2);
  no_bookmarks_ = paletteEmptyState("bookmark", QStringLiteral("This document has no bookmarks."), 0, listBox);
  list_or_empty_->addWidget(list_);
  list_or_empty_->addWidget(no_bookmarks_);
  column->addWidget(listBox, 1);
  column->addWidget(vxm::palettes::paletteDivider(outline_));
  auto* help = paletteSecondaryLabel(
      bookmarksText("Click a bookmark to go to its destination. New Bookmark stores the page and view you are "
                    "looking at."),
      9, outline_);
  help->setWordWrap(true);
  help->setContentsMargins(8, 4, 8, 4);
  column->addWidget(help);
  column->addWidget(vxm::palettes::paletteDivider(outline_));
  summary_ = new VXMElidedLabel(outline_);
  summary_->setObjectName(QStringLiteral("vxm.bookmarks.summary"));
  summary_->setFont(paletteFont(summary_, 10));
  // Borrows the help label's palette, so both texts have the same secondary colour.
  summary_->setPalette(help->palette());
  summary_->setContentsMargins(8, 5, 8, 5);
  column->addWidget(summary_);

  connect(new_, &QToolButton::clicked, this, [this] { vm_->addBookmark(); });
  connect(delete_, &QToolButton::clicked, this, [this] { vm_->deleteSelected(); });

  follow(vm_, vm_->changes);
  // Scrolling the document moves the highlighted row.
  if (std::shared_ptr<VXMDocManager> doc = vm_->doc.lock())
    pages_watch_ = connect(doc.get(), &VXMDocManager::pagesChanged, this, [this] { list_->rebind(); });
  // The first fill comes last, because it touches nearly every widget made above. Page changes
  // only rebind the rows and do not come through here.
  showModel();
}

std::string VXMBookmarksPaletteView::content() const {
  QWidget* shown = contents_->currentWidget();
  return shown == unsupported_ ? "unsupported" : shown == reading_ ? "reading" : "outline";
}

// The cast holds because the list's factory makes no other widget type than VXMBookmarkRowView.
VXMBookmarkRowView* VXMBookmarksPaletteView::rowView(int64_t id) const {
  return static_cast<VXMBookmarkRowView*>(list_->rowWidgetOf(visible_, id));
}

int64_t VXMBookmarksPaletteView::currentPage() const { return VXMDocumentPages(vm_->doc).currentPageIndex(); }

void VXMBookmarksPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The constructor's showModel() ran before the view was on screen, so the options menu is
  // published again at each show.
  rebuildMenus();
}

void VXMBookmarksPaletteView::showModel() {
  show_pending_ = false;
  const VXMBookmarksVM& vm = *vm_;
  // An unsupported document wins over everything. The reading page needs loading and no rows at
  // once: a reload with 12 rows already present keeps the outline up.
  QWidget* shown = !vm.supported ? unsupported_ : vm.loading && vm.rows.empty() ? reading_ : outline_;
  contents_->setCurrentWidget(shown);
  // Must be complete before setRowCount() and rebind(), since binding a row reads visible_.
  visible_.clear();
  for (const VXMBookmarkRow* r : vm.visibleRows()) visible_.push_back(r->id);
  list_or_empty_->setCurrentWidget(vm.rows.empty() ? no_bookmarks_ : static_cast<QWidget*>(list_));
  list_->setRowCount(visible_.size());
  // A new title, selection or rename can leave the row count as it was, so the rows on screen are
  // bound again in any case.
  list_->rebind();
  const QString summary = QString::fromStdString(vxmOutlineSummary(vm));
  summary_->setFullText(summary);
  summary_->setToolTip(summary);
  new_->setEnabled(vm.canEdit());
  delete_->setEnabled(vm.canEdit() && vm.selected.has_value());
  edit_menu_button_->setEnabled(vm.canEdit());
  rebuildMenus();
}

// Builds new actions at every refresh, since their enabled states are worked out here and do not
// change afterwards. The previous actions stay in `old` until the end, where they are handed over
// together with their replacements.
void VXMBookmarksPaletteView::rebuildMenus() {
  const QList<QAction*> old = menu_actions_;
  edit_actions_.clear();
  menu_actions_.clear();
  VXMBookmarksVM& vm = *vm_;
  const bool edits = vm.canEdit();
  // The view is each action's parent, so no menu that lists one owns it.
  auto item = [this](QList<QAction*>& into, const char* title, bool enabled, std::function<void()> run) {
    auto* a = new QAction(bookmarksText(title), this);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [run] { run(); });
    into.push_back(a);
  };
  auto divider = [this](QList<QAction*>& into) {
    auto* a = new QAction(this);
    a->setSeparator(true);
    into.push_back(a);
  };
  // The actions hold the model weakly: they do not keep it alive, and one triggered after it has
  // gone does nothing.
  const std::weak_ptr<VXMBookmarksVM> weak = vm_;
  auto on = [weak](auto body) {
    return [weak, body] {
      if (std::shared_ptr<VXMBookmarksVM> m = weak.lock()) body(*m);
    };
  };
  item(edit_actions_, "New Bookmark", edits, on([](VXMBookmarksVM& m) { m.addBookmark(); }));
  item(edit_actions_, "Rename Bookmark", edits && vm.selected, on([](VXMBookmarksVM& m) { m.beginRename(); }));
  item(edit_actions_, "Delete Bookmark", edits && vm.selected, on([](VXMBookmarksVM& m) { m.deleteSelected(); }));
  divider(edit_actions_);
  const std::pair<const char*, VXMBookmarkMove> moves[] = {{"Move Up", VXMBookmarkMove::up},
                                                           {"Move Down", VXMBookmarkMove::down},
                                                           {"Indent", VXMBookmarkMove::indent},
                                                           {"Outdent", VXMBookmarkMove::outdent}};
  // planMove() decides whether a move is possible in the present outline; without a plan the item
  // is shown disabled. `kind = kind` makes a copy, because a C++17 lambda cannot capture a
  // structured binding by name.
  for (const auto& [title, kind] : moves)
    item(edit_actions_, title, edits && vm.planMove(kind).has_value(),
         on([kind = kind](VXMBookmarksVM& m) { m.move(kind); }));
  // clear() deletes only actions that the menu itself owns. These belong to the view, so the old
  // ones survive until they are handed over below.
  edit_menu_->clear();
  edit_menu_->addActions(edit_actions_);

  // The options menu starts with the very same eight entries as the header's menu, not copies, so
  // a state set on one shows in both. The list has to be complete before this line.
  menu_actions_ = edit_actions_;
  divider(menu_actions_);
  item(menu_actions_, "Expand All", !vm.rows.empty(), on([](VXMBookmarksVM& m) { m.expandAll(); }));
  item(menu_actions_, "Collapse All", !vm.rows.empty(), on([](VXMBookmarksVM& m) { m.collapseAll(); }));
  divider(menu_actions_);
  // Needs neither edit rights nor existing rows, so a document whose list came out empty can be
  // read again.
  item(menu_actions_, "Reload Bookmarks from Document", vm.supported,
       on([](VXMBookmarksVM& m) { m.refresh(true); }));
  publishOptionsMenu(this, menu_actions_, old);
}

// ---- registration ---------------------------------------------------------------------------

void registerBookmarksPalette() {
  // Passes false to refresh(), where the Reload item of the options menu passes true.
  registerPdfPalette<VXMBookmarksPaletteView>({"Bookmarks", "bookmark"}, &bookmarksVM,
                                              [](VXMBookmarksVM& vm) { vm.refresh(false); });
}

}  // namespace vxm::pdfui
