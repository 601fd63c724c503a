// The Links palette over a real drawing in its window (controller, drawing
// engine, offscreen), shown from Window ▸ Links: rows, badges and enabling
// for linked, missing, temporary and embedded images; Update Link and Embed
// Link reach the saved text as one undo step each; Relink, Extract and
// Extract All through the panel seam; Edit Original on a moved file alerts;
// a rewritten file comes back in when the application becomes active.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "app/controller/links/link_payload.h"
#include "app/controller/links_original.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/links/links_view.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/controller/links/links_test_util.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
using linkstest::FakePanels;
using linkstest::imageBytes;
using linkstest::PlainDir;
using vxm::links::VXMLinksPaletteRoot;
using vxm::links::VXMLinksPaletteView;
namespace fs = std::filesystem;

// An empty link leaves out both link attributes, which makes the image an embedded one. The link
// name is the last part of the path: a link ending in /a.png gets the name a.png. Values go in as
// they are, so they must not contain characters that XML needs escaped.
std::string links_window_image(const std::string& id, const std::string& link, const std::string& href) {
  std::string tag = "<image id=\"" + id + "\" x=\"10\" y=\"10\" width=\"64\" height=\"48\" xlink:href=\"" + href + "\"";
  if (!link.empty()) tag += " se:link-href=\"" + link + "\" se:link-name=\"" + fs::path(link).filename().string() + "\"";
  return tag + "/>\n";
}

struct LinksWindow {
  // The two directories are declared before the window, so the linked files are still there when
  // it closes. Images in this one count as having a lasting place; those in temp do not, which is
  // why the tests expect Extract for tp but not for lk.
  PlainDir plain;
  docwin::TempDir temp;  // under /tmp: a temporary location
  std::string linked, tmpLinked, pixels;
  std::unique_ptr<OpenWindow> w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  // The file as saved once the palette is up, set by show(). Undo checks compare against this and
  // not against the text built in the constructor.
  std::string baseline;

  LinksWindow() {
    pixels = imageBytes(16, 12);
    linked = (plain.path / "a.png").string();
    tmpLinked = (temp.path / "t.png").string();
    // Both files are written before the drawing opens, so their links can be resolved from the
    // start. The first holds the same bytes as the inline data; t.png has a picture of its own,
    // and its row is still expected to read as plainly linked.
    linkstest::spit(linked, pixels);
    linkstest::spit(tmpLinked, imageBytes(8, 8));
    const std::string uri = vxmBase64DataURI("image/png", pixels);
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:se=\"http://svg-edit.googlecode.com\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
        "<g id=\"l1\"><title>Layer 1</title>\n";
    svg += links_window_image("lk", linked, uri);
    // This file is never created, so the link is missing while the inline data is still good.
    svg += links_window_image("ms", (plain.path / "gone.png").string(), uri);
    svg += links_window_image("tp", tmpLinked, uri);
    svg += links_window_image("em", "", uri);
    svg += links_window_image("em2", "", uri);
    // The percent signs are not base64 characters, so there is nothing to decode. This image
    // stands for a row without a picture and for the failure in Extract All.
    svg += links_window_image("bad", "", "data:image/png;base64,%%%%");
    svg += "</g>\n</svg>\n";
    w = std::make_unique<OpenWindow>("links.svg", svg);
    vxm::links::registerLinksPalette();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (w->doc) manager->setActiveDoc(w->doc->doc_gui);
  }
  // The palette is hidden and the queue drained first, then the window is closed while the manager
  // is still registered. The shared pointer is cleared last.
  ~LinksWindow() {
    if (manager) manager->hidePalette("Links");
    settle();
    w.reset();
    VXMPaletteManager::setShared(nullptr);
  }
  void settleAll() {
    settle();
    ctltest::advance(0.25);
    settle();
  }
  // Saving comes after the palette has settled, so a test must call this before it compares
  // anything with the baseline.
  void show() {
    w->choose({"Window", "Links"});
    settleAll();
    baseline = saved();
  }
  // Null until the palette has been shown, since each step down from the panel may be absent.
  VXMLinksPaletteView* view() const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Links");
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    auto* root = chrome ? qobject_cast<VXMLinksPaletteRoot*>(chrome->body()) : nullptr;
    return root ? root->view() : nullptr;
  }
  VXMLinksVM& vm() const { return w->doc->doc_gui->panelState().svg_links_vm; }
  std::string saved() {
    w->trigger("saveDocument:");
    return docwin::slurp(w->file);
  }
  void undo() {
    w->trigger("undo:");
    settleAll();
  }
  QAction* menu(const char* title) { return view()->menuAction(QString::fromUtf8(title)); }
  // Selects the row in the palette, because the menu items are enabled according to that
  // selection. A disabled action would ignore the trigger without a word, so its state is asserted
  // first.
  void choose(const char* id, const char* title) {
    view()->select(id);
    QAction* a = menu(title);
    ASSERT_NE(a, nullptr) << title;
    ASSERT_TRUE(a->isEnabled()) << title;
    a->trigger();
    settleAll();
  }
  // Builds the row's context menu without popping it up and lists the titles, skipping separators.
  // A disabled item gets a suffix, as in "Update Link (off)", so one comparison covers presence,
  // order and state. The menu has no parent, so the unique_ptr deletes it.
  std::vector<std::string> rowMenu(const char* id) {
    std::vector<std::string> out;
    std::unique_ptr<QMenu> m(view()->buildRowMenu(*vm().item(id), nullptr));
    for (QAction* a : m->actions())
      if (!a->isSeparator()) out.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    return out;
  }
};

