/*
 * Builds the palette panel over the shared scripts model: a two-section list, a run button, file
 * actions and an output box. The model holds the truth; buttons, menu items and list clicks change
 * it or call it, and render() then copies its selection, busy flag and output back into the
 * widgets. Changes made elsewhere arrive through vm_.onChanged, which also ends in render(). The
 * syncing_ flag keeps that copying from being taken for a user's click. The constructor must
 * create the widgets and the five menu actions before its first render(), which uses them all.
 */
#include "app/shell/appkit_utils.h"
#include "services/scripting/ui/scripts_palette_view.h"

#include <QAction>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "services/scripting/scripts_vm.h"
#include "services/scripting/ui/script_console_window.h"
#include "services/scripting/ui/script_palette_dialogs.h"

namespace vxm::scripting {

namespace {

// Holds a script's path as text on its row. Section heads never get this role, so an invalid
// QVariant here means the row is not a script.
constexpr int kScriptsUrlRole = Qt::UserRole + 1;

QString scriptsPathText(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The output's ground: the text colour at 6 % in a rounded rectangle.
class ScriptsOutputGround : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = palette().color(QPalette::WindowText);
    c.setAlphaF(0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
};

// The button is made without a parent; adding it to a layout installed on the panel gives it one,
// and with it an owner.
QToolButton* scriptsBorderless(const char* icon, const char* name) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setIcon(icons::icon(icon));
  b->setAutoRaise(true);
  QFont f = b->font();
  f.setPointSize(12);
  b->setFont(f);
  return b;
}

}  // namespace

// Hands over the file and its parent folder, so the folder is at hand when the file itself can't
// be shown selected.
void revealInFileManager(const std::filesystem::path& file) {
  vxmRevealInFileManager(scriptsPathText(file).toStdString(), scriptsPathText(file.parent_path()).toStdString());
}

// Fills both openers. An opener left empty is allowed too: the panel tests each before calling it
// and then does nothing.
ScriptsPaletteOpeners ScriptsPaletteOpeners::desktop() {
  ScriptsPaletteOpeners o;
  o.revealFolder = [](const std::filesystem::path& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(scriptsPathText(folder)));
  };
  o.showFile = revealInFileManager;
  return o;
}

