// The floating colour picker on a drawing in its real window, opened as the
// info panels open it: a drag on the field previews the fill and leaves no
// undo step, Cancel gives the file's bytes back, OK with CMYK values is one
// undo step and pins exactly one swatch to the saved library; one picker at a
// time; the colour description of PDF documents and the pin's refusals.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../app/document/document_window_util.h"
#include "app/controller/pdf_model_calls.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/writeback/plan.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/colour/colour_picker_panel.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/colour/picker_controls.h"
#include "palettes/colour/picker_fields.h"
#include "palettes/palettes.h"
#include "platform/core/run_program.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/swatch_library.h"

namespace pickerpaneltest {

using docwin::OpenWindow;
using docwin::settle;
using docwin::slurp;
using vxm::palettes::VXMColorPickerPanel;
using vxm::palettes::VXMColorPickerView;

// The drawing's rectangle selected, its engine and model at hand.
struct PickerWindow {
  OpenWindow w{"drawing.svg", docwin::kDrawing};
  std::shared_ptr<VXMDocManager> ctl;
  std::shared_ptr<VXMSkiaEngine> engine;
  VXMSkiaModel* model = nullptr;

  // If the document does not open, ctl, engine and model stay null. Each test therefore asserts
  // w.doc before it uses the fixture.
  PickerWindow() {
    vxm::palettes::registerPaletteBodies();
    if (!w.doc) return;
    ctl = w.doc->doc_gui;
    engine = ctl->current_skia_engine();
    model = engine->skia_model();
    const VXMStrings all = model->masterSelectAllNids(std::nullopt);
    // The picker paints the selection, so one object has to be selected before it opens.
    w.canvas()->applySelectionNids({all.at(0)});
    settle();
  }
  // A picker that a test left open is closed while the document window still exists, and settle
  // lets the effects of closing run before the members are destroyed.
  ~PickerWindow() {
    if (ctl && ctl->panelState().color_window) ctl->panelState().color_window->close();
    settle();
  }
  // Null when no picker is open, since qobject_cast passes null through; picker() relies on that.
  VXMColorPickerPanel* panel() const {
    return qobject_cast<VXMColorPickerPanel*>(ctl->panelState().color_window.data());
  }
  VXMColorPickerView* picker() const { return panel() ? panel()->picker() : nullptr; }
  // The info panel's fill well asks for the picker, as a double click on it does.
  void openFillPicker() {
    // The colour handed over is fixed, so every opening starts at #D02020 whatever fill the
    // rectangle has by then.
    engine->svg_open_color_picker("#d02020", SVGPanelEnumColorType::fill);
    settle();
  }
  // The callback writes into a local that is read on the next line, so this depends on the engine
  // answering before the call returns. No text gives an empty string.
  std::string text() {
    std::optional<std::string> t;
    engine->js_get_svg_string_now([&](VXMOptString s, std::exception_ptr) { t = std::move(s); });
    return t.value_or("");
  }
  int64_t undoCursor() const { return model->undoCursor(); }
  // Focusing the next field also makes the previous one lose focus, which commits it. Typing into
  // several fields in a row thus commits all but the last.
  void typeInto(QLineEdit* field, const char* text) {
    field->setFocus();
    QCoreApplication::processEvents();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
};

TEST(PickerPanelWindow, AFieldDragPreviewsWithoutAnUndoStepAndCancelGivesTheBytesBack) {
  PickerWindow t;
  ASSERT_TRUE(t.w.doc);
  t.openFillPicker();
  ASSERT_TRUE(t.panel());
  EXPECT_TRUE(t.panel()->isVisible());
  EXPECT_EQ(t.panel()->windowTitle(), "Fill Color");
  EXPECT_EQ(t.picker()->model().currentHex(), "#D02020");
  const int64_t cursor = t.undoCursor();

  // A drag across the field: every move previews the fill.
  vxm::palettes::VXMModelField* field = t.picker()->field();
  QTest::mousePress(field, Qt::LeftButton, {}, QPoint(200, 20));
  for (int x = 200; x >= 40; x -= 40) {
    // Qt describes a drag move with NoButton as the button that changed and the left button among
    // those held, so the event is built by hand to carry both. The loop sends five of them, from x
    // = 200 down to 40.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 60), field->mapToGlobal(QPointF(x, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &move);
  }
  QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(40, 60));
  settle();
  const std::string previewed = t.picker()->model().currentHex();
  EXPECT_NE(previewed, "#D02020");
  EXPECT_TRUE(t.engine->paintPreviewActive);
  const std::string during = t.text();
  // The document text itself carries the previewed colour, so the preview really changes the
  // drawing while the undo cursor stays put.
  EXPECT_NE(during.find("fill=\"" + previewed + "\""), std::string::npos) << "the fill shows the picked colour " << previewed << ": " << during;
  EXPECT_EQ(t.undoCursor(), cursor) << "a preview is no undo step";

