// The Character Styles and Paragraph Styles palettes in a real document
// window: opened from the Window menu over a real palette manager, on a
// drawing with point text and area text. Over the native engine they show
// the empty state with creation disabled; over a test engine that serves
// styles from fixtures (and records its writes) a click applies a style on
// the canvas as one undo step, and the options dialogs send exactly what was
// set, survive a refusal and never send a new colour's placeholder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../objects/object_palettes_test_util.h"
#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "canvas/view/skia_view.h"
#include "engines/core/engine_defaults.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "engines/core/text_edit_state.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/palettes.h"
#include "palettes/styles/style_options_dialog.h"
#include "palettes/styles/object_style_dialog.h"
#include "palettes/styles/object_styles_view.h"
#include "palettes/styles/style_palette_view.h"
#include "palettes/styles/text_wrap_view.h"
#include "platform/core/run_program.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
namespace vp = vxm::palettes;
using nlohmann::json;

// Drives the style, text wrap and object style palettes with real clicks and keys in an open
// document window. StylesWindow opens a drawing and a palette manager; an engine lookup set on a
// palette then swaps in a fixture engine that serves lists and records writes, while the canvas
// keeps editing the real drawing. Modal dialogs block the code that opens them, so a test arms
// styleWindowWhenModal before the click, and its timer drives the dialog from within. A new lookup
// takes effect with the next load, and settle lets queued work finish before the checks.
const char* const kStylesDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <text id=\"point\" x=\"20\" y=\"60\" font-family=\"DejaVu Sans\" font-size=\"28\">Hello styles</text>\n"
    "  <text id=\"area\" x=\"20\" y=\"120\" font-family=\"DejaVu Sans\" font-size=\"14\" "
    "data-vxm-area=\"300,150\" data-vxm-text=\"one two&#10;three four\"/>\n"
    "</svg>\n";

// Shout carries its formatting twice: as resolved values (size is the number 20) and under "own"
// as texts ("20"). The tests click it as row 1, because the none style is row 0.
const char* const kCharacterStyles =
    R"([{"self":"CharacterStyle/$ID/[No character style]","name":"[No character style]","none":true},)"
    R"({"self":"CharacterStyle/Shout","name":"Shout","font":"DejaVu Serif","fontStyle":"Bold","size":20,)"
    R"("fillHex":"#FF0000","fillRef":"Color/Red","own":{"font":"DejaVu Serif","size":"20"}},)"
    R"({"self":"CharacterStyle/Quiet","name":"Quiet","unwritable":["skew"]}])";
// The palette shows the second row as "[Basic Paragraph]" because of its flag, whatever its name.
// The alignment and indents of the third are what the paragraph test finds again in the saved
// drawing.
const char* const kParagraphStyles =
    R"([{"self":"ParagraphStyle/$ID/[No paragraph style]","name":"[No paragraph style]","none":true},)"
    R"({"self":"ParagraphStyle/$ID/NormalParagraphStyle","name":"Basic","basic":true},)"
    R"({"self":"ParagraphStyle/Centred","name":"Centred","align":"c","indentLeft":12,"indentFirst":6}])";
const char* const kSwatches = R"([{"id":"Color/Red","name":"Red","hex":"#FF0000"},{"id":"Color/Blue","name":"Blue","hex":"#0000FF"}])";

// Serves the fixtures' lists and records every write; a list answer can be held back.
class StyleFixtureEngine : public VXMEngineDefaults {
 public:
  std::string charList = kCharacterStyles, paraList = kParagraphStyles, swatchList = kSwatches;
  std::vector<std::string> writes;
  std::vector<json> replies;  // answered in order, then refusals
  std::string swatchAnswer;
  bool holdLists = false;
  std::vector<std::function<void()>> held;

  void js_char_styles_a(VXMCompletion<std::string> done) override { list(charList, std::move(done)); }
  void js_para_styles_a(VXMCompletion<std::string> done) override { list(paraList, std::move(done)); }
  // Answered at once even while lists are held, so a held load of the character palette leaves
  // exactly one answer waiting.
  void js_swatch_get_library_a(VXMCompletion<std::string> done) override { answer(std::move(done), swatchList); }
  void js_char_style_create_a(const VXMJSON& o, VXMCompletion<VXMJSON> done) override {
    write("char_create " + o.dump(), std::move(done));
  }
  void js_char_style_edit_a(const std::string& id, const VXMJSON& o, VXMCompletion<VXMJSON> done) override {
    write("char_edit " + id + " " + o.dump(), std::move(done));
  }
  void js_para_style_create_a(const VXMJSON& o, VXMCompletion<VXMJSON> done) override {
    write("para_create " + o.dump(), std::move(done));
  }
  void js_para_style_edit_a(const std::string& id, const VXMJSON& o, VXMCompletion<VXMJSON> done) override {
    write("para_edit " + id + " " + o.dump(), std::move(done));
  }
  void js_swatch_create_a(const std::string& name, const std::string& hex,
                          const std::optional<std::vector<double>>&, VXMCompletion<std::string> done) override {
    // Goes into the same log as the style writes, which lets a test check that the swatch came
    // first. It uses up no entry of replies, and the default empty answer means that no swatch was
    // made.
    writes.push_back("swatch_create " + name + " " + hex);
    answer(std::move(done), swatchAnswer);
  }

 private:
  void list(const std::string& text, VXMCompletion<std::string> done) {
    if (!holdLists) return answer(std::move(done), text);
    // The text is captured by value, so the late answer carries the list as it was when asked for.
    held.push_back([done, text] { done(VXMResult<std::string>(text)); });
  }
  void write(std::string what, VXMCompletion<VXMJSON> done) {
    writes.push_back(std::move(what));
    // Refusal is the default: a test that wants a write to succeed has to queue a reply for it.
    json reply = json{{"ok", false}, {"error", "idml: The style is locked."}};
    if (!replies.empty()) {
      reply = replies.front();
      replies.erase(replies.begin());
    }
    answer(std::move(done), reply);
  }
};

// Runs `step` on the next modal window of type W that shows up, once.
template <class W>
void styleWindowWhenModal(std::function<void(W*)> step, QWidget* not_this = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  // Captures by value, because this function has returned long before the timer fires.
  QObject::connect(timer, &QTimer::timeout, [timer, step, not_this] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    // Keeps ticking until a fitting window is up. not_this leaves out a dialog that is already
    // open, which matters when W is as general as QDialog.
    if (!w || w == not_this) return;
    // Stopped before the step runs: a step may open another modal window, whose event loop would
    // otherwise fire this timer again. The timer is deleted later, since this lambda belongs to
    // it.
    timer->stop();
    timer->deleteLater();
    step(w);
  });
  timer->start();
}

// A drawing in its window with a real palette manager, the palettes registered.
struct StylesWindow {
  // Declared before the manager, so the window is built first and destroyed last.
  OpenWindow w;
  std::shared_ptr<vp::PaletteWindowManager> manager;

