// The shared menu targets with no document, a drawing and a PDF document;
// symbol images; the menus' updates before they show.
#include <deque>

#include "app/menus/menu_symbols.h"
#include "app/menus/menu_targets.h"
#include "menu_test_util.h"

using namespace menutest;
using ctltest::FakePdfModel;
using ctltest::Fixture;
using ctltest::PalettesScope;

namespace {

// Open documents for the targets: each a controller with a recording responder.
struct Documents {
  struct Doc {
    std::unique_ptr<Fixture> fixture = std::make_unique<Fixture>();
    std::unique_ptr<RecordingResponder> responder = std::make_unique<RecordingResponder>();
  };
  std::deque<Doc> docs;  // open() hands out references that later opens keep valid
  Documents() {
    // The source is one object for the whole process and its lambdas keep this object's address,
    // so a Documents has to stay where it was made.
    VXMMenuDocumentSource& src = VXMMenuDocumentSource::shared();
    src.all = [this] {
      std::vector<VXMMenuDocument> out;
      for (Doc& d : docs) out.push_back({d.fixture->ctl, d.responder.get()});
      return out;
    };
    src.inWindowOrder = src.all;
    // The current document is the one opened first, not the latest; with none open there is no
    // value rather than a null controller.
    src.current = [this]() -> std::optional<VXMMenuDocument> {
      if (docs.empty()) return std::nullopt;
      return VXMMenuDocument{docs.front().fixture->ctl, docs.front().responder.get()};
    };
  }
  // Puts a default-made source back; the lambdas would otherwise point at a destroyed object when
  // the next test asks.
  ~Documents() { VXMMenuDocumentSource::shared() = {}; }
  // answers is the whole list of actions the responder says yes to. pdf gives the controller a
  // fake PDF model; without it the controller stays as the fixture made it. The reference holds
  // until docs is cleared.
  Doc& open(std::vector<std::string> answers, bool pdf = false) {
    docs.emplace_back();
    docs.back().responder->answers = std::move(answers);
    if (pdf) docs.back().fixture->ctl->pdf_model = std::make_shared<FakePdfModel>();
    return docs.back();
  }
};

}  // namespace

TEST(MenuTargets, EnabledStatesWithNoDocumentADrawingAndAPdfDocument) {
  app();
  Documents documents;
  VXMPaletteMenuTarget& palette = VXMPaletteMenuTarget::shared();
  VXMViewMenuTarget& view = VXMViewMenuTarget::shared();
  // The items are made and adopted before any document is open, so each later answer has to come
  // from a lookup at validation time.
  QAction* swatches = palette.adopt(vxmMakeItem("Swatches", "x_toggle_swatches_palette"));
  QAction* zoom = view.adopt(vxmMakeItem("Zoom In", "x_zoom_in"));
  QAction* share = vxmMakeItem("Share…", "x_share_document:", {}, 0, &VXMShareMenuTarget::shared());

  EXPECT_FALSE(vxmValidateItem(swatches)) << "no document";
  EXPECT_FALSE(vxmValidateItem(zoom));
  EXPECT_FALSE(vxmValidateItem(share));

  Documents::Doc& drawing = documents.open({"x_toggle_swatches_palette", "x_zoom_in"});
  EXPECT_TRUE(vxmValidateItem(swatches));
  EXPECT_TRUE(vxmValidateItem(zoom));
  EXPECT_FALSE(vxmValidateItem(share)) << "a drawing is not shared";
  // enabled changes only validateMenuItem(); respondsToAction() still says yes. That tells the two
  // targets apart: Zoom In goes off, Swatches stays on.
  drawing.responder->enabled = false;
  EXPECT_FALSE(vxmValidateItem(zoom)) << "the view target asks the object that implements the action";
  EXPECT_TRUE(vxmValidateItem(swatches)) << "the palette target only asks whether the controller responds";
  drawing.responder->enabled = true;

  // Destroys the drawing's controller and responder, so the drawing reference is dead from here.
  // It also makes the PDF the front document, the one current returns.
  documents.docs.clear();
  Documents::Doc& pdf = documents.open({"x_share_document:"}, true);
  EXPECT_TRUE(vxmValidateItem(share));
  EXPECT_FALSE(vxmValidateItem(swatches)) << "the PDF document's controller does not answer it";

  // Choosing forwards to the controller's responder with the item as sender.
  EXPECT_TRUE(vxmSendItemAction(share));
  EXPECT_EQ(pdf.responder->performed, (std::vector<std::string>{"x_share_document:"}));
  for (QAction* a : {swatches, zoom, share}) delete a;
}