// The start tag of the element with the id.
std::string links_window_tag(const std::string& text, const std::string& id) {
  // The closing quote matters here: a search for em must not stop at em2. The cut from '<' to '>'
  // holds because base64 data contains neither character. An unknown id gives an empty string.
  const size_t at = text.find("id=\"" + id + "\"");
  if (at == std::string::npos) return {};
  const size_t open = text.rfind('<', at);
  return text.substr(open, text.find('>', at) - open + 1);
}

bool links_window_xmllint(const fs::path& file) {
  platform::RunOptions o;
  o.argv = {"xmllint", "--noout", file.string()};
  return platform::run_program(o).ok();
}

TEST(LinksWindow, RowsBadgesAndEnablingForEachKindOfImage) {
  LinksWindow t;
  ASSERT_TRUE(t.w->doc);
  t.show();
  ASSERT_NE(t.view(), nullptr);
  EXPECT_TRUE(t.view()->isEnabled());
  ASSERT_EQ(t.view()->rows().size(), 6u);
  // The image with undecodable data counts as a link but not as missing.
  EXPECT_EQ(t.view()->statusText().toStdString(), "6 Links \u00B7 1 missing");
  const struct {
    const char* id;
    const char* badge;
    const char* status;
  } rows[] = {{"lk", "link", "Linked \u00B7 64\u00D748"}, {"ms", "exclamationmark.triangle.fill", "Missing"},
              {"tp", "link", "Linked \u00B7 64\u00D748"}, {"em", "", "Embedded \u00B7 64\u00D748"}};
  // The size shown is the one drawn on the page, 64 by 48, not the 16 by 12 pixels of the data.
  // The missing image still shows a picture, since that comes from its inline copy.
  for (const auto& r : rows) {
    vxm::links::VXMLinkRowView* row = t.view()->row(r.id);
    ASSERT_NE(row, nullptr) << r.id;
    EXPECT_EQ(row->badgeSymbol(), r.badge) << r.id;
    EXPECT_EQ(row->statusLabel()->text().toStdString(), r.status) << r.id;
    EXPECT_TRUE(row->showsImage()) << r.id;
  }
  EXPECT_FALSE(t.view()->row("bad")->showsImage()) << "undecodable data shows the photo symbol";
  EXPECT_NE(t.view()->row("ms")->statusLabel()->toolTip().indexOf("could not be found"), -1);

  // Toolbar: nothing selected, only Update All.
  EXPECT_FALSE(t.view()->toolbarButton("link")->isEnabled());
  EXPECT_FALSE(t.view()->toolbarButton("pencil")->isEnabled());
  EXPECT_TRUE(t.view()->toolbarButton("arrow.clockwise")->isEnabled());
  EXPECT_FALSE(t.view()->toolbarButton("link")->icon().isNull());
  EXPECT_FALSE(t.view()->toolbarButton("arrow.right.to.line")->icon().isNull());

  // Update and Edit need the file to exist, Embed needs a link, and Extract needs an image without
  // a lasting file: an embedded one or one linked to a temporary location. The missing image can
  // still be embedded, because its data is in the drawing. In the row menu some items are left out
  // and others shown disabled, so the lists spell out both.
  const struct {
    const char* id;
    bool update, embed, extract, edit;
    std::vector<std::string> rowMenu;
  } cases[] = {
      {"lk", true, true, false, true,
       {"Go To Link", "Relink\u2026", "Update Link", "Embed Link", "Edit Original", "Show in File Manager"}},
      {"ms", false, true, false, false,
       {"Go To Link", "Relink\u2026", "Update Link (off)", "Embed Link", "Edit Original (off)",
        "Show in File Manager (off)"}},
      {"tp", true, true, true, true,
       {"Go To Link", "Relink\u2026", "Update Link", "Embed Link", "Extract\u2026", "Edit Original",
        "Show in File Manager"}},
      {"em", false, false, true, false, {"Go To Link", "Extract\u2026"}},
  };
  for (const auto& c : cases) {
    t.view()->select(c.id);
    EXPECT_EQ(t.menu("Update Link")->isEnabled(), c.update) << c.id;
    EXPECT_EQ(t.menu("Embed Link")->isEnabled(), c.embed) << c.id;
    EXPECT_EQ(t.menu("Extract\u2026")->isEnabled(), c.extract) << c.id;
    // One flag serves Edit Original, Show in File Manager and the pencil button, since the three
    // are expected to agree for each kind of image.
    EXPECT_EQ(t.menu("Edit Original")->isEnabled(), c.edit) << c.id;
    EXPECT_EQ(t.menu("Show in File Manager")->isEnabled(), c.edit) << c.id;
    EXPECT_TRUE(t.view()->toolbarButton("link")->isEnabled()) << c.id;
    EXPECT_EQ(t.view()->toolbarButton("pencil")->isEnabled(), c.edit) << c.id;
    EXPECT_EQ(t.rowMenu(c.id), c.rowMenu) << c.id;
  }
  EXPECT_TRUE(t.menu("Extract All Embedded\u2026")->isEnabled());
  QMenu* chromeMenu = vxm::palettes::VXMPaletteChromeView::of(t.view())->optionsMenu();
  ASSERT_NE(chromeMenu, nullptr);
  bool offered = false;
  for (QAction* a : chromeMenu->actions()) offered |= a->text() == QStringLiteral("Update All Links");
  EXPECT_TRUE(offered) << "the palette window's menu holds the palette's items";
}