  StylesWindow() : w("styles.svg", kStylesDrawing) {
    vp::registerPaletteBodies();
    manager = std::make_shared<vp::PaletteWindowManager>(platform::UserDefaults::standard());
    // The Window menu opens palettes through the shared manager, so it must be in place before
    // show() is called.
    VXMPaletteManager::setShared(manager);
    // Guarded because the window may have failed to open; each test asserts w.doc right after
    // building this struct.
    if (w.doc) manager->setActiveDoc(w.doc->doc_gui);
    settle();
  }
  ~StylesWindow() {
    // Only these two palettes are hidden here. Tests that open Text Wrap or Object Styles have to
    // hide them at their end.
    manager->hidePalette("Character Styles");
    manager->hidePalette("Paragraph Styles");
    // Takes the manager out of the shared slot before the members go, so that the next test does
    // not find this one's.
    VXMPaletteManager::setShared(nullptr);
    settle();
  }
  std::shared_ptr<VXMDocManager> ctl() const { return w.doc->doc_gui; }
  VXMSkiaView* canvas() const { return ctl()->main_skia_view.data(); }
  vp::VXMStylesPaletteRoot* show(const char* name) {
    // Opens the palette the way a user does, through the menu, and only then looks up its panel.
    w.choose({"Window", name});
    vp::VXMPalettePanel* panel = manager->existingPanel(name);
    EXPECT_TRUE(panel && manager->isPaletteVisible(name));
    if (!panel) return nullptr;
    QWidget* body = panel->body();
    // The panel's body may be wrapped in a chrome view, so it is unwrapped before the cast to the
    // root.
    if (auto* chrome = qobject_cast<vp::VXMPaletteChromeView*>(body)) body = chrome->body();
    auto* root = qobject_cast<vp::VXMStylesPaletteRoot*>(body);
    EXPECT_TRUE(root);
    settle();
    return root;
  }
  // Serves the fixtures to the palette, which loads them again.
  std::shared_ptr<StyleFixtureEngine> serve(vp::VXMStylesPaletteView* palette) {
    auto engine = std::make_shared<StyleFixtureEngine>();
    // The lookup ignores the document and gives this engine for whichever one is asked about. It
    // also shares ownership, so the engine lives as long as the palette keeps the lookup.
    palette->setEngineLookup([engine](const std::shared_ptr<VXMDocManager>&) { return engine; });
    // The palette has already loaded from the native engine when it was shown, so it needs a new
    // load to see the fixtures.
    palette->reloadStyles();
    settle();
    return engine;
  }
  // The Type tool clicked into the text, then Home and Shift-Right `count` times.
  void typeSelect(const char* id, double x, double y, int count) {
    VXMSkiaView* v = canvas();
    ASSERT_TRUE(v);
    v->setActiveTool("text");
    settle();
    // x and y are in drawing units. The camera matrix turns them into device pixels, and dividing
    // by the backing scale gives the widget's own pixels: with a scale of 2, device 200 is widget
    // 100.
    const gfx::Point d = v->cameraMatrix().mapPoint({x, y});
    const double bs = v->backingScale();
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(int(d.x / bs), int(d.y / bs)));
    settle();
    // A failed assertion leaves only this method, not the test, so callers check the resulting
    // selection or paragraph themselves.
    ASSERT_TRUE(v->textEdit) << id;
    // Home makes the start independent of where the click landed: with a count of 3 the first
    // three characters are selected, with 0 there is just a caret.
    QTest::keyClick(v, Qt::Key_Home);
    for (int i = 0; i < count; ++i) QTest::keyClick(v, Qt::Key_Right, Qt::ShiftModifier);
    settle();
  }
  std::string save() {
    // Saves through the menu action and returns the bytes on disk, so comparisons cover what is
    // really written.
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
};

QPoint styleWindowRowCentre(vp::VXMStylesPaletteView* p, int row) {
  return p->list()->visualRect(p->list()->model()->index(row, 0)).center();
}

void styleWindowClickRow(vp::VXMStylesPaletteView* p, int row) {
  QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, Qt::NoModifier, styleWindowRowCentre(p, row));
  // Waits out the double-click interval with some margin, so the press counts as a single click
  // and not as half of a double click, which would edit the style.
  QTest::qWait(QApplication::doubleClickInterval() + 80);
  settle();
}

TEST(StylePalettesWindow, OverTheNativeEngineTheListsAreEmptyAndCreationIsDisabled) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  struct Case {
    const char* palette;
    const char* empty;
    // The symbols by which the palette finds its buttons; the two palettes have different sets.
    std::vector<const char*> buttons;
    const char* newTip;
  } const cases[] = {
      {"Character Styles", "This document has no character styles.", {"folder", "plus.square", "trash"},
       "New Character Style \u2014 not available: this document has no style resources to hold one."},
      {"Paragraph Styles", "This document has no paragraph styles.",
       {"square.and.arrow.down", "text.badge.plus", "folder", "paragraphsign", "plus.square", "trash"},
       "New Paragraph Style \u2014 not available: this document has no style resources to hold one."},
  };
  // Read straight from disk before any save. The later comparison therefore also needs a save of
  // the untouched drawing to give the same bytes.
  const std::string opened = docwin::slurp(t.w.file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.palette);
    vp::VXMStylesPaletteRoot* root = t.show(c.palette);
    ASSERT_TRUE(root);
    vp::VXMStylesPaletteView* p = root->palette();
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(p->emptyText()->text().toStdString(), c.empty);
    EXPECT_EQ(p->count()->text(), "0 styles");
    for (const char* symbol : c.buttons) {
      ASSERT_TRUE(p->button(symbol)) << symbol;
      EXPECT_FALSE(p->button(symbol)->isEnabled()) << symbol;
      EXPECT_FALSE(p->button(symbol)->icon().isNull()) << symbol;
    }
    EXPECT_EQ(p->button("plus.square")->toolTip().toStdString(), c.newTip);
    // The menu action has to be disabled along with the button, since both start a new style.
    EXPECT_FALSE(p->newStyleAction()->isEnabled());
    vp::VXMPaletteChromeView* chrome = vp::VXMPaletteChromeView::of(p);
    ASSERT_TRUE(chrome);
    bool reloadListed = false;
    for (QAction* a : chrome->optionsMenu()->actions()) reloadListed |= a->text() == "Reload Styles from Document";
    EXPECT_TRUE(reloadListed);
    // Reload works without styles too, and must lead back to the same empty text rather than stay
    // in a loading state.
    p->reloadAction()->trigger();
    settle();
    EXPECT_EQ(p->emptyText()->text().toStdString(), c.empty);
  }
  EXPECT_EQ(t.save(), opened) << "the palettes wrote nothing";
  // Without a document: the empty state.
  t.manager->setActiveDoc(nullptr);
  // Hidden first because show() expects the palette to be visible after choosing it from the menu.
  t.manager->hidePalette("Character Styles");
  settle();
  vp::VXMStylesPaletteRoot* root = t.show("Character Styles");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->emptyState()->isVisible());
  EXPECT_EQ(root->emptyState()->findChild<QLabel*>("vxmStylesEmptyMessage")->text(), "No open document.");
}