TEST(MenuTargets, ThePalettesActiveDocumentComesFirstAndAdoptionRules) {
  app();
  Documents documents;
  PalettesScope palettes;
  Documents::Doc& first = documents.open({"x_toggle_info_palette"});
  Documents::Doc& second = documents.open({"x_toggle_info_palette"});
  // The source's current document is still the first one, docs.front(). Both answer the action, so
  // only the palettes' active document can send it to the second.
  VXMPaletteManager::shared().setActiveDoc(second.fixture->ctl);
  QAction* info = VXMPaletteMenuTarget::shared().adopt(vxmMakeItem("Info", "x_toggle_info_palette"));
  EXPECT_TRUE(vxmSendItemAction(info));
  EXPECT_TRUE(first.responder->performed.empty());
  EXPECT_EQ(second.responder->performed.size(), 1u);

  // An item that already has a target keeps it and is not recorded.
  RecordingResponder own;
  QAction* kept = vxmMakeItem("Kept", "x_only_mine", {}, 0, &own);
  VXMViewMenuTarget::shared().adopt(kept);
  EXPECT_EQ(vxmItemTarget(kept), &own);
  EXPECT_FALSE(VXMViewMenuTarget::shared().owns("x_only_mine"));
  // Two items with one action share the decision.
  QAction* a = VXMViewMenuTarget::shared().adopt(vxmMakeItem("A", "x_shared_action"));
  // b never goes through adopt(). Its action was recorded when a was adopted, and that is enough
  // for the view target to decide for b too.
  QAction* b = vxmMakeItem("B", "x_shared_action");
  vxmSetItemTarget(b, &VXMViewMenuTarget::shared());
  // Only the second document answers the new action, so its enabled flag alone decides the four
  // checks below.
  second.responder->answers.push_back("x_shared_action");
  EXPECT_TRUE(vxmValidateItem(a));
  EXPECT_TRUE(vxmValidateItem(b));
  second.responder->enabled = false;
  EXPECT_FALSE(vxmValidateItem(a));
  EXPECT_FALSE(vxmValidateItem(b));
  for (QAction* x : {info, kept, a, b}) delete x;
}

// An action with a symbol wins over the title: copy: gives doc.on.doc although the title is Paste
// In Back. Then the title counts, first whole, then without its ellipsis, and last by prefix.
// Select All… is found as Select All, but Keyboard Shortcuts does not find the key Keyboard
// Shortcuts….
TEST(MenuSymbols, LookupOrderActionTitleEllipsisPrefix) {
  const VXMSymbolTables& edit = VXMMenuSymbolTables::edit();
  struct Case {
    const char* action;
    const char* title;
    const char* symbol;
  } cases[] = {
      {"undo:", "Undo Move", "arrow.uturn.backward"},      // by action
      {"", "Undo Typing", "arrow.uturn.backward"},         // by prefix
      {"x_paste_in_front", "Paste In Front", "arrow.up.doc.on.clipboard"},  // by title
      {"copy:", "Paste In Back", "doc.on.doc"},           // action before title
      {"", "Keyboard Shortcuts…", "keyboard"},            // a key with its ellipsis
      {"", "Select All…", "checklist"},                   // the title again without "…"
      {"", "Keyboard Shortcuts", ""},                     // never a key that has one
      {"", "&Copy", ""},                                  // mnemonic gone, but no such title
      {"", "Sele&ct All", "checklist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(vxmSymbolFor(edit, c.action, c.title), c.symbol);
  }
  EXPECT_EQ(vxmSymbolFor(VXMMenuSymbolTables::view(), "", "Fit Page in Window"),
            "arrow.up.left.and.down.right.magnifyingglass");

  struct FileCase {
    const char* action;
    const char* title;
    const char* symbol;
  } files[] = {
      {"x_export_compressed", "Export with Compression…", "doc.zipper"},
      {"x_export_docx", "Export Word (.docx)…", "doc.richtext"},
      {"x_place", "Place…", "photo.badge.plus"},
      {"runPageLayout:", "Print Setup", "doc.plaintext"},  // the action decides before any title
      {"saveDocumentAs:", "Save As…", "square.and.arrow.down.on.square"},
      {"", "Open Recent", "clock.arrow.circlepath"},
      {"x_whatever", "Something Else", ""},
  };
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(vxmFileMenuSymbolFor(c.action, c.title), c.symbol);
  }
}

TEST(MenuSymbols, ImagesAreCachedAndMissingOnesAskedAgain) {
  app();
  VXMMenuSymbolImages& images = VXMMenuSymbolImages::shared();
  // Pictures cached by an earlier test would answer without asking the source, and the counts
  // below would come out short.
  images.clear();
  std::map<std::string, int> asked;
  QPixmap pixel(4, 4);
  pixel.fill(Qt::black);
  // Only trash has a picture; other names get a null icon. The lambda writes to asked and reads
  // pixel by reference, so it must be taken out before they go.
  images.source = [&](const std::string& name) {
    ++asked[name];
    return name == "trash" ? QIcon(pixel) : QIcon();
  };
  std::unique_ptr<QMenu> edit(makeMenu("Edit", {{"Clear", "delete:"}, {"Mystery", "x_mystery"}, {"Undo", "undo:"}}));
  QAction* mystery = edit->actions()[1];
  // Copies of a QIcon share one cacheKey, so an equal key later shows that the item's own icon was
  // not replaced.
  const QIcon before(pixel);
  mystery->setIcon(before);
  vxmApplySymbols(edit.get(), VXMMenuSymbolTables::edit(), true);
  // The second pass is what tells cached from uncached: trash comes from the cache and stays at 1,
  // while the Undo symbol's null icon is not kept and reaches 2.
  vxmApplySymbols(edit.get(), VXMMenuSymbolTables::edit(), true);
  EXPECT_FALSE(edit->actions()[0]->icon().isNull());
  EXPECT_EQ(asked["trash"], 1) << "rendered once";
  EXPECT_EQ(asked["arrow.uturn.backward"], 2) << "a symbol without an image is asked again";
  EXPECT_EQ(mystery->icon().cacheKey(), before.cacheKey()) << "an item without a symbol keeps its image";
  images.source = nullptr;
  images.clear();
}

