// The toolbox over the palette manager's active document: the drawing's 24
// cells, a PDF document's 19, the greyed 19 without a document, the grid
// swapped when the active document changes, and a click choosing the tool.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <array>
#include <QToolButton>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/transform_dialog.h"
#include "app/palettes/owned_palette_panel.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/brush_size_slot.h"
#include "app/toolbox/color_picker_view.h"
#include "app/toolbox/eyedropper_slot.h"
#include "app/toolbox/fill_stroke_view.h"
#include "app/toolbox/text_pencil_slot.h"
#include "app/toolbox/tool_slots.h"
#include "app/toolbox/toolbox_lists.h"
#include "app/toolbox/tools_palette.h"
#include "app/toolbox/variable_font_badge.h"
#include "canvas/view/skia_view.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;
using vxm::toolbox::VXMToolSlot;
using vxm::toolbox::VXMToolsPaletteRoot;

// The tests read what the toolbox stored straight from defaults, and reach the cells through root.
// The manager is built on defaults and root on the manager, so the declaration order follows who
// depends on whom.
struct Toolbox {
  platform::UserDefaults defaults{""};
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  std::unique_ptr<VXMToolsPaletteRoot> root;
  // app() runs first because Qt cannot build a widget without an application object. The manager
  // is made the shared one before the root exists, so code that looks it up through
  // VXMPaletteManager while the cells are built finds this one.
  Toolbox() {
    app();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(defaults);
    VXMPaletteManager::setShared(manager);
    root = std::make_unique<VXMToolsPaletteRoot>(*manager);
    root->show();
  }
  // The root was built on a reference to the manager, so it is destroyed while the manager is
  // still alive. Clearing the shared pointer afterwards keeps this test's manager from reaching
  // the next test.
  ~Toolbox() {
    root.reset();
    VXMPaletteManager::setShared(nullptr);
  }
  // Row and column of a tool's cell in the grid.
  std::pair<int, int> place(vxm_tool tool) const {
    // The tool must have a cell in the present grid, since the pointer is used unchecked. The
    // position comes from the layout of the cell's parent, so it is the real place in the grid and
    // not an index into a tool list.
    QToolButton* cell = root->cell(tool);
    auto* grid = static_cast<QGridLayout*>(cell->parentWidget()->layout());
    int row = -1, column = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(cell), &row, &column, &rs, &cs);
    return {row, column};
  }
};

TEST(Toolbox, WithoutADocumentThePdfToolsAreGreyedAndSayWhy) {
  Toolbox t;
  ASSERT_EQ(t.root->cellCount(), 19);
  // With no document the grid holds as many cells as it does for a PDF, but disabled, and the
  // tooltip gives the reason in place of the tool's name.
  for (vxm_tool tool : vxm::toolbox::pdfTools()) {
    QToolButton* cell = t.root->cell(tool);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->isEnabled());
    EXPECT_EQ(cell->toolTip(), "Open a PDF to use this tool");
  }
}

TEST(Toolbox, ADrawingShows24CellsInA67PointColumnAndAPdfDocument19) {
  Toolbox t;
  Fixture drawing;
  t.manager->setActiveDoc(drawing.ctl);
  EXPECT_EQ(t.root->cellCount(), 24);
  // An unnamed findChild returns the first widget it meets, so this check relies on the 67 point
  // column being that widget. A new child put before it in the root would break the check without
  // changing the column.
  EXPECT_EQ(t.root->findChild<QWidget*>()->width(), 67);
  EXPECT_EQ(t.place(vxm_tool::tool_selection), std::make_pair(0, 0));
  EXPECT_EQ(t.place(vxm_tool::tool_direct_select), std::make_pair(0, 1));
  EXPECT_EQ(t.place(vxm_tool::tool_path), std::make_pair(1, 0));
  EXPECT_EQ(t.place(vxm_tool::tool_fhpath), std::make_pair(1, 1));
  // With two columns, 24 cells fill rows 0 to 11, so row 11, column 1 is the last place in the
  // grid.
  EXPECT_EQ(t.place(vxm_tool::tool_zoom), std::make_pair(11, 1));
  // The frame tool has no cell of its own here; it is a member of the rectangle slot and is
  // reached through that slot's flyout.
  EXPECT_EQ(t.root->cell(vxm_tool::tool_rect_frame), nullptr);
  EXPECT_TRUE(t.root->cell(vxm_tool::tool_scissor)->isEnabled());
  EXPECT_EQ(t.root->cell(vxm_tool::tool_scissor)->objectName(), "vxm.tool.scissor");
  EXPECT_EQ(t.root->cell(vxm_tool::tool_fhpath)->toolTip(),
            "Free Hand (double-click to show/hide the Brushes palette)");

  // Another active document swaps the grid at once.
  Fixture pdf;
  // This engine is what makes the second document count as a PDF. It is set before the document
  // becomes active, so the grid built for the change already sees it.
  pdf.ctl->current_pdf_engine = std::make_shared<vxm::toolbox::VXMPdfToolsEngine>();
  t.manager->setActiveDoc(pdf.ctl);
  EXPECT_EQ(t.root->cellCount(), 19);
  for (vxm_tool tool : vxm::toolbox::pdfTools()) EXPECT_TRUE(t.root->cell(tool)->isEnabled());
  t.manager->setActiveDoc(drawing.ctl);
  EXPECT_EQ(t.root->cellCount(), 24);
}