TEST(StylePalettesWindow, AClickAppliesACharacterStyleToTheSelectedCharactersAsOneStep) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMStylesPaletteView* p = t.show("Character Styles")->palette();
  auto engine = t.serve(p);
  ASSERT_EQ(p->list()->model()->rowCount(), 3);
  EXPECT_EQ(p->count()->text(), "3 styles");
  EXPECT_TRUE(p->button("plus.square")->isEnabled());
  // With nothing selected in a text, the row's tooltip tells the user to select characters; the
  // same check is reversed once a selection exists.
  EXPECT_NE(p->list()->model()->index(1, 0).data(Qt::ToolTipRole).toString().indexOf("Select characters"), -1);
  const std::string opened = t.save();
  t.typeSelect("point", 22, 50, 3);
  ASSERT_TRUE(t.canvas()->textEditHasCharRange());
  // The tooltips follow the selection.
  EXPECT_EQ(p->list()->model()->index(1, 0).data(Qt::ToolTipRole).toString().indexOf("Select characters"), -1);
  EXPECT_EQ(p->hint()->text().toStdString(),
            "Click a style to apply its formatting to the selected text; double-click to edit it.");
  styleWindowClickRow(p, 1);
  EXPECT_EQ(p->characterModel()->selectedID, std::string("CharacterStyle/Shout"));
  // Ends the text edit so that the styled text is in the drawing before it is saved, and the undo
  // further down acts on the finished change.
  t.canvas()->exitTextEdit();
  settle();
  const std::string styled = t.save();
  ASSERT_NE(styled, opened);
  platform::RunOptions run;
  // The query wants all four traits on one tspan: fill, family, size and weight. It prints that
  // tspan's text, which is the three selected characters of "Hello styles" and xmllint's line end.
  // If no tspan matched, the text would be empty.
  run.argv = {"xmllint", "--xpath",
              "string(//*[local-name()='tspan' and @fill='#FF0000' and contains(@style,'font-family:DejaVu Serif') "
              "and contains(@style,'font-size:20px') and contains(@style,'font-weight:bold')])",
              t.w.file.string()};
  const platform::RunResult r = platform::run_program(run);
  EXPECT_EQ(r.out, "Hel\n") << styled;
  t.w.trigger("undo:");
  EXPECT_EQ(t.save(), opened) << "one undo step gives the opened bytes back";
  // Applying a style changes the drawing through the canvas; the engine's create and edit calls
  // are not involved.
  EXPECT_TRUE(engine->writes.empty());
}

TEST(StylePalettesWindow, AClickAppliesAParagraphStyleToTheCaretsParagraphOnly) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMStylesPaletteView* p = t.show("Paragraph Styles")->palette();
  t.serve(p);
  ASSERT_EQ(p->list()->model()->rowCount(), 3);
  EXPECT_EQ(p->list()->model()->index(1, 0).data().toString(), "[Basic Paragraph]");
  const std::string opened = t.save();
  // No characters are selected: a caret is enough for a paragraph style. The point lies in the
  // first of the two paragraphs, which the line feed in the area text separates.
  t.typeSelect("area", 30, 125, 0);
  ASSERT_TRUE(t.canvas()->textEditHasParagraph());
  styleWindowClickRow(p, 2);
  t.canvas()->exitTextEdit();
  settle();
  const std::string styled = t.save();
  EXPECT_NE(styled, opened);
  // The first paragraph takes the centring and the indents; the second keeps its own.
  const auto paras = objtest::xpathValues(t.w.file, "//*[@id='area']/@data-vxm-para");
  ASSERT_EQ(paras.size(), 1u) << styled;
  // The attribute holds base64 of a JSON array. It has one entry although the text has two
  // paragraphs, which shows that the second was left alone. Align "c", left indent 12 and first
  // indent 6 come from the Centred row.
  EXPECT_EQ(json::parse(QByteArray::fromBase64(QByteArray::fromStdString(paras[0])).toStdString()),
            json::parse(R"([{"align":"c","il":12,"ifi":6}])"));
  // A single "middle" means that only the first paragraph's line is centred.
  EXPECT_EQ(objtest::xpathValues(t.w.file, "//*[@id='area']/*[local-name()='tspan']/@text-anchor"),
            std::vector<std::string>{"middle"})
      << styled;
  t.w.trigger("undo:");
  EXPECT_EQ(t.save(), opened);
}


// Waits (turning the event loop) until the flag is set.
bool styleWindowWaitFor(const bool& done, int ms = 30000) {
  for (int waited = 0; !done && waited < ms; waited += 20) QTest::qWait(20);
  return done;
}

// Finds an item by its exact text and returns null if there is none, so callers assert before they
// click.
QListWidgetItem* styleWindowItem(QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) return list->item(i);
  return nullptr;
}

void styleWindowSection(vp::VXMStyleOptionsDialog* d, const char* title) {
  QListWidgetItem* item = styleWindowItem(d->sectionList(), title);
  ASSERT_TRUE(item) << title;
  // The click goes to the viewport, because item rectangles are in its coordinates and it is the
  // widget that gets the list's mouse events.
  QTest::mouseClick(d->sectionList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    d->sectionList()->visualItemRect(item).center());
  // Gives the dialog time to put up the new section's pane. Widgets found in the old pane should
  // be looked up again afterwards.
  QTest::qWait(10);
}

void styleWindowType(vp::VXMStyleOptionsDialog* d, const char* key, const char* text) {
  QLineEdit* field = d->numberField(key);
  ASSERT_TRUE(field) << key;
  // Selected first so that typing replaces the old number. No Return follows, so the text stays
  // uncommitted until the test commits it or moves on.
  field->selectAll();
  QTest::keyClicks(field, text);
}

// Searches the current pane only: a toggle of another section gives null until that section is
// chosen.
vp::VXMStyleTriStateToggle* styleWindowToggle(vp::VXMStyleOptionsDialog* d, const char* label) {
  for (auto* t : d->pane()->findChildren<vp::VXMStyleTriStateToggle*>())
    if (t->text() == label) return t;
  return nullptr;
}