VXMScriptsPanelView::VXMScriptsPanelView(VXMPaletteManager& manager, VXMScriptsVM& vm,
                                         VXMScriptConsoleManager& consoles, ScriptsPaletteOpeners openers,
                                         QWidget* parent)
    : QWidget(parent), manager_(manager), vm_(vm), consoles_(consoles), openers_(std::move(openers)) {
  // The manager, model and console manager are held by reference, so they must outlive the panel;
  // the destructor still writes to the model.
  setObjectName("vxm.scripts.panel");
  setMinimumSize(260, 240);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);

  auto* header = new QHBoxLayout;
  header->addStretch(1);
  QToolButton* reload = scriptsBorderless("arrow.clockwise", "vxm.scripts.reload");
  reload->setToolTip(QStringLiteral("Reload"));
  header->addWidget(reload);
  column->addLayout(header);

  list_ = new QTreeWidget;
  list_->setObjectName("vxm.scripts.list");
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumHeight(120);
  list_->setFrameShape(QFrame::NoFrame);
  list_->viewport()->setAutoFillBackground(false);
  column->addWidget(list_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  run_ = new QPushButton(icons::icon("play.fill"), QStringLiteral("Run"));
  run_->setObjectName("vxm.scripts.run");
  QFont f = run_->font();
  f.setPointSize(12);
  run_->setFont(f);
  buttons->addWidget(run_);
  buttons->addStretch(1);
  rename_ = scriptsBorderless("pencil", "vxm.scripts.rename");
  delete_ = scriptsBorderless("trash", "vxm.scripts.delete");
  reveal_ = scriptsBorderless("folder", "vxm.scripts.reveal");
  reveal_->setToolTip(QStringLiteral("Reveal Scripts folder"));
  for (QToolButton* b : {rename_, delete_, reveal_}) buttons->addWidget(b);
  column->addLayout(buttons);

  auto* ground = new ScriptsOutputGround;
  auto* groundLayout = new QVBoxLayout(ground);
  groundLayout->setContentsMargins(0, 0, 0, 0);
  outputArea_ = new QScrollArea;
  outputArea_->setObjectName("vxm.scripts.outputArea");
  // The label follows the viewport's width, which lets word wrap work; longer output then scrolls
  // within the 120-pixel limit.
  outputArea_->setWidgetResizable(true);
  outputArea_->setFrameShape(QFrame::NoFrame);
  outputArea_->setAutoFillBackground(false);
  outputArea_->viewport()->setAutoFillBackground(false);
  outputArea_->setMinimumHeight(60);
  outputArea_->setMaximumHeight(120);
  output_ = new QLabel;
  output_->setObjectName("vxm.scripts.output");
  // Script output is shown literally; with automatic format detection, text such as <b>x</b> could
  // be rendered as markup.
  output_->setTextFormat(Qt::PlainText);
  output_->setWordWrap(true);
  output_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  output_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  output_->setContentsMargins(6, 6, 6, 6);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(11);
  output_->setFont(mono);
  outputArea_->setWidget(output_);
  groundLayout->addWidget(outputArea_);
  column->addWidget(ground);
  // The ground has no member of its own. render() finds it through this property and hides it
  // whole, since hiding only the scroll area would leave the tinted box.
  outputArea_->setProperty("ground", QVariant::fromValue<QObject*>(ground));

  // Makes one options-menu action, owned by the panel. Each runs its step and then renders, so the
  // steps themselves need not refresh the view.
  const auto item = [this](const char* title, std::function<void()> act) {
    auto* a = new QAction(QString::fromUtf8(title), this);
    QObject::connect(a, &QAction::triggered, this, [this, act] {
      act();
      render();
    });
    menu_.append(a);
  };
  // The order matters: render() enables Edit, Rename and Show by their positions 2, 3 and 4 in
  // menu_. An item inserted before them shifts those indexes.
  item("New Script", [this] { vm_.newScript(); });
  item("Add Script\u2026", [this] { vxmImportScriptsWithPanel(vm_); });
  item("Edit Script\u2026", [this] { editSelected(); });
  item("Rename Script\u2026", [this] { vxmRenameSelectedScript(vm_); });
  item("Show in File Manager", [this] { showSelectedInFileManager(); });

  QObject::connect(reload, &QToolButton::clicked, this, [this] {
    vm_.reload();
    render();
  });
  QObject::connect(run_, &QPushButton::clicked, this, [this] { runSelected(); });
  QObject::connect(rename_, &QToolButton::clicked, this, [this] {
    vxmRenameSelectedScript(vm_);
    render();
  });
  QObject::connect(delete_, &QToolButton::clicked, this, [this] {
    vm_.deleteSelected();
    render();
  });
  QObject::connect(reveal_, &QToolButton::clicked, this, [this] { revealScriptsFolder(); });
  // A user's choice goes to the model first and is then rendered back. During render() the signal
  // is ignored, as clearing the list would otherwise reset the model's selection.
  QObject::connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (syncing_) return;
    const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
    const QVariant url = chosen.isEmpty() ? QVariant() : chosen.front()->data(0, kScriptsUrlRole);
    if (url.isValid())
      vm_.selection = std::filesystem::path(url.toString().toStdString());
    else
      vm_.selection.reset();
    render();
  });
  // A double-click on a section head carries no path and opens nothing.
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row, int) {
    const QVariant url = row ? row->data(0, kScriptsUrlRole) : QVariant();
    if (url.isValid()) openIDs({std::filesystem::path(url.toString().toStdString())});
  });
  // The callback holds a guarded pointer, so a change reported after the panel is gone finds null
  // and does nothing.
  QPointer<VXMScriptsPanelView> self(this);
  vm_.onChanged = [self] {
    if (self) self->render();
  };
  render();
}

VXMScriptsPanelView::~VXMScriptsPanelView() { vm_.onChanged = nullptr; }