TEST(Toolbox, AClickMakesTheToolCurrentAndChecksItsCell) {
  Toolbox t;
  Fixture drawing;
  // Tests in this suite that check the current tool after a click link the tool model to its
  // controller first, as here; those that only look at the grid leave it out.
  drawing.ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex = drawing.ctl;
  t.manager->setActiveDoc(drawing.ctl);
  QToolButton* rect = t.root->cell(vxm_tool::tool_rect);
  QTest::mouseClick(rect, Qt::LeftButton);
  EXPECT_EQ(drawing.ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_rect);
  EXPECT_TRUE(rect->isChecked());
  // The accessible description repeats the checked state in words, so the two have to change
  // together.
  EXPECT_EQ(rect->accessibleDescription(), "selected");
  EXPECT_FALSE(t.root->cell(vxm_tool::tool_selection)->isChecked());

  // The engine refuses a PDF tool: the document keeps its tool.
  Fixture pdf;
  // This document is never made active. The refusal comes from its own engine through
  // ensureToolAvailable and involves neither the toolbox nor its greyed cells.
  pdf.ctl->current_pdf_engine = std::make_shared<vxm::toolbox::VXMPdfToolsEngine>();
  pdf.ctl->ensureToolAvailable(vxm_tool::tool_scissor);
  EXPECT_NE(pdf.ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_scissor);
}

// A drawing made active in a shown toolbox, whose tool model answers to its controller.
struct DrawingToolbox : Toolbox {
  // As a member of the derived struct, the document is built after the Toolbox base, when app()
  // has already run, and it is destroyed before the root and the manager.
  Fixture drawing;
  DrawingToolbox() {
    drawing.ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex = drawing.ctl;
    manager->setActiveDoc(drawing.ctl);
  }
  // The cast gives null both for a missing cell and for a cell that is not a slot, so callers
  // assert the result before using it.
  VXMToolSlot* slot(vxm_tool tool) { return qobject_cast<VXMToolSlot*>(root->cell(tool)); }
  vxm_tool current() const { return drawing.ctl->panelState().svg_tool_sui_vm.currentTool(); }
  // Presses the slot and holds it past the long press, until its flyout
  // shows (the press's timer can fire late on a loaded machine).
  static void longPress(VXMToolSlot* s) {
    // The button stays down on return, so the caller must send the release, and where it sends it
    // decides what happens. The result of the wait is dropped: a flyout that never came shows only
    // when the caller checks flyout() or one of its items.
    QTest::mousePress(s, Qt::LeftButton);
    QTest::qWait(450);
    (void)QTest::qWaitFor([s] { return s->flyout() != nullptr; }, 30000);
  }
};

TEST(ToolSlots, ALongPressOpensThePenFlyoutAndAChosenMemberIsStoredAndCurrent) {
  DrawingToolbox t;
  VXMToolSlot* pen = t.slot(vxm_tool::tool_path);
  ASSERT_NE(pen, nullptr);
  EXPECT_EQ(pen->objectName(), "vxm.tool.pen");
  QTest::mouseClick(pen, Qt::LeftButton);  // a fresh installation: the pen
  EXPECT_EQ(t.current(), vxm_tool::tool_path);

  DrawingToolbox::longPress(pen);
  ASSERT_NE(pen->flyout(), nullptr);
  // Released over the slot and not over an item, the long press leaves the flyout open, which lets
  // the test go on to click an item in it.
  QTest::mouseRelease(pen, Qt::LeftButton);
  EXPECT_EQ(t.current(), vxm_tool::tool_path) << "the long press chose nothing";
  QToolButton* del = pen->flyoutItem(vxm_tool::tool_del_anchor);
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->toolTip(), "Delete Anchor");
  QTest::mouseClick(del, Qt::LeftButton);
  // The slot stores its last member as the tool's raw text under its own key, not as a number or a
  // position in the flyout.
  EXPECT_EQ(t.defaults.string("VXMPenSlotSubTool"), "delanchor");
  EXPECT_EQ(t.current(), vxm_tool::tool_del_anchor);
  EXPECT_TRUE(pen->isChecked());
  // The flyout is expected to be gone only once the event loop has run, so the events are
  // processed before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(pen->flyout(), nullptr);

  // A member made current elsewhere is remembered; a tool outside the slots is not.
  t.drawing.ctl->ensureToolAvailable(vxm_tool::tool_add_anchor);
  EXPECT_EQ(t.defaults.string("VXMPenSlotSubTool"), "addanchor");
  t.drawing.ctl->ensureToolAvailable(vxm_tool::tool_zoom);
  EXPECT_EQ(t.defaults.string("VXMPenSlotSubTool"), "addanchor");
  EXPECT_FALSE(pen->isChecked());
  // A plain click chooses the remembered member. The same click chose the pen at the start of the
  // test, when nothing was stored; now it gives the added-anchor tool.
  QTest::mouseClick(pen, Qt::LeftButton);
  EXPECT_EQ(t.current(), vxm_tool::tool_add_anchor);

  // Moving more than 10 points cancels the long press.
  QTest::mousePress(pen, Qt::LeftButton, {}, QPoint(2, 2));
  // From (2, 2) to (20, 20) is 18 points along both axes, over the limit of 10 whichever way the
  // distance is measured.
  QTest::mouseMove(pen, QPoint(20, 20));
  // Nothing is meant to appear, so there is no state to poll for. The wait is as long as the fixed
  // one in longPress, to give a timer left running its chance to fire.
  QTest::qWait(450);
  EXPECT_EQ(pen->flyout(), nullptr);
  QTest::mouseRelease(pen, Qt::LeftButton, {}, QPoint(20, 20));
}