void styleWindowPickFill(vp::VXMStyleOptionsDialog* d, const char* name) {
  // This list is part of the Character Colour pane, so that section must be chosen first.
  auto* list = d->pane()->findChild<QListWidget*>("vxmStyleFillList");
  ASSERT_TRUE(list);
  QListWidgetItem* item = styleWindowItem(list, name);
  ASSERT_TRUE(item) << name;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

void styleWindowChoose(vp::VXMStyleOptionsDialog* d, const char* picker, const char* label) {
  for (auto* c : d->pane()->findChildren<QComboBox*>())
    if (c->accessibleName() == picker) {
      const int i = c->findText(label);
      ASSERT_GE(i, 0) << label;
      c->setCurrentIndex(i);
      // Setting the index from code does not make a combo box send activated, which it keeps for a
      // user's choice, so the signal is sent by hand.
      Q_EMIT c->activated(i);
      QTest::qWait(10);
      // Leaves at the first match; reaching the end of the loop means there is no such picker,
      // which is reported as a failure.
      return;
    }
  ADD_FAILURE() << picker;
}

TEST(StylePalettesWindow, NewCharacterStyleSendsWhatWasSetAndARefusalReopensTheDialog) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMStylesPaletteView* p = t.show("Character Styles")->palette();
  auto engine = t.serve(p);
  int dialogs = 0;
  bool done = false;
  std::string alertText, alertInfo;
  // A named std::function that captures itself by reference, so its own alert step can arm it
  // again for the dialog that reopens. It and the captured locals must outlive both dialogs, which
  // the wait further down ensures.
  std::function<void(vp::VXMStyleOptionsDialog*)> onDialog = [&](vp::VXMStyleOptionsDialog* d) {
    ++dialogs;
    if (dialogs == 1) {
      EXPECT_EQ(d->windowTitle(), "New Character Style");
      EXPECT_EQ(d->nameField()->text(), "Character Style 1");
      // No text is selected on the canvas, so there is nothing the new style could be applied to.
      EXPECT_FALSE(d->applySwitch()->isEnabled());
      styleWindowSection(d, "Basic Character Formats");
      styleWindowType(d, "size", "12,5");
      EXPECT_FALSE(d->model().chars().size) << "typing alone stores nothing";
      auto* underline = styleWindowToggle(d, "Underline");
      ASSERT_TRUE(underline);
      // The toggle starts unset, and one click turns it on, which is sent as true.
      QTest::mouseClick(underline, Qt::LeftButton);
      EXPECT_EQ(underline->property("vxmSymbol").toString(), "checkmark.square.fill");
      styleWindowSection(d, "Character Colour");
      styleWindowPickFill(d, "Blue");
      // Armed before OK is clicked, because the alert follows from that click and blocks until it
      // is answered.
      styleWindowWhenModal<QMessageBox>([&](QMessageBox* alert) {
        alertText = alert->text().toStdString();
        alertInfo = alert->informativeText().toStdString();
        // Armed before the alert is closed, since the options dialog opens again after that.
        styleWindowWhenModal<vp::VXMStyleOptionsDialog>(onDialog);
        alert->button(QMessageBox::Ok)->click();
      });
      QTest::mouseClick(d->okButton(), Qt::LeftButton);
      return;
    }
    // Again after the refusal: on General, with the values sent.
    EXPECT_EQ(d->model().section, vxm::palettes::VXMStyleSection::general);
    EXPECT_EQ(d->nameField()->text(), "Character Style 1");
    EXPECT_EQ(d->model().chars().size, 12.5);
    EXPECT_EQ(d->model().chars().fillRef, std::string("Color/Blue"));
    EXPECT_FALSE(d->applySwitch()->isChecked());
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    // Set only in the second dialog, so the wait outside covers the whole round of dialog, refusal
    // and dialog.
    done = true;
  };
  styleWindowWhenModal<vp::VXMStyleOptionsDialog>(onDialog);
  p->newStyleAction()->trigger();
  ASSERT_TRUE(styleWindowWaitFor(done));
  settle();
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(alertText, "The character style was not created.");
  EXPECT_EQ(alertInfo, "The style is locked.");
  // The one write is the refused create from the first dialog.
  ASSERT_EQ(engine->writes.size(), 1u) << "Cancel makes no call";
  // Cuts off the verb to leave the JSON. Besides name and parent, the object holds just the three
  // settings that were touched.
  EXPECT_EQ(json::parse(engine->writes[0].substr(std::string("char_create ").size())),
            (json{{"name", "Character Style 1"}, {"basedOn", "CharacterStyle/$ID/[No character style]"},
                  {"size", 12.5}, {"underline", true}, {"fillRef", "Color/Blue"}}));
}

TEST(StylePalettesWindow, ANewColourWithoutASwatchSendsNoFill) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMStylesPaletteView* p = t.show("Character Styles")->palette();
  auto engine = t.serve(p);
  // The style write is to succeed here, while swatchAnswer stays empty, so the colour gets no
  // swatch.
  engine->replies = {json{{"ok", true}, {"self", "CharacterStyle/Character Style 1"}}};
  bool done = false;
  styleWindowWhenModal<vp::VXMStyleOptionsDialog>([&](vp::VXMStyleOptionsDialog* d) {
    styleWindowSection(d, "Character Colour");
    // A lambda called on the spot, which returns the button with this label or null.
    auto* button = [&]() -> QPushButton* {
      for (auto* b : d->pane()->findChildren<QPushButton*>())
        if (b->text() == "New Colour\u2026") return b;
      return nullptr;
    }();
    ASSERT_TRUE(button);
    // The options dialog is itself the active modal window when this timer starts, so it is passed
    // as not_this; otherwise the step could run on it instead of the colour sheet.
    styleWindowWhenModal<QDialog>(
        [&, d](QDialog* sheet) {
          auto* picker = sheet->findChild<vp::VXMColorPickerView*>();
          ASSERT_TRUE(picker);
          // Queued before the picker is accepted below, so it runs once the sheet has closed and
          // the fill list shows the staged colour. With d as its context the call is dropped if
          // the dialog has gone.
          QTimer::singleShot(50, d, [&, d] {
            auto* list = d->pane()->findChild<QListWidget*>("vxmStyleFillList");
            EXPECT_TRUE(list && list->currentItem() &&
                        list->currentItem()->text().startsWith("New Colour \u2014 R=0 G=0 B=0"));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            done = true;
          });
          // Accepts the picker's starting colour, which is black: hence R=0 G=0 B=0 and #000000 in
          // the checks.
          picker->okButton()->click();
        },
        d);
    button->click();
  });
  p->newStyleAction()->trigger();
  ASSERT_TRUE(styleWindowWaitFor(done));
  settle();
  // The swatch is asked for first, because its id would have to go into the style object. With
  // none returned, the style is still created, but without a fill.
  ASSERT_EQ(engine->writes.size(), 2u);
  EXPECT_EQ(engine->writes[0], "swatch_create R=0 G=0 B=0 #000000");
  const json sent = json::parse(engine->writes[1].substr(std::string("char_create ").size()));
  EXPECT_FALSE(sent.contains("fillRef")) << sent.dump();
  EXPECT_EQ(p->characterModel()->selectedID, std::string("CharacterStyle/Character Style 1"));
}

TEST(StylePalettesWindow, TheParagraphDialogIsDrivenThroughItsFiveSections) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMStylesPaletteView* p = t.show("Paragraph Styles")->palette();
  auto engine = t.serve(p);
  engine->replies = {json{{"ok", true}, {"self", "ParagraphStyle/Paragraph Style 1"}}};
  bool done = false;
  styleWindowWhenModal<vp::VXMStyleOptionsDialog>([&](vp::VXMStyleOptionsDialog* d) {
    EXPECT_EQ(d->windowTitle(), "New Paragraph Style");
    EXPECT_EQ(d->sectionList()->count(), 5);
    auto* summary = d->pane()->findChild<QLabel*>("vxmStyleSettingsSummary");
    ASSERT_TRUE(summary);
    // A new paragraph style starts on the basic style, so the summary names it before anything is
    // set.
    EXPECT_EQ(summary->text(), "[Basic Paragraph]");
    styleWindowSection(d, "Basic Character Formats");
    styleWindowType(d, "autoLeading", "120");
    styleWindowSection(d, "Advanced Character Formats");
    styleWindowType(d, "hScale", "90");
    // Return must not reach the dialog's default button, or the dialog would close with half of
    // the settings made.
    QTest::keyClick(d->numberField("hScale"), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible()) << "Return in a number field commits and stays";
    styleWindowSection(d, "Indents and Spacing");
    styleWindowChoose(d, "Alignment:", "Centre");
    styleWindowType(d, "leftIndent", "1,5");
    // Not a finite number, so it is dropped: neither the summary nor the sent object has a space
    // after.
    styleWindowType(d, "spaceAfter", "inf");
    // Two clicks take the toggle from unset to on and then to off. Off is a setting of its own,
    // shown as "No hyphenate" and sent as false.
    QTest::mouseClick(styleWindowToggle(d, "Hyphenate"), Qt::LeftButton);
    QTest::mouseClick(styleWindowToggle(d, "Hyphenate"), Qt::LeftButton);
    styleWindowSection(d, "Character Colour");
    styleWindowPickFill(d, "Red");
    styleWindowSection(d, "General");
    // Looked up again, because the label found at the start belonged to the General pane shown
    // before the other sections.
    summary = d->pane()->findChild<QLabel*>("vxmStyleSettingsSummary");
    // Lists the character settings before the paragraph ones, whatever the order of entry. Leaving
    // each section committed its texts, so the 120 and the 1.5 are included.
    EXPECT_EQ(summary->text().toStdString(),
              "[Basic Paragraph] + Auto leading 120% + H scale 90% + Red + Centre + Left indent 1.5 pt + No hyphenate");
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    done = true;
  });
  p->newStyleAction()->trigger();
  ASSERT_TRUE(styleWindowWaitFor(done));
  settle();
  ASSERT_EQ(engine->writes.size(), 1u);
  // JSON objects compare by key and value, so the order of the keys in the write does not matter.
  EXPECT_EQ(json::parse(engine->writes[0].substr(std::string("para_create ").size())),
            (json{{"name", "Paragraph Style 1"}, {"basedOn", "ParagraphStyle/$ID/NormalParagraphStyle"},
                  {"autoLeading", 120}, {"hScale", 90}, {"justification", "CenterAlign"}, {"leftIndent", 1.5},
                  {"hyphenation", false}, {"fillRef", "Color/Red"}}));
}