// Matches the full title, ellipsis included: "Edit Script" finds nothing where the item reads
// "Edit Script…".
QAction* VXMScriptsPanelView::menuItem(const QString& title) const {
  for (QAction* a : menu_)
    if (a->text() == title) return a;
  return nullptr;
}

// Looks one level below the section heads and compares path texts exactly; two spellings of the
// same file don't match.
QTreeWidgetItem* VXMScriptsPanelView::row(const std::filesystem::path& url) const {
  const QString wanted = scriptsPathText(url);
  for (int s = 0; s < list_->topLevelItemCount(); ++s) {
    QTreeWidgetItem* section = list_->topLevelItem(s);
    for (int i = 0; i < section->childCount(); ++i)
      if (section->child(i)->data(0, kScriptsUrlRole).toString() == wanted) return section->child(i);
  }
  return nullptr;
}

void VXMScriptsPanelView::keyPressEvent(QKeyEvent* event) {
  // Return without modifiers is Run's key (the list passes it on).
  const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  // Enter on the number pad arrives with KeypadModifier, so it counts as plain; Shift+Return does
  // not and goes to the base class.
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // The key is accepted even while Run is disabled, so it does not travel on to a parent widget
    // during a run.
    if (run_->isEnabled()) runSelected();
    return event->accept();
  }
  QWidget::keyPressEvent(event);
}

void VXMScriptsPanelView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Others write the library too (the AI Script Console saves into it).
  render();
  // The chrome is looked up on each show rather than in the constructor, when the panel may not
  // yet sit inside one. Without a chrome the menu is simply not offered.
  if (palettes::VXMPaletteChromeView* chrome = palettes::VXMPaletteChromeView::of(this)) chrome->setOptionsItems(menu_);
}

void VXMScriptsPanelView::rebuildList() {
  // The list is rebuilt only when the scripts changed, so a click's selection stands.
  QStringList now;
  // Each script becomes its path plus a mark for its kind, such as "/s/a|u" for an imported one. A
  // changed path, kind or order forces a rebuild; a display name that changes alone does not.
  for (const VXMScript& s : vm_.scripts) now << scriptsPathText(s.url) + (s.builtin ? "|d" : "|u");
  // The count test covers an empty library: its empty list equals the unset property, yet the Demo
  // head must still be made the first time. After that one head exists and the rebuild is skipped.
  if (list_->property("shown").toStringList() == now && list_->topLevelItemCount() > 0) return;
  list_->setProperty("shown", now);
  list_->clear();
  const auto section = [this](const QString& title) {
    auto* head = new QTreeWidgetItem(list_, QStringList{title});
    // Enabled but not selectable, so a head can't become the selected row.
    head->setFlags(Qt::ItemIsEnabled);
    QFont f = head->font(0);
    f.setBold(true);
    f.setPointSize(11);
    head->setFont(0, f);
    head->setForeground(0, palette().color(QPalette::PlaceholderText));
    head->setExpanded(true);
    return head;
  };
  // Demo is made first and stands even when empty. Imported is made at the first script that isn't
  // built in, so it comes second whatever the order of the scripts.
  QTreeWidgetItem* demo = section(QStringLiteral("Demo"));
  QTreeWidgetItem* imported = nullptr;
  for (const VXMScript& s : vm_.scripts) {
    QTreeWidgetItem* parent = demo;
    if (!s.builtin) {
      if (!imported) imported = section(QStringLiteral("Imported"));
      parent = imported;
    }
    auto* row = new QTreeWidgetItem(parent, QStringList{QString::fromStdString(s.displayName())});
    row->setIcon(0, icons::icon(s.builtin ? "wand.and.stars" : "doc.text"));
    // row() and the click handlers find the script by this text, so it must be made by the same
    // scriptsPathText().
    row->setData(0, kScriptsUrlRole, scriptsPathText(s.url));
    row->setToolTip(0, QString::fromStdString(s.displayName()) +
                           QString::fromUtf8(" \u2014 double-click to open it in its own Script Console (edit, run, save)"));
  }
  list_->expandAll();
}