TEST(LinksWindow, UpdateAndEmbedAreOneUndoStepEach) {
  LinksWindow t;
  ASSERT_TRUE(t.w->doc);
  t.show();
  // Other size and colour than the first picture, so the data in the saved tag can only match if
  // the file was read again.
  const std::string fresh = imageBytes(30, 20, "PNG", false, QColor(10, 200, 10));
  linkstest::spit(t.linked, fresh);
  t.choose("lk", "Update Link");
  const std::string updated = t.saved();
  EXPECT_NE(links_window_tag(updated, "lk").find(vxmBase64DataURI("image/png", fresh)), std::string::npos)
      << links_window_tag(updated, "lk").substr(0, 200);
  t.undo();
  // Undo takes back the drawing's data; the file on disk keeps the new picture.
  EXPECT_EQ(t.saved(), t.baseline) << "one undo gives the original bytes";

  t.choose("lk", "Embed Link");
  const std::string embedded = t.saved();
  // Embedding drops the link attribute from the tag, and the list's own flag has to follow, both
  // now and after the undo below.
  EXPECT_EQ(links_window_tag(embedded, "lk").find("se:link-href"), std::string::npos);
  EXPECT_FALSE(t.vm().item("lk")->linked);
  t.undo();
  EXPECT_EQ(t.saved(), t.baseline);
  EXPECT_TRUE(t.vm().item("lk")->linked) << "the list follows the undo";
}