TEST(StylePalettesWindow, ADocumentSwitchDuringASlowLoadNeverShowsTheOtherDocumentsRows) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMStylesPaletteView* p = t.show("Character Styles")->palette();
  auto engine = std::make_shared<StyleFixtureEngine>();
  engine->holdLists = true;
  // Held weakly, so that the lookup stored in the palette does not keep the document alive.
  std::weak_ptr<VXMDocManager> first = t.ctl();
  p->setEngineLookup([engine, first](const std::shared_ptr<VXMDocManager>& doc) -> std::shared_ptr<VXMEditorEngine> {
    // The first document gets the held fixture engine and other documents their own native engine,
    // so rows that turn up can be traced to one of the two.
    if (doc == first.lock()) return engine;
    return doc ? doc->current_skia_engine() : nullptr;
  });
  p->reloadStyles();
  settle();
  EXPECT_EQ(p->emptyText()->text().toStdString(), "Reading the document's styles\u2026");
  // Makes sure that an answer is really waiting; without it the release below would prove nothing.
  ASSERT_EQ(engine->held.size(), 1u);
  OpenWindow other("other.svg", kStylesDrawing);
  ASSERT_TRUE(other.doc);
  t.manager->setActiveDoc(other.doc->doc_gui);
  settle();
  // The first document's three rows arrive while the other document is active. The palette has to
  // drop them and keep the other's empty list.
  for (auto& answer : engine->held) answer();
  settle();
  EXPECT_EQ(p->list()->model()->rowCount(), 0);
  EXPECT_EQ(p->emptyText()->text().toStdString(), "This document has no character styles.");
  // Back on the first document its own rows load.
  engine->holdLists = false;
  // No reload is asked for here: the change of document alone has to load the rows.
  t.manager->setActiveDoc(t.ctl());
  settle();
  EXPECT_EQ(p->list()->model()->rowCount(), 3);
}

// Serves wrap states (the selection's wrap) and records the edits.
class WrapFixtureEngine : public VXMEngineDefaults {
 public:
  // All four offsets are equal at the start, and the palette moves them together in the test that
  // types one of them.
  std::string stateText = R"({"count":2,"mode":"BoundingBoxTextWrap","side":"BothSides","top":1,"left":1,"bottom":1,"right":1})";
  json reply = json{{"ok", true}};
  std::vector<json> sent;
  // Counts requests, including those held back, so a test can tell that the palette asked again.
  int reads = 0;
  bool hold = false;
  std::vector<std::function<void()>> held;
  void js_text_wrap_state_a(VXMCompletion<std::string> done) override {
    ++reads;
    // Keeps a copy of the state as it was when asked for, so a later change of stateText does not
    // alter a held answer.
    if (hold) return held.push_back([done, t = stateText] { done(VXMResult<std::string>(t)); });
    answer(std::move(done), stateText);
  }
  void js_text_wrap_apply_a(const VXMJSON& wrap, VXMCompletion<VXMJSON> done) override {
    sent.push_back(wrap);
    answer(std::move(done), reply);
  }
};

// Opens the palette through the menu and unwraps its chrome, as show() does for the two style
// palettes, but casts to the wrap palette's own root type. Gives null if the panel or the root is
// missing.
vp::VXMTextWrapPaletteView* styleWindowWrap(StylesWindow& t) {
  t.w.choose({"Window", "Text Wrap"});
  vp::VXMPalettePanel* panel = t.manager->existingPanel("Text Wrap");
  EXPECT_TRUE(panel && t.manager->isPaletteVisible("Text Wrap"));
  if (!panel) return nullptr;
  QWidget* body = panel->body();
  if (auto* chrome = qobject_cast<vp::VXMPaletteChromeView*>(body)) body = chrome->body();
  auto* root = qobject_cast<vp::VXMTextWrapPaletteRoot*>(body);
  EXPECT_TRUE(root);
  settle();
  return root ? root->palette() : nullptr;
}

TEST(TextWrapPaletteWindow, OverTheNativeEngineOnlyReloadIsAvailable) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  const std::string opened = t.save();
  vp::VXMTextWrapPaletteView* p = styleWindowWrap(t);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->status()->text().toStdString(),
            "A per-object text wrap is not available in this document.\nUse Type \u25B8 Wrap \u25B8 Make on a drawing "
            "instead.");
  // Runs over the palette's own table of modes, so a mode added there is covered as well.
  for (vp::VXMTextWrapMode m : vp::kTextWrapModes) EXPECT_FALSE(p->modeButton(m)->isEnabled());
  EXPECT_FALSE(p->invert()->isEnabled());
  EXPECT_FALSE(p->offsetField(vp::VXMTextWrapEdge::top)->isEnabled());
  EXPECT_FALSE(p->linkButton()->isEnabled());
  EXPECT_FALSE(p->sidePicker()->isEnabled());
  EXPECT_FALSE(p->noWrapAction()->isEnabled());
  // Reload is the one control left on: it changes nothing in the drawing, as the save afterwards
  // confirms.
  EXPECT_TRUE(p->reloadAction()->isEnabled());
  p->reloadAction()->trigger();
  settle();
  EXPECT_EQ(t.save(), opened);
  t.manager->hidePalette("Text Wrap");
}