TEST(ToolSlots, TheDrawingRefusesTheRectangleFrame) {
  DrawingToolbox t;
  VXMToolSlot* rect = t.slot(vxm_tool::tool_rect);
  ASSERT_NE(rect, nullptr);
  DrawingToolbox::longPress(rect);
  QTest::mouseRelease(rect, Qt::LeftButton);
  QToolButton* frame = rect->flyoutItem(vxm_tool::tool_rect_frame);
  ASSERT_NE(frame, nullptr);
  // The refused member stays in the flyout, greyed and with its reason, so the row keeps its
  // layout whatever the document allows.
  EXPECT_FALSE(frame->isEnabled());
  EXPECT_EQ(frame->toolTip(), "Not available in this document type");
  EXPECT_TRUE(rect->flyoutItem(vxm_tool::tool_rect)->isEnabled());
  // No member was chosen, so the flyout is still open and has to be closed by hand.
  rect->flyout()->close();
}

TEST(ToolSlots, TheTextSlotChoosesTheMemberUnderTheReleaseOfTheLongPress) {
  struct Case {
    // Items are 33 points wide after the padding: 4 + 33 + 5 = 42 lies 5 points into the second
    // item, 4 + 66 + 31 = 101 lies 31 points into the third, near its right edge, and 1 falls
    // short of the first.
    int x;  // in the flyout, from its left edge (4 points of padding)
    std::optional<vxm_tool> chosen;
  } const cases[] = {
      {4 + 33 + 5, vxm_tool::tool_text_path},  // over the second item
      {4 + 2 * 33 + 31, vxm_tool::tool_text_paragraph},
      {1, std::nullopt},  // in the padding: outside the row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // The padding case expects no stored member at all, so the toolbox is built anew for every
    // case and a choice made in one does not carry over.
    DrawingToolbox t;
    VXMToolSlot* text = t.slot(vxm_tool::tool_text);
    ASSERT_NE(text, nullptr);
    DrawingToolbox::longPress(text);
    QWidget* flyout = text->flyout();
    ASSERT_NE(flyout, nullptr);
    // The release goes to the flyout in its own coordinates at half its height, so only x decides
    // which item is hit.
    QTest::mouseRelease(flyout, Qt::LeftButton, {}, QPoint(c.x, flyout->height() / 2));
    QCoreApplication::processEvents();
    if (c.chosen) {
      EXPECT_EQ(t.current(), *c.chosen);
      EXPECT_EQ(t.defaults.string("VXMTextSlotSubTool"), std::string(vxm_tool_raw_value(*c.chosen)));
      EXPECT_EQ(text->flyout(), nullptr);
    } else {
      EXPECT_NE(t.current(), vxm_tool::tool_text_path);
      EXPECT_FALSE(t.defaults.contains("VXMTextSlotSubTool"));
      // A release that hits no item neither chooses nor dismisses: the flyout waits for a later
      // click, and the test closes it.
      ASSERT_NE(text->flyout(), nullptr);
      text->flyout()->close();
    }
  }
}

// An engine that runs every tool, answers a brush width and records eraser sizes.
class SizingEngine : public RecordingEngine {
 public:
  // Left empty, this means the engine knows no width, and the popover then falls back on the
  // stored size or on 10.
  std::optional<double> width;
  std::vector<int64_t> eraser_sizes;
  bool isToolAvailable(vxm_tool) const override { return true; }
  void js_brush_width_a(bool spray, VXMCompletion<std::optional<double>> done) override {
    // Only a question about the eraser gets the width; a question about the spray gets no answer
    // even when a width is set.
    vxm_complete(done, spray ? std::nullopt : width);
  }
  void js_set_eraser_params_a(int64_t size, VXMDone done) override {
    eraser_sizes.push_back(size);
    vxm_complete(done);
  }
};