TEST(LinksWindow, RelinkExtractAndExtractAllThroughThePanels) {
  LinksWindow t;
  ASSERT_TRUE(t.w->doc);
  t.show();
  // Stands in for the file panels: each answer is set beforehand in its field, and alerts are
  // collected instead of shown.
  FakePanels panels;
  const std::string other = (t.plain.path / "b.png").string();
  linkstest::spit(other, imageBytes(20, 20));
  panels.image = other;
  t.choose("ms", "Relink\u2026");
  std::string text = t.saved();
  EXPECT_NE(links_window_tag(text, "ms").find("se:link-href=\"" + other + "\""), std::string::npos);
  EXPECT_NE(links_window_tag(text, "ms").find("se:link-name=\"b.png\""), std::string::npos);
  // With a file that exists the image is no longer missing, so the status line loses its second
  // part.
  EXPECT_FALSE(t.vm().item("ms")->missing);
  EXPECT_EQ(t.view()->statusText().toStdString(), "6 Links");

  panels.save = (t.plain.path / "out.png").string();
  t.choose("em", "Extract\u2026");
  // The file written holds exactly the bytes that were encoded in the drawing. The element is then
  // linked to it, which takes em out of the Extract All below.
  EXPECT_EQ(linkstest::slurp(*panels.save), t.pixels);
  text = t.saved();
  EXPECT_NE(links_window_tag(text, "em").find("se:link-href=\"" + *panels.save + "\""), std::string::npos);

  PlainDir out;
  panels.folder = out.path.string();
  t.view()->performPaletteMenu(vxm::links::VXMLinkAction::extractAll);
  t.settleAll();
  // Of the images left, em2 is written and bad fails. The temporary tp is not written either,
  // although Extract on its own is offered for it: Extract All goes by embedded images. One file
  // and one failure in the alert account for this.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path), fs::directory_iterator()), 1)
      << "em2 written, bad not (em is linked now)";
  EXPECT_EQ(panels.alerts, std::vector<std::string>{"Extract All: 1 image could not be extracted."});
  text = t.saved();
  EXPECT_TRUE(links_window_xmllint(t.w->file));
}

TEST(LinksWindow, EditOriginalOnAMovedFileAlerts) {
  LinksWindow t;
  ASSERT_TRUE(t.w->doc);
  t.show();
  FakePanels panels;
  std::vector<std::string> opened;
  const auto saved = vxmLinkedOriginalOpener();
  // The opener is a process-wide function reached by reference, replaced here so that no outside
  // program starts and the paths can be recorded.
  vxmLinkedOriginalOpener() = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  t.choose("lk", "Edit Original");
  EXPECT_EQ(opened, std::vector<std::string>{t.linked});
  // Moved after one successful opening, so the second try differs from the first just in the file
  // being gone.
  fs::rename(t.linked, t.plain.path / "moved.png");
  t.choose("lk", "Edit Original");
  ASSERT_EQ(panels.alerts.size(), 1u);
  // Searching backwards from position 0 can match at the start alone, so this tests a prefix and
  // lets the alert say more after the path.
  EXPECT_EQ(panels.alerts[0].rfind("Edit Original: The original file could not be found:\n" + t.linked, 0), 0u);
  EXPECT_EQ(opened.size(), 1u);
  // Put back because the replacement refers to the local vector, which ends with this test.
  vxmLinkedOriginalOpener() = saved;
}

TEST(LinksWindow, ARewrittenFileComesBackWhenTheApplicationIsActiveAgain) {
  LinksWindow t;
  ASSERT_TRUE(t.w->doc);
  t.show();
  // At 700 pixels wide this picture is far larger than its place on the page, so the drawing is
  // expected to keep a scaled preview plus the full data in a separate attribute.
  const std::string fresh = imageBytes(700, 30, "PNG", false, QColor(0, 0, 255));
  linkstest::spit(t.linked, fresh);
  // The change is first just noticed: the row gets its warning badge. The new picture is brought
  // in by the activation notice that follows.
  t.vm().refreshModified();
  t.settleAll();
  EXPECT_EQ(t.view()->row("lk")->badgeSymbol(), "exclamationmark.triangle.fill") << "changed on disk";
  VXMLinksVM::notifyApplicationActive();
  t.settleAll();
  const std::string text = t.saved();
  const std::string tag = links_window_tag(text, "lk");
  EXPECT_NE(tag.find("se:orig-href=\"" + vxmBase64DataURI("image/png", fresh) + "\""), std::string::npos)
      << "the full copy";
  EXPECT_NE(tag.find("se:preview-scaled"), std::string::npos);
  EXPECT_TRUE(t.view()->row("lk")->previewTag());
  // The reload changed several attributes, yet one undo must bring back the baseline bytes.
  t.undo();
  EXPECT_EQ(t.saved(), t.baseline);
}

}  // namespace