TEST(TextWrapPaletteWindow, AModeClickSendsOneStateAndLinkedOffsetsMoveTogether) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMTextWrapPaletteView* p = styleWindowWrap(t);
  ASSERT_TRUE(p);
  auto engine = std::make_shared<WrapFixtureEngine>();
  p->setEngineLookup([engine](const std::shared_ptr<VXMDocManager>&) { return engine; });
  p->reloadAction()->trigger();
  settle();
  ASSERT_TRUE(p->modeButton(vp::VXMTextWrapMode::contour)->isEnabled());
  // The fixture's "BoundingBoxTextWrap" has to show up as the checked button.
  EXPECT_TRUE(p->modeButton(vp::VXMTextWrapMode::boundingBox)->isChecked());
  // A selection on the canvas reads the state again.
  const int beforeSelection = engine->reads;
  // The selection needs the real drawing's model, so it comes from the document's native engine
  // and not from the fixture.
  VXMSkiaModel& drawing = *t.ctl()->current_skia_engine()->skia_model();
  // Which object is selected does not matter to the fixture, which reports two objects either way;
  // what counts is that the change leads to a new read.
  t.canvas()->applySelectionNids({drawing.masterNidsForElementIds({"point"}).at(0)});
  settle();
  EXPECT_GT(engine->reads, beforeSelection);
  EXPECT_EQ(p->status()->text().left(2), "2 ");
  // Taken again here so that the click can be held to exactly one further read.
  const int reads = engine->reads;
  QTest::mouseClick(p->modeButton(vp::VXMTextWrapMode::contour), Qt::LeftButton);
  settle();
  ASSERT_EQ(engine->sent.size(), 1u);
  // An edit sends the whole state and not just the changed mode: offsets and side come from the
  // last read, and "inverse" is false because the state had no such entry.
  EXPECT_EQ(engine->sent[0], (json{{"mode", "ContourTextWrap"}, {"inverse", false}, {"top", 1.0}, {"left", 1.0},
                                   {"bottom", 1.0}, {"right", 1.0}, {"side", "BothSides"}}));
  EXPECT_EQ(engine->reads, reads + 1) << "the state is read again";
  QLineEdit* left = p->offsetField(vp::VXMTextWrapEdge::left);
  left->setFocus();
  left->selectAll();
  QTest::keyClicks(left, "6");
  QTest::keyClick(left, Qt::Key_Return);
  settle();
  ASSERT_EQ(engine->sent.size(), 2u);
  // Only the left field was typed in; with the offsets linked, its 6 goes to all four edges in a
  // single edit.
  for (const char* edge : {"top", "left", "bottom", "right"}) EXPECT_EQ(engine->sent[1][edge], 6.0) << edge;
  // A refusal: the alert's text, after the state was read again.
  engine->reply = json{{"ok", false}, {"error", "idml: The frame is locked."}};
  std::string info;
  // The alert blocks inside the click below, so the step that closes it has to be armed first.
  styleWindowWhenModal<QMessageBox>([&](QMessageBox* alert) {
    info = alert->text().toStdString() + " / " + alert->informativeText().toStdString();
    alert->button(QMessageBox::Ok)->click();
  });
  QTest::mouseClick(p->modeButton(vp::VXMTextWrapMode::jumpObject), Qt::LeftButton);
  (void)QTest::qWaitFor([&] { return !info.empty(); }, 30000);
  EXPECT_EQ(info, "The text wrap was not applied. / The frame is locked.");
  // No objects: an edit sends nothing.
  engine->stateText = R"({"count":0})";
  p->reloadAction()->trigger();
  settle();
  // Counted after the refused edit, which was recorded too, so the check below looks at the next
  // action alone.
  const size_t sent = engine->sent.size();
  p->noWrapAction()->trigger();
  settle();
  EXPECT_EQ(engine->sent.size(), sent);
  t.manager->hidePalette("Text Wrap");
}

TEST(TextWrapPaletteWindow, ADocumentSwitchDuringAReadNeverShowsTheOtherDocumentsState) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMTextWrapPaletteView* p = styleWindowWrap(t);
  ASSERT_TRUE(p);
  auto engine = std::make_shared<WrapFixtureEngine>();
  engine->hold = true;
  std::weak_ptr<VXMDocManager> first = t.ctl();
  p->setEngineLookup([engine, first](const std::shared_ptr<VXMDocManager>& doc) -> std::shared_ptr<VXMEditorEngine> {
    // The null check comes first because lock() also gives null once the document has gone, and
    // two nulls would compare equal.
    if (doc && doc == first.lock()) return engine;
    return doc ? doc->current_skia_engine() : nullptr;
  });
  p->reloadAction()->trigger();
  settle();
  ASSERT_FALSE(engine->held.empty());
  OpenWindow other("other.svg", kStylesDrawing);
  ASSERT_TRUE(other.doc);
  t.manager->setActiveDoc(other.doc->doc_gui);
  settle();
  // The late answer says two objects, but it belongs to the first document, so the state must stay
  // at a count of 0.
  for (auto& answer : engine->held) answer();
  settle();
  EXPECT_EQ(p->model().state.count, 0);
  EXPECT_FALSE(p->modeButton(vp::VXMTextWrapMode::none)->isEnabled());
  t.manager->hidePalette("Text Wrap");
}

class ObjectStyleFixtureEngine : public VXMEngineDefaults {
 public:
  // The first row's name carries the "$ID/" prefix, which the palette has to leave out when it
  // shows "[None]".
  std::string list =
      R"([{"self":"ObjectStyle/$ID/[None]","name":"$ID/[None]","none":true},)"
      R"({"self":"ObjectStyle/Box","name":"Box","fillRef":"Color/Red","fillHex":"#FF0000"}])";
  std::vector<std::string> applied;
  // Answers the apply calls only. Creates and edits use writeReply, so one kind can be refused
  // while the other succeeds.
  json reply = json{{"ok", false}, {"error", "idml: The style is locked."}};
  void js_object_styles_a(VXMCompletion<std::string> done) override { answer(std::move(done), list); }
  void js_object_style_apply_a(const std::string& id, VXMCompletion<VXMJSON> done) override {
    applied.push_back(id);
    answer(std::move(done), reply);
  }
  void js_swatch_get_library_a(VXMCompletion<std::string> done) override {
    // Blue's hex comes without the leading "#" and Red's with it; the test picks both kinds of
    // entry by name, not by colour.
    answer(std::move(done), std::string(R"([{"id":"Color/Red","name":"Red","hex":"#FF0000"},)"
                                        R"({"id":"Color/Blue","name":"Blue","hex":"0000FF"}])"));
  }
  // Creates and edits: what was sent ("" for a create), answered with writeReply.
  std::vector<std::pair<std::string, json>> writes;
  json writeReply = json{{"ok", true}, {"self", "ObjectStyle/Box"}};
  void js_object_style_create_a(const VXMJSON& object, VXMCompletion<VXMJSON> done) override {
    writes.emplace_back("", object);
    answer(std::move(done), writeReply);
  }
  void js_object_style_edit_a(const std::string& id, const VXMJSON& object, VXMCompletion<VXMJSON> done) override {
    writes.emplace_back(id, object);
    answer(std::move(done), writeReply);
  }
};

// The same way in for the object styles, with that palette's own root type. The test has to hide
// the palette itself, as the destructor of StylesWindow does not.
vp::VXMObjectStylesPaletteView* styleWindowObjects(StylesWindow& t) {
  t.w.choose({"Window", "Object Styles"});
  vp::VXMPalettePanel* panel = t.manager->existingPanel("Object Styles");
  EXPECT_TRUE(panel && t.manager->isPaletteVisible("Object Styles"));
  if (!panel) return nullptr;
  QWidget* body = panel->body();
  if (auto* chrome = qobject_cast<vp::VXMPaletteChromeView*>(body)) body = chrome->body();
  auto* root = qobject_cast<vp::VXMObjectStylesPaletteRoot*>(body);
  EXPECT_TRUE(root);
  settle();
  return root ? root->palette() : nullptr;
}