TEST(BrushSizeSlot, TheEraserPopoverRoundsClampsStoresAndSendsTheSize) {
  struct Case {
    // The field rounds halves up (12.5 gives 13), keeps the size within 1 to 400 (0 gives 1, 1000
    // gives 400) and works out arithmetic (2*3 gives 6). Text that is no number leaves the size
    // that was shown, 10.
    const char* typed;
    int64_t stored;
  } const cases[] = {{"12.5", 13}, {"12.6", 13}, {"0", 1}, {"1000", 400}, {"1", 1}, {"2*3", 6}, {"abc", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Toolbox t;
    Fixture f;
    auto engine = std::make_shared<SizingEngine>();
    f.ctl->current_pdf_engine = engine;  // the document's engine, whatever its kind
    f.ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex = f.ctl;
    t.manager->setActiveDoc(f.ctl);
    auto* eraser = qobject_cast<vxm::toolbox::VXMBrushSizeToolSlot*>(t.root->cell(vxm_tool::tool_eraser));
    ASSERT_NE(eraser, nullptr);
    EXPECT_EQ(eraser->toolTip(), "Eraser — double-click to set size");
    QTest::mouseDClick(eraser, Qt::LeftButton);
    ASSERT_NE(eraser->popover(), nullptr);
    EXPECT_EQ(eraser->sizeField()->text(), "10") << "no stored size: 10";
    QCoreApplication::processEvents();
    // Typing must replace the 10 already in the field; without the selection, the typed characters
    // would be mixed with it.
    eraser->sizeField()->selectAll();
    QTest::keyClicks(eraser->sizeField(), c.typed);
    QTest::keyClick(eraser->sizeField(), Qt::Key_Return);
    EXPECT_EQ(t.defaults.real("VXMEraserSize"), double(c.stored));
    // Comparing the whole list also proves that the size was sent once: opening the popover and
    // typing in it must send nothing, only Return does.
    EXPECT_EQ(engine->eraser_sizes, std::vector<int64_t>{c.stored});
    EXPECT_EQ(f.ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_eraser);
    QCoreApplication::processEvents();
    EXPECT_EQ(eraser->popover(), nullptr);
  }
}

TEST(BrushSizeSlot, TheEnginesSizeShowsAndCancelStoresNothing) {
  Toolbox t;
  Fixture f;
  auto engine = std::make_shared<SizingEngine>();
  // A half shows the rounding: 24.5 must appear as 25 in both the field and the slider, where
  // rounding halves to even would give 24.
  engine->width = 24.5;
  f.ctl->current_pdf_engine = engine;
  t.manager->setActiveDoc(f.ctl);
  auto* eraser = qobject_cast<vxm::toolbox::VXMBrushSizeToolSlot*>(t.root->cell(vxm_tool::tool_eraser));
  ASSERT_NE(eraser, nullptr);
  eraser->openSizePopover();
  EXPECT_EQ(eraser->sizeField()->text(), "25");
  EXPECT_EQ(eraser->sizeSlider()->value(), 25);
  // Moving the slider rewrites the field at once, but the new size remains a draft until it is
  // confirmed, which the checks after Cancel rely on.
  eraser->sizeSlider()->setValue(2);
  EXPECT_EQ(eraser->sizeField()->text(), "2");
  eraser->popover()->findChild<QPushButton*>()->click();  // Cancel comes first
  QCoreApplication::processEvents();
  EXPECT_EQ(eraser->popover(), nullptr);
  EXPECT_FALSE(t.defaults.contains("VXMEraserSize"));
  EXPECT_TRUE(engine->eraser_sizes.empty());

  // The spray's double-click opens no popover.
  auto* spray = qobject_cast<vxm::toolbox::VXMBrushSizeToolSlot*>(t.root->cell(vxm_tool::tool_spray));
  ASSERT_NE(spray, nullptr);
  QTest::mouseDClick(spray, Qt::LeftButton);
  EXPECT_EQ(spray->popover(), nullptr);
}

class PickingEngine : public SizingEngine {
 public:
  // One entry is added for each send, in the order fill, stroke, weight, opacity, so the size
  // counts the sends and back() is the latest choice.
  std::vector<std::array<bool, 4>> options;
  void js_set_eyedropper_options_a(bool fill, bool stroke, bool weight, bool opacity, VXMDone done) override {
    options.push_back({fill, stroke, weight, opacity});
    vxm_complete(done);
  }
};

TEST(EyedropperSlot, AClickAndEveryChoiceSendTheFourPicks) {
  Toolbox t;
  Fixture f;
  auto engine = std::make_shared<PickingEngine>();
  f.ctl->current_pdf_engine = engine;
  f.ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex = f.ctl;
  t.manager->setActiveDoc(f.ctl);
  auto* slot = qobject_cast<vxm::toolbox::VXMEyedropperToolSlot*>(t.root->cell(vxm_tool::tool_eyedropper));
  ASSERT_NE(slot, nullptr);
  QTest::mouseClick(slot, Qt::LeftButton);
  EXPECT_EQ(f.ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_eyedropper);
  EXPECT_TRUE(slot->isChecked());
  ASSERT_EQ(engine->options.size(), 1u);
  // With nothing stored, all four picks are on.
  EXPECT_EQ(engine->options.back(), (std::array<bool, 4>{true, true, true, true}));

  QTest::mouseDClick(slot, Qt::LeftButton);
  ASSERT_NE(slot->popover(), nullptr);
  auto* weight = slot->popover()->findChild<QCheckBox*>("VXMEyedropperPicksStrokeWeight");
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->text(), "Stroke weight");
  // The double-click may itself have sent the options, so the count is taken here and the checkbox
  // is measured against it.
  const size_t before = engine->options.size();
  weight->click();
  ASSERT_EQ(engine->options.size(), before + 1) << "sent at once";
  EXPECT_EQ(engine->options.back(), (std::array<bool, 4>{true, true, false, true}));
  // The checkbox's object name is also the key its choice is stored under, so renaming one without
  // the other breaks this test.
  EXPECT_EQ(t.defaults.boolean("VXMEyedropperPicksStrokeWeight"), false);
  QTest::keyClick(slot->popover()->findChild<QPushButton*>(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(slot->popover(), nullptr);

  // A later click sends the stored choices again.
  QTest::mouseClick(slot, Qt::LeftButton);
  EXPECT_EQ(engine->options.back(), (std::array<bool, 4>{true, true, false, true}));
}

TEST(TextPencilSlot, OkAndResetWriteAndPublishCancelKeepsNothing) {
  Fixture f;
  // Toolbox is not used here because it has a store of its own. The manager shares the
  // controller's store, so what the popover writes and what the controller publishes to the canvas
  // come from the same place.
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(f.defaults);  // the controller's store
  VXMPaletteManager::setShared(manager);
  VXMUndoGatedCanvasView canvas;
  // The document gets a plain pointer to a canvas on the stack, and the canvas is destroyed before
  // the fixture. The pointer is therefore cleared at the end of the test.
  f.ctl->main_skia_view = &canvas;
  f.ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex = f.ctl;
  manager->setActiveDoc(f.ctl);
  {
    // The inner block destroys the root, with its slot and popover, before the canvas is detached
    // and the shared manager cleared.
    VXMToolsPaletteRoot root(*manager);
    auto* slot = qobject_cast<vxm::toolbox::VXMTextPencilToolSlot*>(root.cell(vxm_tool::tool_text_pencil));
    ASSERT_NE(slot, nullptr);
    auto open = [&] {
      QTest::mouseDClick(slot, Qt::LeftButton);
      // This has to be EXPECT, since gtest's ASSERT macros return without a value and cannot be
      // used in a lambda that returns the popover. The callers assert the result themselves.
      EXPECT_NE(slot->popover(), nullptr);
      return slot->popover();
    };
    auto type = [](QWidget* popover, const char* id, const char* text) {
      auto* field = popover->findChild<QLineEdit*>(id);
      // A failed ASSERT leaves only this lambda, not the test, which goes on with its next step.
      ASSERT_NE(field, nullptr) << id;
      field->selectAll();
      QTest::keyClicks(field, text);
    };
    auto press = [](QWidget* popover, const char* id) {
      auto* button = popover->findChild<QPushButton*>(id);
      ASSERT_NE(button, nullptr) << id;
      button->click();
      QCoreApplication::processEvents();
    };

    QWidget* popover = open();
    ASSERT_NE(popover, nullptr);
    popover->findChild<QPlainTextEdit*>("vxm.textpencil.text")->setPlainText("Hello");
    type(popover, "vxm.textpencil.size", "30");
    press(popover, "vxm.textpencil.ok");
    EXPECT_EQ(f.defaults.string("VXMTextPencilText"), "Hello");
    EXPECT_EQ(canvas.textPencilText, "Hello");
    EXPECT_EQ(canvas.textPencilFontSize, 30);
    EXPECT_EQ(f.ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_text_pencil);
    EXPECT_EQ(slot->popover(), nullptr);

    popover = open();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->findChild<QPlainTextEdit*>("vxm.textpencil.text")->toPlainText(), "Hello") << "reloaded";
    // The text is changed before Cancel so that the checks mean something: both the store and the
    // canvas must still hold the text from the earlier OK.
    popover->findChild<QPlainTextEdit*>("vxm.textpencil.text")->setPlainText("Bye");
    press(popover, "vxm.textpencil.cancel");
    EXPECT_EQ(slot->popover(), nullptr);
    EXPECT_EQ(f.defaults.string("VXMTextPencilText"), "Hello");
    EXPECT_EQ(canvas.textPencilText, "Hello");

    // Reset stores like OK (the start clamped into the phrase) and publishes.
    popover = open();
    ASSERT_NE(popover, nullptr);
    type(popover, "vxm.textpencil.start", "99");
    press(popover, "vxm.textpencil.reset");
    // "Hello" has five characters, so its last position is 4 and the typed 99 is brought down to
    // it. Store and canvas must both receive the clamped value.
    EXPECT_EQ(f.defaults.integer("VXMTextPencilStart"), 4);
    EXPECT_EQ(canvas.textPencilStart, 4);
    EXPECT_EQ(slot->drafts().text, "Hello");
  }
  f.ctl->main_skia_view = nullptr;
  VXMPaletteManager::setShared(nullptr);
}

}  // namespace