void VXMScriptsPanelView::render() {
  // Rebuilding and reselecting are the model's own state shown, not the user's choice.
  syncing_ = true;
  rebuildList();
  // A selected path with no row, such as a deleted script's, gives null and clears the highlight;
  // the model's selection is left as it is.
  QTreeWidgetItem* selected = vm_.selection ? row(*vm_.selection) : nullptr;
  if (selected) {
    list_->setCurrentItem(selected);
    selected->setSelected(true);
  } else {
    list_->clearSelection();
  }
  // Lowered only after the last change to the list's selection. What follows touches no selection.
  syncing_ = false;
  const std::optional<VXMScript> script = vm_.selectedScript();
  // False with no selection as well as for a built-in script, so rename and delete need a selected
  // imported one.
  const bool imported = script && !script->builtin;
  run_->setText(vm_.busy ? QString::fromUtf8("Running\u2026") : QStringLiteral("Run"));
  run_->setEnabled(!vm_.busy && script.has_value());
  rename_->setEnabled(imported);
  rename_->setToolTip(imported ? QStringLiteral("Rename the selected script (renames its file in your Scripts folder)")
                               : QString::fromUtf8("Select an imported script to rename it \u2014 Demo scripts are "
                                                   "built in and read-only"));
  delete_->setVisible(imported);
  output_->setText(QString::fromStdString(vm_.output));
  if (auto* ground = qobject_cast<QWidget*>(outputArea_->property("ground").value<QObject*>()))
    ground->setVisible(!vm_.output.empty());
  // Positions from the constructor: 2 is Edit, 3 is Rename, 4 is Show in File Manager. New and Add
  // stay enabled.
  menu_[2]->setEnabled(script.has_value());
  menu_[3]->setEnabled(imported);
  menu_[4]->setEnabled(script.has_value());
}

void VXMScriptsPanelView::runSelected() {
  const std::optional<VXMScript> script = vm_.selectedScript();
  if (!script) return;
  // The local shared pointer keeps the document alive during the call, which gets only a raw
  // pointer; that pointer is null when there is no active document.
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  vm_.requestRun(*script, doc.get());
  render();
}

// Opens one console at most: the first script in library order whose path is in the set. Given {a,
// b} and a library listing b before a, b opens. Paths the library doesn't hold are passed over.
void VXMScriptsPanelView::openIDs(const std::set<std::filesystem::path>& urls) {
  for (const VXMScript& s : vm_.scripts) {
    if (!urls.count(s.url)) continue;
    // Selecting and rendering first makes the list highlight the script whose console opens.
    vm_.selection = s.url;
    render();
    consoles_.open_console(s);
    return;
  }
}

void VXMScriptsPanelView::revealScriptsFolder() {
  if (const std::optional<std::filesystem::path> folder = vm_.userScriptsFolder(); folder && openers_.revealFolder)
    openers_.revealFolder(*folder);
}

void VXMScriptsPanelView::editSelected() {
  // Goes through openIDs(), so editing from the menu and double-clicking a row take the same path.
  if (const std::optional<VXMScript> script = vm_.selectedScript()) openIDs({script->url});
}

void VXMScriptsPanelView::showSelectedInFileManager() {
  // Normalising is done on the text alone, without reading the disk: "/s/x/../a" becomes "/s/a".
  if (const std::optional<VXMScript> script = vm_.selectedScript(); script && openers_.showFile)
    openers_.showFile(script->url.lexically_normal());
}

// A plain host with no margins of its own. The panel is its child and is deleted with it.
VXMScriptsPaletteRoot::VXMScriptsPaletteRoot(VXMPaletteManager& manager, VXMScriptsVM& vm,
                                             VXMScriptConsoleManager& consoles, QWidget* parent)
    : QWidget(parent), view_(new VXMScriptsPanelView(manager, vm, consoles, ScriptsPaletteOpeners::desktop(), this)) {
  setObjectName("vxm.scripts.root");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

}  // namespace vxm::scripting