TEST(ObjectStylesPaletteWindow, EmptyOverTheNativeEngineAndTheHintFollowsTheSelection) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  const std::string opened = t.save();
  vp::VXMObjectStylesPaletteView* p = styleWindowObjects(t);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->emptyText()->text().toStdString(), "This document has no object styles.");
  EXPECT_EQ(p->count()->text(), "0 styles");
  for (const char* symbol : {"square.and.arrow.down", "square.badge.plus", "folder", "plus.square", "trash"}) {
    ASSERT_TRUE(p->button(symbol)) << symbol;
    EXPECT_FALSE(p->button(symbol)->isEnabled()) << symbol;
    // A disabled button still needs a tooltip.
    EXPECT_FALSE(p->button(symbol)->toolTip().isEmpty()) << symbol;
  }
  EXPECT_EQ(p->hint()->text().toStdString(), "Double-click a style to edit it. Select an object to apply one.");
  VXMSkiaModel& drawing = *t.ctl()->current_skia_engine()->skia_model();
  t.canvas()->applySelectionNids({drawing.masterNidsForElementIds({"point"}).at(0)});
  settle();
  EXPECT_EQ(p->hint()->text().toStdString(),
            "Click a style to apply it to the selected objects; double-click to edit it.");
  // Clears the selection before the save, and the file must come out as it was: selecting writes
  // nothing.
  t.canvas()->applySelectionNids({});
  settle();
  EXPECT_EQ(t.save(), opened);
  t.manager->hidePalette("Object Styles");
}

TEST(ObjectStylesPaletteWindow, AClickPutsTheSelectionOnTheStyleAndARefusalIsShown) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMObjectStylesPaletteView* p = styleWindowObjects(t);
  ASSERT_TRUE(p);
  auto engine = std::make_shared<ObjectStyleFixtureEngine>();
  p->setEngineLookup([engine](const std::shared_ptr<VXMDocManager>&) { return engine; });
  p->loadStyles();
  settle();
  ASSERT_EQ(p->list()->model()->rowCount(), 2);
  EXPECT_EQ(p->list()->model()->index(0, 0).data().toString(), "[None]");
  VXMSkiaModel& drawing = *t.ctl()->current_skia_engine()->skia_model();
  // A click applies a style only to selected objects, so without this the engine would get no
  // call.
  t.canvas()->applySelectionNids({drawing.masterNidsForElementIds({"point"}).at(0)});
  settle();
  std::string shown;
  styleWindowWhenModal<QMessageBox>([&](QMessageBox* alert) {
    shown = alert->text().toStdString() + " / " + alert->informativeText().toStdString();
    alert->button(QMessageBox::Ok)->click();
  });
  // Clicks directly, since the alert comes up next and the test waits for its text instead of for
  // the double-click interval.
  QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    p->list()->visualRect(p->list()->model()->index(1, 0)).center());
  (void)QTest::qWaitFor([&] { return !shown.empty(); }, 30000);
  EXPECT_EQ(engine->applied, std::vector<std::string>{"ObjectStyle/Box"});
  EXPECT_EQ(shown, "The object style was not applied. / The style is locked.");
  // The refusal does not undo the choice in the palette: the clicked row stays selected.
  EXPECT_EQ(p->model().selectedID, std::string("ObjectStyle/Box"));
  t.manager->hidePalette("Object Styles");
}

void styleWindowPick(vp::VXMObjectStyleOptionsDialog* d, const char* key, const char* label) {
  // Finds the combo box by its parameter key, as the dialog offers a picker for each, and then
  // chooses by the visible label.
  QComboBox* combo = d->picker(key);
  ASSERT_TRUE(combo) << key;
  const int i = combo->findText(label);
  ASSERT_GE(i, 0) << label;
  combo->setCurrentIndex(i);
  // Sent by hand, because a change of index from code does not count as the user's choice.
  combo->activated(i);
  QTest::qWait(10);
}