namespace {

// The title and the dialog of the document's floating dialog ("" when none).
std::string floatingTitle(VXMDocManager& doc) {
  return doc.canvasState().aux_dialog && doc.canvasState().aux_dialog->window
             ? doc.canvasState().aux_dialog->window->windowTitle().toStdString()
             : "";
}

}  // namespace

TEST(Toolbox, ADoubleClickOpensTheTransformOrShapeDialogOfItsTool) {
  struct Case {
    vxm_tool tool;
    const char* title;
    // The four transform tools share one title, so the kind is what tells their dialogs apart. It
    // is null for the shape dialogs, and the line tool, with its empty title, opens no dialog.
    const char* transformKind;
  } const cases[] = {
      {vxm_tool::tool_rotate, "Transform", "rotate"}, {vxm_tool::tool_scale, "Transform", "scale"},
      {vxm_tool::tool_reflect, "Transform", "reflect"}, {vxm_tool::tool_shear, "Transform", "shear"},
      {vxm_tool::tool_star, "Star", nullptr},         {vxm_tool::tool_polygon, "Polygon", nullptr},
      {vxm_tool::tool_ellipse, "Ellipse", nullptr},   {vxm_tool::tool_rounded_rect, "Rounded Rectangle", nullptr},
      {vxm_tool::tool_rect, "Rectangle", nullptr},    {vxm_tool::tool_line, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DrawingToolbox t;
    QTest::mouseDClick(t.root->cell(c.tool), Qt::LeftButton);
    EXPECT_EQ(floatingTitle(*t.drawing.ctl), c.title);
    if (c.transformKind) {
      auto* view = t.drawing.ctl->canvasState().aux_dialog->window->findChild<VXMTransformPreviewDialog*>();
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->kind, c.transformKind);
    }
    if (t.drawing.ctl->canvasState().aux_dialog) t.drawing.ctl->canvasState().aux_dialog->close();
  }
  // The rectangle slot with the frame tool remembered opens nothing.
  DrawingToolbox t;
  // The double-click acts on the member the slot remembers, not on the cell's first tool. The key
  // is written directly because a drawing greys the frame in the flyout, so it could not be chosen
  // there.
  t.defaults.set_string(vxm::toolbox::toolSlotInfo(vxm::toolbox::ToolSlotKind::rect).defaults_key, "rectframe");
  QTest::mouseDClick(t.root->cell(vxm_tool::tool_rect), Qt::LeftButton);
  EXPECT_EQ(floatingTitle(*t.drawing.ctl), "");
}