// Building the menus at launch draws no picture; each menu's pictures come
// when it first opens (its submenus' with it), and stay.
TEST(MenuSymbols, PicturesAreDrawnWhenAMenuFirstOpens) {
  app();
  VXMMenuSymbolImages& images = VXMMenuSymbolImages::shared();
  images.clear();
  int asked = 0;
  QPixmap pixel(4, 4);
  pixel.fill(Qt::black);
  images.source = [&](const std::string&) {
    ++asked;
    return QIcon(pixel);
  };
  MainMenu main;
  main.add("App", {});
  QMenu* file = main.add("File", {{"Open…", "openDocument:"}, {"Save As…", "saveDocumentAs:"}});
  QMenu* edit = main.add("Edit", {{"Undo", "undo:"}, {"Clear", "delete:"}});
  main.add("Format", {});
  main.add("Help", {});  // five menus: the built View menu comes in
  auto b = builderFor(main.root.get());
  b->installMenus();
  EXPECT_EQ(asked, 0) << "no picture drawn while the menus are built";
  QMenu* view = nullptr;
  for (QAction* top : main.root->actions())
    if (top->menu() && vxmPlainTitle(top->menu()->title()) == "View") view = top->menu();
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* title;
    QMenu* menu;
    const char* item;
  } const cases[] = {{"File", file, "Save As…"}, {"Edit", edit, "Undo"}, {"View", view, "Zoom In"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QAction* item = itemTitled(c.menu, c.item);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->icon().isNull());
    // Stands for opening the menu: the updates hang on this signal, and no popup has to be shown
    // for them to run.
    Q_EMIT c.menu->aboutToShow();
    EXPECT_FALSE(item->icon().isNull()) << "drawn as the menu opens";
    EXPECT_TRUE(item->isIconVisibleInMenu());
  }
  images.source = nullptr;
  images.clear();
}

TEST(MenuUpdates, WindowCheckMarksFollowThePalettesAndFillAndCenterGo) {
  app();
  PalettesScope palettes;
  MainMenu main;
  main.add("App", {});
  QMenu* window = main.add("Window", {{"Fill", "x_fill"}, {"Minimize", "performMiniaturize:"}});
  // b is declared after main and so destroyed first; its mainMenu function holds the bare root
  // pointer.
  auto b = builderFor(main.root.get());
  b->installMenus();
  EXPECT_EQ(itemTitled(window, "Fill"), nullptr) << "removed on patching";

  vxmInsertItem(window, 0, vxmMakeItem("Center", "x_center"));  // the system adds them again
  palettes.palettes->visible = {"Swatches"};
  Q_EMIT window->aboutToShow();
  EXPECT_EQ(itemTitled(window, "Center"), nullptr);
  EXPECT_TRUE(itemTitled(window, "Swatches")->isChecked());
  EXPECT_FALSE(itemTitled(window, "Text")->isChecked());
  // Clearing the set and opening again shows that the mark is read from the palettes at each
  // opening, not switched on once.
  palettes.palettes->visible.clear();
  Q_EMIT window->aboutToShow();
  EXPECT_FALSE(itemTitled(window, "Swatches")->isChecked());
}

TEST(MenuUpdates, TheFileMenuIsCleanedEachTimeItOpens) {
  MainMenu main;
  main.add("App", {});
  QMenu* file = main.add("File", {{"Open…", "openDocument:"}, {"Print…", "printDocument:"}});
  auto b = builderFor(main.root.get());
  b->installMenus();
  // These three come in after installMenus(), so only the update on opening can remove or rewire
  // them.
  vxmInsertItem(file, -1, vxmMakeItem("New", "newDocument:"));
  vxmInsertItem(file, -1, vxmMakeItem("Revert To", ""));
  // Print… was rewired by installMenus() already, so at the opening Print Again… is the first item
  // that still has printDocument:.
  vxmInsertItem(file, -1, vxmMakeItem("Print Again…", "printDocument:"));
  Q_EMIT file->aboutToShow();
  EXPECT_EQ(itemTitled(file, "New"), nullptr);
  EXPECT_EQ(itemTitled(file, "Revert To"), nullptr);
  EXPECT_EQ(vxmItemAction(itemTitled(file, "Print…")), "x_print");
  EXPECT_EQ(vxmItemAction(itemTitled(file, "Print Again…")), "x_print") << "the first printDocument: left is rewired";
}