TEST(ObjectStylesPaletteWindow, ADoubleClickEditsAStyleAndNewObjectStyleCreatesOneThroughTheDialog) {
  StylesWindow t;
  ASSERT_TRUE(t.w.doc);
  vp::VXMObjectStylesPaletteView* p = styleWindowObjects(t);
  ASSERT_TRUE(p);
  auto engine = std::make_shared<ObjectStyleFixtureEngine>();
  p->setEngineLookup([engine](const std::shared_ptr<VXMDocManager>&) { return engine; });
  p->loadStyles();
  settle();
  ASSERT_EQ(p->list()->model()->rowCount(), 2);
  ASSERT_TRUE(p->button("plus.square")->isEnabled());
  EXPECT_EQ(p->button("plus.square")->toolTip().toStdString(),
            "New Object Style \u2014 create a style in this document's Resources/Styles.xml.");
  EXPECT_TRUE(p->newStyleAction()->isEnabled());
  // rowMenu hands the menu over to the caller, so it is owned here and deleted with the test's
  // other locals.
  std::unique_ptr<QMenu> noneMenu(p->rowMenu(0));
  ASSERT_EQ(noneMenu->actions().size(), 3);
  EXPECT_EQ(noneMenu->actions()[0]->text().toStdString(), "Edit \u201C[None]\u201D\u2026");
  // The none style cannot be edited, so its edit entry is shown but disabled, while the third
  // entry stays available.
  EXPECT_FALSE(noneMenu->actions()[0]->isEnabled());
  EXPECT_TRUE(noneMenu->actions()[2]->isEnabled());

  bool done = false;
  styleWindowWhenModal<vp::VXMObjectStyleOptionsDialog>([&](vp::VXMObjectStyleOptionsDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Object Style Options");
    EXPECT_EQ(d->nameField()->text(), "Box");
    EXPECT_EQ(d->focusWidget(), d->nameField());
    QToolButton* fill = d->sectionSwitch(vp::VXMObjStyleSection::fill);
    ASSERT_TRUE(fill);
    // General has no switch, so the lookup gives null.
    EXPECT_FALSE(d->sectionSwitch(vp::VXMObjStyleSection::general));
    std::vector<std::string> symbols;
    // Three clicks go once round the switch's states: on, off, and back to unset.
    for (int i = 0; i < 3; ++i) {
      QTest::mouseClick(fill, Qt::LeftButton);
      symbols.push_back(fill->property("vxmSymbol").toString().toStdString());
    }
    EXPECT_EQ(symbols, (std::vector<std::string>{"checkmark.square.fill", "square", "minus.square"}));
    EXPECT_EQ(d->model().section, vp::VXMObjStyleSection::general) << "a switch does not change the section";
    // The fourth click turns the unset switch on again, which is why the write has "enableFill" as
    // true.
    QTest::mouseClick(fill, Qt::LeftButton);
    QTest::mouseClick(d->sectionTitle(vp::VXMObjStyleSection::stroke), Qt::LeftButton);
    ASSERT_EQ(d->model().section, vp::VXMObjStyleSection::stroke);
    styleWindowPick(d, "endCap", "Round Cap");
    EXPECT_EQ(d->model().params.endCap, std::string("RoundEndCap"));
    QLineEdit* weight = d->numberField("strokeWeight");
    ASSERT_TRUE(weight);
    weight->selectAll();
    QTest::keyClicks(weight, "0,5");
    EXPECT_FALSE(d->model().params.strokeWeight) << "typing alone stores nothing";
    // Return commits the field: "0,5" is stored as 0.5 and the text is rewritten with a point.
    QTest::keyClick(weight, Qt::Key_Return);
    EXPECT_EQ(d->model().params.strokeWeight, 0.5);
    EXPECT_EQ(d->numberField("strokeWeight")->text(), "0.5");
    EXPECT_TRUE(d->isVisible()) << "Return in a number field stays in the dialog";
    QTest::mouseClick(d->sectionTitle(vp::VXMObjStyleSection::corners), Qt::LeftButton);
    styleWindowPick(d, "trCornerOption", "Rounded");
    EXPECT_EQ(d->model().params.trCornerOption, std::string("RoundedCorner"));
    // Setting one corner leaves the option for all corners unset, so only "trCornerOption" is
    // sent.
    EXPECT_FALSE(d->model().params.cornerOption);
    QLineEdit* tl = d->numberField("tlCornerRadius");
    ASSERT_TRUE(tl);
    QTest::keyClicks(tl, "4");
    // The radius of 4 was typed but not committed; OK commits it before the style is sent.
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    done = true;
  });
  const QPoint boxRow = p->list()->visualRect(p->list()->model()->index(1, 0)).center();
  // A single press comes before the double click, as with a real mouse. The waiting click helper
  // is not used here, as its pause would separate the two.
  QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, Qt::NoModifier, boxRow);
  QTest::mouseDClick(p->list()->viewport(), Qt::LeftButton, Qt::NoModifier, boxRow);
  ASSERT_TRUE(styleWindowWaitFor(done));
  settle();
  ASSERT_EQ(engine->writes.size(), 1u);
  EXPECT_EQ(engine->writes[0].first, "ObjectStyle/Box");
  // The row has no parent of its own, so the dialog fills in the none style as "basedOn". Fill
  // colour and hex from the row are not sent, because they are not among its own attributes.
  EXPECT_EQ(engine->writes[0].second, (json{{"name", "Box"},
                                            {"basedOn", "ObjectStyle/$ID/[None]"},
                                            {"enableFill", true},
                                            {"strokeWeight", 0.5},
                                            {"tlCornerRadius", 4},
                                            {"endCap", "RoundEndCap"},
                                            {"trCornerOption", "RoundedCorner"}}));
  // With nothing selected on the canvas, neither the first press nor the saved edit applies a
  // style.
  EXPECT_TRUE(engine->applied.empty());
  EXPECT_EQ(p->model().selectedID, std::string("ObjectStyle/Box"));

  // New: numbered, nothing selected on the canvas; the Fill, Stroke and
  // Corner panes filled and OKed; the refusal reopens the dialog with those
  // values; a blank name blocks OK; Escape ends the flow without a call.
  engine->writeReply = json{{"ok", false}, {"error", "idml: The package is read-only."}};
  int dialogs = 0;
  // Reset because the first dialog has set it; otherwise the next wait would end at once.
  done = false;
  std::string alert;
  // Used twice: as the object the engine must receive and as the values the reopened dialog must
  // hold. Fill and stroke are on although the test never touches their switches, since a new
  // object style starts that way.
  const json created{{"name", "Object Style 1"}, {"basedOn", "ObjectStyle/$ID/[None]"}, {"enableFill", true},
                     {"enableStroke", true}, {"fillTint", 50.5}, {"fillRef", "Color/Blue"},
                     {"strokeRef", "Swatch/None"}, {"endJoin", "BevelEndJoin"}, {"cornerOption", "None"},
                     {"cornerRadius", 6}};
  std::function<void(vp::VXMObjectStyleOptionsDialog*)> onDialog = [&](vp::VXMObjectStyleOptionsDialog* d) {
    if (++dialogs == 1) {
      EXPECT_EQ(d->windowTitle(), "New Object Style");
      EXPECT_EQ(d->nameField()->text(), "Object Style 1");
      EXPECT_FALSE(d->applySwitch()->isEnabled());
      EXPECT_EQ(d->applySwitch()->toolTip().toStdString(),
                "Select an object on the canvas to apply the style as it is saved.");
      QLabel* summary = d->pane()->findChild<QLabel*>("vxmObjStyleSummary");
      ASSERT_TRUE(summary);
      EXPECT_EQ(summary->text().toStdString(), "[None] + Fill + Stroke");
      QTest::mouseClick(d->sectionTitle(vp::VXMObjStyleSection::fill), Qt::LeftButton);
      QListWidget* fills = d->fillList();
      ASSERT_TRUE(fills);
      QListWidgetItem* blue = styleWindowItem(fills, "Blue");
      ASSERT_TRUE(blue);
      QTest::mouseClick(fills->viewport(), Qt::LeftButton, Qt::NoModifier, fills->visualItemRect(blue).center());
      EXPECT_EQ(d->model().params.fillRef, std::string("Color/Blue"));
      // Lets the pane settle after the pick before the tint field is looked up.
      QTest::qWait(10);
      // Typed without selecting first, since a new style's tint field is empty.
      QTest::keyClicks(d->numberField("fillTint"), "50,5");
      QTest::mouseClick(d->sectionTitle(vp::VXMObjStyleSection::stroke), Qt::LeftButton);
      EXPECT_EQ(d->model().params.fillTint, 50.5) << "leaving the pane commits its texts";
      // "[None]" is a real choice and is sent as "Swatch/None", which is not the same as leaving
      // the stroke colour unset.
      styleWindowPick(d, "strokeRef", "[None]");
      styleWindowPick(d, "endJoin", "Bevel Join");
      QTest::mouseClick(d->sectionTitle(vp::VXMObjStyleSection::corners), Qt::LeftButton);
      styleWindowPick(d, "cornerOption", "None");
      QTest::keyClicks(d->numberField("cornerRadius"), "6");
      styleWindowWhenModal<QMessageBox>([&](QMessageBox* box) {
        alert = box->text().toStdString() + " / " + box->informativeText().toStdString();
        // Armed from inside the alert's step, so that it is waiting when the dialog opens again
        // after the alert.
        styleWindowWhenModal<vp::VXMObjectStyleOptionsDialog>(onDialog);
        box->button(QMessageBox::Ok)->click();
      });
      QTest::mouseClick(d->okButton(), Qt::LeftButton);
      return;
    }
    EXPECT_EQ(d->windowTitle(), "New Object Style");
    EXPECT_EQ(d->model().params.engineDictionary(), created) << "reopened with the values entered";
    d->nameField()->selectAll();
    // Spaces alone do not make a name, so OK must be disabled even though the field is not empty.
    QTest::keyClicks(d->nameField(), "   ");
    EXPECT_FALSE(d->okButton()->isEnabled());
    // Escape closes the dialog like Cancel, and the flow ends with the two writes already
    // recorded.
    QTest::keyClick(d, Qt::Key_Escape);
    done = true;
  };
  styleWindowWhenModal<vp::VXMObjectStyleOptionsDialog>(onDialog);
  p->newStyleAction()->trigger();
  ASSERT_TRUE(styleWindowWaitFor(done));
  settle();
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(alert, "The object style was not created. / The package is read-only.");
  ASSERT_EQ(engine->writes.size(), 2u) << "Escape makes no call";
  // A create has no id yet, so the fixture records an empty one, which tells it apart from the
  // edit of Box.
  EXPECT_EQ(engine->writes[1].first, "");
  EXPECT_EQ(engine->writes[1].second, created);
  t.manager->hidePalette("Object Styles");
}

}  // namespace