namespace {

// A user's double-click: a click, then the second press arriving as a double-click, and its release.
void toolbox_doubleClick(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton);
  QTest::mouseDClick(w, Qt::LeftButton);
  QTest::mouseRelease(w, Qt::LeftButton);
}

}  // namespace

TEST(Toolbox, TheFreeHandDoubleClickTogglesTheBrushesPaletteAndTheSprayShowsIt) {
  DrawingToolbox t;
  vxm::palettes::VXMOwnedPalettePanel& brushes = *t.manager->ownedPanel("Brushes");
  // The owned palette exists from the start, but its panel is made only when it is first shown.
  // The reference stays in use through the hiding, the showing and the reset below.
  EXPECT_EQ(brushes.panel(), nullptr);
  toolbox_doubleClick(t.root->cell(vxm_tool::tool_fhpath));
  ASSERT_NE(brushes.panel(), nullptr);
  EXPECT_TRUE(brushes.panel()->isVisible());
  EXPECT_TRUE(t.manager->isPaletteVisible("Brushes"));
  // The optional tells a stored false from a key that was never written, so the check proves that
  // the visibility was really saved.
  EXPECT_EQ(t.defaults.boolean("VXMPaletteVisible.Brushes"), std::optional<bool>(true));
  EXPECT_EQ(t.current(), vxm_tool::tool_fhpath) << "the first click chose the tool";

  toolbox_doubleClick(t.root->cell(vxm_tool::tool_fhpath));
  EXPECT_FALSE(brushes.panel()->isVisible());
  EXPECT_FALSE(t.manager->isPaletteVisible("Brushes"));
  EXPECT_EQ(t.defaults.boolean("VXMPaletteVisible.Brushes"), std::optional<bool>(false));
  EXPECT_TRUE(t.defaults.string("VXMPalette.Brushes").has_value()) << "the frame is kept for the next show";

  // The spray only ever shows it; a reset leaves the store's palette alone.
  for (int i = 0; i < 2; ++i) {
    toolbox_doubleClick(t.root->cell(vxm_tool::tool_spray));
    EXPECT_TRUE(brushes.panel()->isVisible());
  }
  t.manager->resetPalette("Brushes", nullptr);
  // The manager holds no panel of its own for this name, which is why resetting it there leaves
  // the owned panel on screen.
  EXPECT_EQ(t.manager->existingPanel("Brushes"), nullptr);
  EXPECT_TRUE(brushes.panel()->isVisible());
  // The manager's hide reaches the store.
  t.manager->hidePalette("Brushes");
  EXPECT_FALSE(brushes.panel()->isVisible());
  EXPECT_EQ(t.defaults.boolean("VXMPaletteVisible.Brushes"), std::optional<bool>(false));
}