  // Escape on the picker acts as Cancel.
  QTest::keyClick(t.picker(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(t.ctl->panelState().color_window) << "Cancel empties the controller's picker";
  EXPECT_FALSE(t.engine->paintPreviewActive);
  EXPECT_EQ(t.undoCursor(), cursor);
  t.w.trigger("saveDocument:");
  // The comparison is byte for byte, so a preview undone only in appearance, say with the fill
  // written in another form, would fail here.
  EXPECT_EQ(slurp(t.w.file), docwin::kDrawing) << "Cancel gives back the original bytes";
}

TEST(PickerPanelWindow, OKWithCMYKIsOneUndoStepAndPinsOneSwatch) {
  PickerWindow t;
  ASSERT_TRUE(t.w.doc);
  t.openFillPicker();
  ASSERT_TRUE(t.picker());
  const int64_t cursor = t.undoCursor();
  // C, M, Y and K typed in turn, each committed by leaving its field (a
  // colour none of the default swatches holds).
  const char* values[] = {"10", "100", "100", "0"};
  // Number fields 9 to 12 are C, M, Y and K. Moving on commits the first three; K has no field
  // after it and is committed by the click on OK.
  for (int i = 0; i < 4; ++i) t.typeInto(t.picker()->numberField(9 + i), values[i]);
  QTest::mouseClick(t.picker()->okButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(t.ctl->panelState().color_window);
  // One step covers both the new fill and the swatch added to the library.
  EXPECT_EQ(t.undoCursor(), cursor + 1) << "OK is one undo step: " << t.model->undoLabel();

  t.w.trigger("saveDocument:");
  const std::string saved = slurp(t.w.file);
  // The library as stored on the root element.
  const size_t at = saved.find("se:swatches=\"");
  ASSERT_NE(at, std::string::npos) << saved;
  // 13 is the length of the attribute name with its equals sign and opening quote, so the value
  // runs from there to the next quote.
  const size_t from = at + 13, to = saved.find('"', from);
  // The attribute holds the library as base64 text around a JSON array.
  const std::string library = svgscene::base64_decode_lenient(saved.substr(from, to - from));
  const nlohmann::json swatches = nlohmann::json::parse(library);
  std::vector<nlohmann::json> pinned;
  // Swatches without CMYK values fall back to -1, which matches none of the four numbers.
  for (const nlohmann::json& s : swatches)
    if (s.value("c", -1.0) == 10 && s.value("m", -1.0) == 100 && s.value("y", -1.0) == 100 && s.value("k", -1.0) == 0)
      pinned.push_back(s);
  ASSERT_EQ(pinned.size(), 1u) << library;
  EXPECT_EQ(pinned[0]["name"], "C=10 M=100 Y=100 K=0");
  const std::string hex = pinned[0]["hex"];
  EXPECT_NE(saved.find("fill=\"" + hex + "\""), std::string::npos) << "the rectangle has the pinned colour: " << saved;
  EXPECT_EQ(t.ctl->panelState().svg_swatches_vm.swatches().size(), swatches.size()) << "the swatches model reloaded";
  int logged = 0;
  for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries())
    if (e.message.find("VXM-1276: pinned CMYK 10/100/100/0 on fill " + hex) != std::string::npos) ++logged;
  EXPECT_EQ(logged, 1);
  platform::RunOptions lint;
  // With --noout xmllint only parses the file, so its result says whether the saved drawing is
  // well-formed XML.
  lint.argv = {"xmllint", "--noout", t.w.file.string()};
  const platform::RunResult linted = platform::run_program(lint);
  EXPECT_TRUE(linted.ok()) << linted.err;

  // The same values again find the swatch and write nothing.
  const int64_t entries = tolvendi::ALog.retrieve_log_entries().size();
  t.openFillPicker();
  for (int i = 0; i < 4; ++i) t.typeInto(t.picker()->numberField(9 + i), values[i]);
  QTest::mouseClick(t.picker()->okButton(), Qt::LeftButton);
  settle();
  int written = 0;
  const auto lines = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = size_t(entries); i < lines.size(); ++i)
    if (lines[i].message.find("VXM-1276: pinned CMYK") != std::string::npos) ++written;
  EXPECT_EQ(written, 0) << "nothing to pin";
  EXPECT_EQ(t.ctl->panelState().svg_swatches_vm.swatches().size(), swatches.size());
}

TEST(PickerPanelWindow, ALibraryThatCannotBeReadIsNeverReplacedByAPin) {
  PickerWindow t;
  ASSERT_TRUE(t.w.doc);
  bool set = false;
  // The text stored is cut off in the middle of an entry, so it does not parse as JSON.
  t.engine->js_swatch_set_library_a("[{\"id\":", false, [&](VXMResult<void> r) { set = r.ok(); });
  settle();
  // Without this check a library that was never stored could not be told from one that was left
  // alone.
  ASSERT_TRUE(set);
  const size_t entries = tolvendi::ALog.retrieve_log_entries().size();
  t.openFillPicker();
  const char* values[] = {"10", "20", "30", "40"};
  for (int i = 0; i < 4; ++i) t.typeInto(t.picker()->numberField(9 + i), values[i]);
  QTest::mouseClick(t.picker()->okButton(), Qt::LeftButton);
  settle();
  std::optional<std::string> library;
  t.engine->js_swatch_get_library_a([&](VXMResult<std::string> r) { library = r.value(); });
  settle();
  ASSERT_TRUE(library);
  // Searching backwards from position 0 is a test for how the text begins. The damaged text must
  // still stand there, followed by a comma; what comes after is checked only for a "c" key.
  EXPECT_EQ(library->rfind("[{\"id\":,", 0), 0u) << "the damaged entry stays as it was: " << *library;
  EXPECT_EQ(library->find("\"c\""), std::string::npos) << "no CMYK was written over it: " << *library;
  int warnings = 0, pins = 0;
  const auto lines = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = entries; i < lines.size(); ++i) {
    if (lines[i].message.find("VXM-1276: CMYK not pinned") != std::string::npos) ++warnings;
    if (lines[i].message.find("VXM-1276: pinned CMYK") != std::string::npos) ++pins;
  }
  // The refusal is logged exactly once, so it does not pass silently.
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(pins, 0);
}

TEST(PickerPanelWindow, OnePickerAtATimeEachFinishingOnce) {
  PickerWindow t;
  ASSERT_TRUE(t.w.doc);
  std::vector<std::string> finishes;
  std::vector<std::string> colours;
  auto open = [&](const char* name) {
    // No target is named here, so the colours arrive through the last callback; the PDF test names
    // "fill" and gets a description sent instead.
    t.ctl->showColorPickerPanel(std::string("#336699"), name, std::nullopt,
                                [&finishes, name](bool ok) { finishes.push_back(std::string(name) + (ok ? " ok" : " no")); },
                                [&colours](const VXMColor& c) { colours.push_back(hexStringFromNSColor(c)); });
    settle();
  };
  open("first");
  // A QPointer turns null when its widget is deleted, which lets the test see the release without
  // touching a dead object.
  QPointer<QWidget> first = t.ctl->panelState().color_window;
  open("second");
  // Deletion by deleteLater waits for a DeferredDelete event. Sending these events here makes sure
  // that it has happened before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(finishes, std::vector<std::string>{"first no"}) << "the new picker closed the first";
  EXPECT_FALSE(first) << "the first panel is released";
  // OK sends the final colour, then finishes true; a later close finishes nothing again.
  QPointer<QWidget> second = t.ctl->panelState().color_window;
  QTest::keyClick(t.picker(), Qt::Key_Return);
  settle();
  EXPECT_EQ(finishes, (std::vector<std::string>{"first no", "second ok"}));
  // OK sends the colour even though nothing was changed, and the first picker, closed by the
  // second, sent none.
  EXPECT_EQ(colours, std::vector<std::string>{"#336699"});
  // The close button: the panel stays with the controller until the next opening.
  open("third");
  t.panel()->close();
  settle();
  EXPECT_EQ(finishes.back(), "third no");
  // Escape and OK empty this pointer, the close button does not. The next opening therefore meets
  // a panel that has already finished and must not report it twice.
  EXPECT_TRUE(t.ctl->panelState().color_window);
  open("fourth");
  // The three are "first no", "second ok" and "third no"; the fourth picker is still open.
  EXPECT_EQ(finishes.size(), 3u) << "closing the closed panel again finishes nothing";
}

TEST(PickerPanelWindow, OnAPDFDocumentOKSendsTheColourSpecification) {
  vxm::palettes::registerPaletteBodies();
  OpenWindow w("spec.pdf", docwin::one_page_pdf());
  ASSERT_TRUE(w.doc);
  settle();
  ctltest::advance(2.5);
  settle();
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(ctl->pdf_model.get());
  ASSERT_TRUE(calls && calls->model());
  std::shared_ptr<VXMPdfModel> pdf = calls->model();
  // The page's rectangle selected, as a click with the object tool selects it.
  const svgscene::Node& page = *pdfp::collect_page_groups(pdf->masterScene()->root()).at(0);
  const std::vector<const svgscene::Node*> objects = pdfp::collect_object_nodes(page);
  ASSERT_FALSE(objects.empty());
  pdf->masterScene()->set_selection({objects[0]->nid});
  // The info panel's picker on the fill, OK with a colour of its own: no
  // onColor, the colour goes to the PDF engine as a description.
  std::vector<VXMColor> colours;
  std::vector<bool> finishes;
  // The target "fill" lets OK address the fill of the selected object by a description instead of
  // a colour callback.
  ctl->showColorPickerPanel(std::string("#00a000"), "Fill Color", std::string("fill"),
                            [&](bool ok) { finishes.push_back(ok); },
                            [&](const VXMColor& c) { colours.push_back(c); });
  settle();
  auto* panel = qobject_cast<VXMColorPickerPanel*>(ctl->panelState().color_window.data());
  ASSERT_TRUE(panel);
  panel->picker()->model().commitHex("2040C0");
  // Without this the preview's colour would still be in the list and the check for an empty one
  // would fail.
  colours.clear();  // the live preview of the hex edit
  QTest::mouseClick(panel->picker()->okButton(), Qt::LeftButton);
  settle();
  ctltest::advance(0.5);
  settle();
  EXPECT_TRUE(colours.empty()) << "a PDF document takes the description instead";
  EXPECT_EQ(finishes, std::vector<bool>{true});
  EXPECT_TRUE(w.doc->windowController()->isWindowModified()) << "the rectangle took the colour";
  w.trigger("saveDocument:");
  settle();
  platform::RunOptions qpdf;
  qpdf.argv = {"qpdf", "--check", w.file.string()};
  const platform::RunResult check = platform::run_program(qpdf);
  EXPECT_TRUE(check.ok()) << check.out << check.err;
  platform::RunOptions text;
  // The qdf form writes the content streams uncompressed, and without object streams, so the
  // painting operators can be found by a plain text search.
  text.argv = {"qpdf", "--qdf", "--object-streams=disable", w.file.string(), (w.file.string() + ".qdf")};
  ASSERT_TRUE(platform::run_program(text).ok());
  const std::string qdf = slurp(w.file.string() + ".qdf");
  std::string ops;
  // Collects every line that sets a fill colour in RGB, from its start through the rg operator,
  // only to show them if the check below fails.
  for (size_t at = qdf.find(" rg"); at != std::string::npos; at = qdf.find(" rg", at + 1))
    ops += qdf.substr(qdf.rfind('\n', at) + 1, at - qdf.rfind('\n', at) + 2) + "\n";
  // Each component is the hex byte divided by 255: 0x20 is 32 / 255 = 0.1255, 0x40 is 64 / 255 =
  // 0.2510 and 0xC0 is 192 / 255 = 0.7529.
  EXPECT_NE(qdf.find("0.12549019607843137 0.25098039215686274 0.7529411764705882 rg"), std::string::npos)
      << "#2040C0 paints the rectangle: " << ops;
}

TEST(PickerPanelWindow, TheColourSpecificationOfAPDFDocument) {
  using vxm::palettes::colorSpecificationJSON;
  // Without CMYK the hex supplies the components, 0x80 giving 128 / 255 = 0.50196.
  EXPECT_EQ(colorSpecificationJSON("stroke", "#FF8000", std::nullopt),
            R"({"target":"stroke","label":"Stroke Color","space":"DeviceRGB","comps":[1.0,0.5019607843137255,0.0]})");
  // Given CMYK values take precedence over the hex, and the percentages become fractions: 10 turns
  // into 0.1.
  EXPECT_EQ(colorSpecificationJSON("fill", "#000000", VXMCMYK{10, 20, 30, 40}),
            R"({"target":"fill","label":"Fill Color","space":"DeviceCMYK","comps":[0.1,0.2,0.3,0.4]})");
  // JSON has no way to write NaN, and one such component is enough for no description at all.
  EXPECT_EQ(colorSpecificationJSON("fill", "#000000", VXMCMYK{NAN, 0, 0, 0}), std::nullopt);
}

}  // namespace pickerpaneltest