TEST(Toolbox, DoubleClickingZoomShowsTheActualSizeAndTheHandFitsThePage) {
  DrawingToolbox t;
  VXMSkiaView canvas;
  t.drawing.ctl->main_skia_view = &canvas;
  canvas.setZoom(3.0, {0, 0});
  toolbox_doubleClick(t.root->cell(vxm_tool::tool_zoom));
  EXPECT_EQ(t.current(), vxm_tool::tool_zoom);
  // The camera View > Actual Size gives a canvas in the same state.
  VXMSkiaView reference;
  // The second canvas starts from the same zoom and takes the direct call, so the expected value
  // is computed and not written down as a number.
  reference.setZoom(3.0, {0, 0});
  reference.zoomActualSize();
  // Without this check the comparison below would also pass if neither canvas had moved from 3.0.
  EXPECT_NE(canvas.camera().zoom, 3.0);
  EXPECT_NEAR(canvas.camera().zoom, reference.camera().zoom, 1e-9);
  // The zoom is set away from the result of the first double-click, so the hand's effect is
  // measured from a known start.
  canvas.setZoom(3.0, {0, 0});
  toolbox_doubleClick(t.root->cell(vxm_tool::tool_hand));
  EXPECT_EQ(t.current(), vxm_tool::tool_hand);
  EXPECT_NEAR(canvas.camera().zoom, 0.9, 1e-9);
  t.drawing.ctl->main_skia_view = nullptr;
}

TEST(Toolbox, TheFillAndStrokeProxyShowsTheActiveDocumentsPaints) {
  Toolbox t;
  auto* divider = t.root->findChild<QWidget*>("vxm.toolbox.divider");
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(divider->width(), 56);
  ASSERT_NE(t.root->fillStroke(), nullptr);
  EXPECT_FALSE(t.root->fillStroke()->isEnabled()) << "no document";

  Fixture drawing;
  t.manager->setActiveDoc(drawing.ctl);
  vxm::toolbox::VXMFillStrokeView* proxy = t.root->fillStroke();
  EXPECT_TRUE(proxy->isEnabled());
  SVGInfoPanelVM& info = drawing.ctl->panelState().svg_info_panel_sui_vm;
  info.setFillHex("#FF0000");
  info.setStrokeHex("0000ff");
  info.set_active_paint(SVGPanelEnumColorType::stroke);
  // The fill well is a disc round (18, 24), the stroke well a ring (radii 8
  // to 13) round (30, 36); they overlap at (22, 31).
  QImage shown = proxy->grab().toImage();
  // The point (10, 18) is 10 from the fill's centre and about 27 from the stroke's, well outside
  // the ring.
  EXPECT_EQ(shown.pixelColor(10, 18), QColor(255, 0, 0)) << "the fill, clear of the stroke";
  // The point (22, 31) is about 8 from the fill's centre and about 9.4 from the stroke's, between
  // the radii 8 and 13. Both wells cover it, so its colour tells which one is in front.
  EXPECT_EQ(shown.pixelColor(22, 31), QColor(0, 0, 255)) << "the active stroke in front";
  EXPECT_EQ(proxy->strokeWell()->accessibleDescription(), "active");
  info.set_active_paint(SVGPanelEnumColorType::fill);
  shown = proxy->grab().toImage();
  EXPECT_EQ(shown.pixelColor(22, 31), QColor(255, 0, 0)) << "the active fill in front";
  EXPECT_EQ(shown.pixelColor(40, 36), QColor(0, 0, 255));
  // The ring's centre is 17 from the fill's centre, so neither well paints there and the pixel
  // must match the bare corner at (2, 2).
  EXPECT_EQ(shown.pixelColor(30, 36), shown.pixelColor(2, 2)) << "the ring's middle shows what lies behind";

  // None: a white disc with the red stripe; mixed: the grey and its "?".
  info.setFillHex("none");
  EXPECT_EQ(proxy->fillWell()->accessibleDescription(), "active,none");
  shown = proxy->grab().toImage();
  EXPECT_EQ(shown.pixelColor(10, 16), QColor(255, 255, 255));
  // The stripe is checked by bounds and not by an exact colour, so its shade and the smoothing of
  // its edges may vary a little.
  EXPECT_GT(shown.pixelColor(18, 24).red(), 200) << "the stripe crosses the middle";
  EXPECT_LT(shown.pixelColor(18, 24).green(), 150);
  info.setFillHex("mixed");
  shown = proxy->grab().toImage();
  EXPECT_EQ(shown.pixelColor(10, 16), QColor(217, 217, 217));

  // No document again: the placeholder model, disabled.
  t.manager->setActiveDoc(nullptr);
  EXPECT_FALSE(t.root->fillStroke()->isEnabled());
}

TEST(TextPencilSlot, TheColourWellsPickInThePopoverAndOkKeepsThePick) {
  Fixture f;
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(f.defaults);
  VXMPaletteManager::setShared(manager);
  f.ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex = f.ctl;
  manager->setActiveDoc(f.ctl);
  {
    VXMToolsPaletteRoot root(*manager);
    auto* slot = qobject_cast<vxm::toolbox::VXMTextPencilToolSlot*>(root.cell(vxm_tool::tool_text_pencil));
    ASSERT_NE(slot, nullptr);
    QTest::mouseDClick(slot, Qt::LeftButton);
    QWidget* popover = slot->popover();
    ASSERT_NE(popover, nullptr);
    auto* stack = popover->findChild<QStackedWidget*>();
    auto* fast = popover->findChild<QPushButton*>("vxm.textpencil.fastcolor");
    auto* slow = popover->findChild<QPushButton*>("vxm.textpencil.slowcolor");
    ASSERT_TRUE(stack && fast && slow);
    EXPECT_EQ(fast->accessibleName(), "Fast color");
    EXPECT_EQ(fast->accessibleDescription(), "#FF3B30");
    popover->findChild<QCheckBox*>("vxm.textpencil.colorbyspeed")->setChecked(true);

    // The fast well: the picker (through the factory the palettes install)
    // takes the options' place, seeded with the well's colour.
    std::vector<vxm::toolbox::VXMColorPickerRequest> requests;
    // The factory is a global that now holds a lambda referring to the local requests, so it must
    // be replaced before that vector goes away; setting it to null further down does this as well.
    // The plain widget stands for the picker, and the test plays the user by calling onOK and
    // onCancel itself.
    vxm::toolbox::colorPickerViewFactory() = [&](vxm::toolbox::VXMColorPickerRequest r, QWidget* parent) {
      requests.push_back(r);
      return new QWidget(parent);
    };
    fast->click();
    ASSERT_EQ(requests.size(), 1u);
    QWidget* picker = stack->currentWidget();
    EXPECT_EQ(picker->objectName(), "vxm.textpencil.colorpicker");
    EXPECT_EQ(requests[0].title, "Fast Color");
    EXPECT_EQ(requests[0].initialHex, "#FF3B30");
    requests[0].onOK("#12AB34");
    EXPECT_NE(stack->currentWidget(), picker) << "the options come back";
    EXPECT_EQ(fast->accessibleDescription(), "#12AB34");
    // A pick changes only the draft and the well. The store is written when the popover's own OK
    // is pressed.
    EXPECT_EQ(slot->drafts().fast_color, "#12AB34");

    // The slow well, cancelled: nothing changes.
    slow->click();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].title, "Slow Color");
    requests[1].onCancel();
    EXPECT_EQ(slow->accessibleDescription(), "#000000");
    // Page 0 of the stack holds the options, so the index shows whether a picker is still in
    // front.
    EXPECT_EQ(stack->currentIndex(), 0);

    // Without a factory no picker can be made: the options stay.
    vxm::toolbox::colorPickerViewFactory() = nullptr;
    slow->click();
    EXPECT_EQ(stack->currentIndex(), 0);

    popover->findChild<QPushButton*>("vxm.textpencil.ok")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.defaults.string("VXMTextPencilFastColor"), "#12AB34");
    // The slow colour was never changed, so the test accepts either a missing key or the default
    // written out.
    EXPECT_EQ(f.defaults.string("VXMTextPencilSlowColor").value_or("#000000"), "#000000");
  }
  VXMPaletteManager::setShared(nullptr);
}

TEST(VariableFontBadge, ShowsOnlyForAVariableFamily) {
  ctltest::app();
  // The badge takes this predicate in place of a real font lookup, so the result does not depend
  // on the fonts installed on the machine.
  auto variable = [](const std::string& family) { return family == "Axis Sans"; };
  vxm::toolbox::VXMVariableFontBadge badge("Axis Sans", 9, nullptr, variable);
  EXPECT_TRUE(badge.shown());
  EXPECT_EQ(badge.accessibleName(), "Variable font");
  EXPECT_GT(badge.sizeHint().width(), 8);
  vxm::toolbox::VXMVariableFontBadge plain("Plain Serif", 9, nullptr, variable);
  EXPECT_FALSE(plain.shown());
  EXPECT_TRUE(plain.accessibleName().isEmpty());
  // An empty size hint means a hidden badge asks for no room in a layout beside the font's name.
  EXPECT_EQ(plain.sizeHint(), QSize(0, 0));
}
