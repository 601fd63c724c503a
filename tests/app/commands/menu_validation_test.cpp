// Menu validation: the seven validators' rules on a drawing (the native
// engine's features) and on a PDF document (a fake model and an engine with
// the PDF features), titles and check marks, and items no rule claims.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/pdfui/pdf_find_bar.h"
#include "app/menus/doc_manager_responder.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/menus/menu_targets.h"
#include "app/menus/menu_item.h"
#include "app/window/undo_gated_canvas_view.h"
#include "engines/core/pasteboard.h"
#include "engines/core/text_edit_state.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Stands in for a document whose counts a test sets directly; the validators read them through the
// overrides on the next validation. The defaults are three pages, the first one current and
// nothing selected. A caret of -1 means none, while 0 is a real position.
class CountingPdfModel : public FakePdfModel {
 public:
  int64_t pages = 3, current = 0, selected = 0, marks = 0, watermarks = 0, spots = 0, caret = -1;
  bool text_selection = false;
  std::set<int64_t> redactable;
  int64_t pageCount() const override { return pages; }
  int64_t currentPageIndex() const override { return current; }
  int64_t sceneSelectionCount() const override { return selected; }
  int64_t redactionMarkCount() const override { return marks; }
  int64_t removableWatermarkCount() const override { return watermarks; }
  bool canRedactPageIndex(int64_t page) const override { return redactable.count(page) > 0; }
  int64_t signingSpotCount() const override { return spots; }
  bool hasTextSelection() const override { return text_selection; }
  int textCaretIndex() const override { return int(caret); }
};

// The PDF engine's feature codes.
class PdfFeatureEngine : public RecordingEngine {
 public:
  // The tool is compared by its ordinal, so the set has to follow the numbering of vxm_tool. A
  // tool that is not in the set is unsupported, and that is how the rules that ask for an engine
  // feature tell this document from a drawing.
  bool supportsTool(vxm_tool tool) const override {
    static const std::set<int> codes = {0, 1, 4, 38, 39, 40, 41, 43};
    return codes.count(vxm_tool_ordinal(tool)) > 0;
  }
};

// A canvas whose anchor editing the test sets.
class AnchorCanvas : public VXMUndoGatedCanvasView {
 public:
  bool editing = false;
  // For reorient, -1 means no target and 0 is a valid segment, so tests enable the item by setting
  // 0. A rule that tested for nonzero would miss the first segment.
  int64_t anchors = 0, reorient = -1;
  std::optional<std::string> text_target;
  bool pathEditActive() const override { return editing; }
  int64_t pathEditSelectedCount() const override { return anchors; }
  int64_t pathEditReorientTargetSeg() const override { return reorient; }
  std::optional<std::string> textEditTargetNid() const override { return text_target; }
};

// Builds the selection panel that many rules read. The selected flag and the multi count are
// independent, so a test can build a panel with no selection but two multi-selected elements, as
// the Make Guides check does.
std::shared_ptr<const SVGSelectedPanel> panel(bool selected, std::optional<std::string> tag = std::nullopt,
                                              int64_t multi = 0) {
  auto p = std::make_shared<SVGSelectedPanel>(nlohmann::json::object());
  p->has_selection = selected;
  p->tagName = std::move(tag);
  p->multiselected = multi;
  return p;
}

struct Drawing : Fixture {
  AnchorCanvas canvas;
  // The controller is given the address of the fixture's own canvas, so a test can change a field
  // of canvas and see the effect in the next validation.
  Drawing() { ctl->main_skia_view = &canvas; }
};

struct Pdf : Fixture {
  std::shared_ptr<CountingPdfModel> model = std::make_shared<CountingPdfModel>();
  AnchorCanvas canvas;
  // The document's kind, its model and its engine are three separate settings, because different
  // rules ask different ones. A test can leave one out, as the fixture without a model does in the
  // page count test.
  Pdf() {
    doc->pdf = true;
    ctl->pdf_model = model;
    ctl->current_pdf_engine = std::make_shared<PdfFeatureEngine>();
    ctl->main_skia_view = &canvas;
  }
};

// Validates a fresh item; the item stays for title and check reads.
struct Item {
  QAction action;
  bool enabled;
  // The object name carries the command and the data its argument. Validation returns the enabled
  // state and also writes the title and check mark to the action, so the action is kept as a
  // member for the test to read afterwards.
  Item(VXMDocManager& ctl, const char* name, const QVariant& data = {}) {
    action.setObjectName(name);
    action.setData(data);
    enabled = ctl.validateMenuItem(&action);
  }
};

// For tests that need just the enabled state; the action, with its title and check mark, is gone
// when this returns.
bool enabled(VXMDocManager& ctl, const char* name, const QVariant& data = {}) { return Item(ctl, name, data).enabled; }

TEST(MenuValidation, EngineFeaturesSplitDrawingsFromPdfDocuments) {
  Drawing drawing;
  // The drawing has a path selected and the PDF a text. So Create Outlines is off in the drawing
  // because a path is not text, and off in the PDF although a text is selected.
  drawing.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "path"));
  drawing.ctl->menuState().caps.outline_stroke_available = true;
  drawing.ctl->menuState().caps.blend_make_available = true;
  Pdf pdf;
  pdf.model->selected = 2;
  // Page 1 of pages 0 to 2 has a neighbour on both sides, so First Page and Next Page can both be
  // enabled.
  pdf.model->current = 1;
  pdf.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "text"));
  // Both documents get the same flags, and below the same find hit, so a different answer comes
  // from the kind of document and not from a flag that one of them lacks. Find Next, for example,
  // stays off in the drawing in spite of its hit.
  pdf.ctl->menuState().caps = drawing.ctl->menuState().caps;
  pdf.ctl->find_vm().hits = {VXMPdfFindHit{0, 0, 1, "a"}};
  drawing.ctl->find_vm().hits = {VXMPdfFindHit{0, 0, 1, "a"}};
  struct Case {
    const char* action;
    bool inDrawing, inPdf;
  } const cases[] = {
      {"x_outline_stroke", true, false}, {"x_offset_path", true, false},  {"x_group", true, false},
      {"x_blend_make", true, false},     {"x_text_tracking", false, false}, {"x_create_outlines", false, false},
      {"x_bring_to_front", true, true},  {"x_send_to_back", true, true},   {"x_first_page", false, true},
      {"x_next_page", false, true},      {"x_place", true, true},          {"x_find_text", false, true},
      {"x_find_next", false, true},      {"x_convert_to_path", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(enabled(*drawing.ctl, c.action), c.inDrawing);
    EXPECT_EQ(enabled(*pdf.ctl, c.action), c.inPdf);
  }
}

TEST(MenuValidation, PageNavigationAndExportsFollowThePageCount) {
  // The current page is brought into range before it is compared. With 3 pages, 7 counts as page
  // 2, so Next and Last are off; -4 counts as page 0, so First and Previous are off. With 1 page,
  // 5 counts as page 0, which is both first and last, so all four are off. A count of 0 pages
  // disables none of them.
  struct Case {
    const char* what;
    int64_t pages, current;
    bool first, prev, next, last;
  } const cases[] = {
      {"no pages: all enabled", 0, 0, true, true, true, true},
      {"first of three", 3, 0, false, false, true, true},
      {"middle", 3, 1, true, true, true, true},
      {"last", 3, 2, true, true, false, false},
      {"beyond the last after removal", 3, 7, true, true, false, false},
      {"negative page counts as 0", 3, -4, false, false, true, true},
      {"one page beyond", 1, 5, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pdf pdf;
    pdf.model->pages = c.pages;
    pdf.model->current = c.current;
    EXPECT_EQ(enabled(*pdf.ctl, "x_first_page"), c.first);
    EXPECT_EQ(enabled(*pdf.ctl, "x_prev_page"), c.prev);
    EXPECT_EQ(enabled(*pdf.ctl, "x_next_page"), c.next);
    EXPECT_EQ(enabled(*pdf.ctl, "x_last_page"), c.last);
  }

  // Without pages, the plain PDF export stays enabled while the other exports, signing, watermarks
  // and comparing are off. This is a different rule from page navigation, where 0 pages leaves the
  // items on.
  Pdf empty;
  empty.model->pages = 0;
  EXPECT_TRUE(enabled(*empty.ctl, "x_export_pdf"));
  for (const char* needsPages : {"x_export_png", "x_export_tiff", "x_export_compressed", "x_export_jpeg",
                                 "x_sign_document", "x_layout_watermark", "x_compare_documents"}) {
    SCOPED_TRACE(needsPages);
    EXPECT_FALSE(enabled(*empty.ctl, needsPages));
  }
  // The item is kept because two results are read from it: without pages it is disabled, and
  // without a grid on the canvas it has no check mark.
  Item organize(*empty.ctl, "x_layout_organize_pages");
  EXPECT_FALSE(organize.enabled);
  EXPECT_FALSE(organize.action.isChecked());

  Pdf shown;
  // A stored grid rectangle means that the organizer is showing, and this gives the check mark.
  // The enabled state comes from the default three pages.
  shown.ctl->pageState().organize_grid_world = gfx::Rect::XYWH(0, 0, 100, 100);
  Item checked(*shown.ctl, "x_layout_organize_pages");
  EXPECT_TRUE(checked.enabled);
  EXPECT_TRUE(checked.action.isChecked());

  // A drawing's exports need nothing; a PDF document without its model has nothing to export.
  Drawing drawing;
  // A drawing needs no page count for PNG export. The compressed export stays off for it, as that
  // one belongs to PDF documents.
  EXPECT_TRUE(enabled(*drawing.ctl, "x_export_png"));
  EXPECT_FALSE(enabled(*drawing.ctl, "x_export_compressed"));
  Fixture modelless;
  modelless.doc->pdf = true;
  EXPECT_FALSE(enabled(*modelless.ctl, "x_export_pdf"));
}

TEST(MenuValidation, PdfToolsNeedTheModelAndItsCounts) {
  Pdf pdf;
  Drawing drawing;
  // Each row names a command and the one change to the model that should enable it. The same
  // document is validated before and after the change, so nothing else can explain the difference,
  // and a drawing must refuse the command in either case.
  struct Case {
    const char* action;
    std::function<void(CountingPdfModel&)> make;
  } const cases[] = {
      {"x_sign_all_spots", [](CountingPdfModel& m) { m.spots = 1; }},
      {"x_edit_redact_selection", [](CountingPdfModel& m) { m.text_selection = true; }},
      {"x_edit_redact_area", [](CountingPdfModel& m) { m.redactable = {0}; }},
      {"x_edit_redact_apply", [](CountingPdfModel& m) { m.marks = 2; }},
      {"x_layout_remove_watermarks", [](CountingPdfModel& m) { m.watermarks = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Pdf before;
    EXPECT_FALSE(enabled(*before.ctl, c.action));
    c.make(*before.model);
    EXPECT_TRUE(enabled(*before.ctl, c.action));
    EXPECT_FALSE(enabled(*drawing.ctl, c.action));
  }
  // The redaction area asks about the current page.
  pdf.model->redactable = {2};
  // Page 2 can be redacted but page 0 is current, so the item is off. Moving to page 2 enables it
  // with no other change.
  EXPECT_FALSE(enabled(*pdf.ctl, "x_edit_redact_area"));
  pdf.model->current = 2;
  EXPECT_TRUE(enabled(*pdf.ctl, "x_edit_redact_area"));
  pdf.model->marks = 1;
  pdf.model->pages = 0;
  EXPECT_FALSE(enabled(*pdf.ctl, "x_edit_redact_apply")) << "marks without pages";
  // Adding a note does not look at the page count: it stays enabled although pages was set to 0
  // just above.
  EXPECT_TRUE(enabled(*pdf.ctl, "x_add_note"));
  EXPECT_FALSE(enabled(*drawing.ctl, "x_add_note"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_find_next")) << "no hits";
  EXPECT_FALSE(enabled(*pdf.ctl, "x_layout_margins_columns"));
}

TEST(MenuValidation, ArrangeAndPathRules) {
  Pdf pdf;
  EXPECT_FALSE(enabled(*pdf.ctl, "x_bring_forward"));
  // The scene selection count is still 0, so the answer comes from the picked object alone. Its
  // two entries are read separately: it can rise, so Bring Forward is on, and it cannot go lower,
  // so Send Backward is off.
  pdf.ctl->pdfToolState().pdf_object_pick = QVariantMap{{"canRaise", true}, {"canLower", false}};
  EXPECT_TRUE(enabled(*pdf.ctl, "x_bring_forward")) << "a picked object that can rise";
  EXPECT_FALSE(enabled(*pdf.ctl, "x_send_backward"));

  Drawing d;
  // An operation needs at least two operands, and all of them must be usable: 3 selected with 2
  // usable is refused. Divide takes exactly two, so 3 of 3 is refused for it but accepted for
  // unite.
  struct Pathfinder {
    int64_t total, boolable;
    const char* op;
    bool enabled;
  } const pathfinders[] = {
      {2, 2, "divide", true}, {3, 3, "divide", false}, {3, 3, "unite", true},
      {1, 1, "unite", false}, {3, 2, "unite", false},  {2, 2, "", true},
  };
  for (const Pathfinder& p : pathfinders) {
    SCOPED_TRACE(std::to_string(p.total) + "/" + std::to_string(p.boolable) + " " + p.op);
    d.ctl->menuState().caps.pathfinder_operand_total = p.total;
    d.ctl->menuState().caps.pathfinder_operand_boolable = p.boolable;
    EXPECT_EQ(enabled(*d.ctl, "x_pathfinder:", QString(p.op)), p.enabled);
  }

  EXPECT_FALSE(enabled(*d.ctl, "x_ungroup"));
  // panel() returns a pointer to const, so the panel is copied before its elements are filled in.
  // The panel's own tag stays "rect" and the link is the second element, so the rule has to look
  // through the whole multi-selection and not just at the tag or the first element.
  auto group = std::make_shared<SVGSelectedPanel>(*panel(true, "rect", 2));
  group->svgMultiElements.assign(2, SVGElement(nlohmann::json::object()));
  group->svgMultiElements[1].tag = "a";
  d.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(group);
  EXPECT_TRUE(enabled(*d.ctl, "x_ungroup")) << "one of the multi-selected elements is a link";

  // Anchors on the canvas.
  EXPECT_FALSE(enabled(*d.ctl, "x_object_average"));
  EXPECT_FALSE(enabled(*d.ctl, "x_reorient_path"));
  EXPECT_FALSE(enabled(*d.ctl, "x_round_selected_corners"));
  EXPECT_TRUE(enabled(*d.ctl, "x_object_join")) << "a selection, no anchor editing";
  d.canvas.editing = true;
  d.canvas.reorient = 0;
  // While anchors are edited, their number decides. One anchor allows neither command, two allow
  // both Average and Join, and three allow Average alone, because Join connects exactly two ends.
  for (int64_t anchors : {1, 2, 3}) {
    SCOPED_TRACE(anchors);
    d.canvas.anchors = anchors;
    EXPECT_EQ(enabled(*d.ctl, "x_object_average"), anchors > 1);
    EXPECT_EQ(enabled(*d.ctl, "x_object_join"), anchors == 2);
    // During anchor editing, Smooth is enabled although the panel still says "rect". The tag
    // counts again as soon as editing is turned off below.
    EXPECT_TRUE(enabled(*d.ctl, "x_smooth_path"));
  }
  EXPECT_TRUE(enabled(*d.ctl, "x_reorient_path"));
  EXPECT_TRUE(enabled(*d.ctl, "x_round_selected_corners"));
  d.canvas.editing = false;
  EXPECT_FALSE(enabled(*d.ctl, "x_smooth_path")) << "a rect is not a path";
  // A panel with the tag "edit_path" counts as a path, like "path" itself.
  d.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "edit_path"));
  EXPECT_TRUE(enabled(*d.ctl, "x_smooth_path"));
}

TEST(MenuValidation, ViewTitlesAndCheckMarks) {
  Drawing d;
  // The two titles go with the stored flag being off or on, not with the thing being visible. The
  // flags have opposite senses: with vxm_hide_guides on, the item offers "Show Guides", but with
  // vxm_show_grid on it offers "Hide Grid".
  struct Case {
    const char* action;
    const char* key;
    const char* whenOff;
    const char* whenOn;
  } const cases[] = {
      {"x_toggle_artboard", "vxm_hide_artboard", "Hide Artboard", "Show Artboard"},
      {"x_toggle_page_tiling", "vxm_hide_page_tiling", "Hide Page Tiling", "Show Page Tiling"},
      {"x_toggle_hide_edges", "vxm_hide_edges", "Hide Edges", "Show Edges"},
      {"x_toggle_hide_guides", "vxm_hide_guides", "Hide Guides", "Show Guides"},
      {"x_toggle_show_transparency", "vxm_show_transparency", "Show Transparency Grid", "Hide Transparency Grid"},
      {"x_toggle_show_grid", "vxm_show_grid", "Show Grid", "Hide Grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // This item has to be validated before the flag is set, as nothing is stored yet at this
    // point. It keeps the title it was given, so the second reading below needs a new item.
    Item off(*d.ctl, c.action);
    EXPECT_TRUE(off.enabled);
    EXPECT_EQ(off.action.text(), c.whenOff);
    EXPECT_FALSE(off.action.isChecked());
    d.defaults.set_boolean(c.key, true);
    EXPECT_EQ(Item(*d.ctl, c.action).action.text(), c.whenOn);
  }

  // The expected title is worked out from the present value instead of a fixed default, so the
  // test holds whichever state the bounding box is in. The rulers are handled in the same way.
  const bool hidden = VXMDocManager::boundingBoxHidden();
  EXPECT_EQ(Item(*d.ctl, "x_toggle_bounding_box").action.text(), hidden ? "Show Bounding Box" : "Hide Bounding Box");
  EXPECT_EQ(Item(*d.ctl, "x_view_rulers").action.text(),
            d.prefs.settings().view_rulers ? "Hide Rulers" : "Show Rulers");

  // Guide locking shows its state with a check mark, not with a pair of Hide and Show titles like
  // the rows above.
  Item lock(*d.ctl, "x_toggle_lock_guides:");
  EXPECT_EQ(lock.action.text(), "Lock Guides");
  EXPECT_FALSE(lock.action.isChecked());
  d.defaults.set_boolean("vxm_lock_guides", true);
  EXPECT_TRUE(Item(*d.ctl, "x_toggle_lock_guides:").action.isChecked());
  d.defaults.set_boolean("vxm_snap_grid", true);
  EXPECT_TRUE(Item(*d.ctl, "x_toggle_snap_grid").action.isChecked());
  // Outline and Preview are two items for one state, so turning the outline view on must check the
  // first and leave the second unchecked.
  d.ctl->canvasState().is_wireframe = true;
  EXPECT_TRUE(Item(*d.ctl, "x_view_wire_frame").action.isChecked());
  EXPECT_FALSE(Item(*d.ctl, "x_view_preview").action.isChecked());
  EXPECT_FALSE(enabled(*d.ctl, "x_toggle_pixel_perfect:"));
  EXPECT_FALSE(enabled(*d.ctl, "x_toggle_pdfkit_compare"));

  EXPECT_FALSE(enabled(*d.ctl, "x_make_guides"));
  // The panel reports no selection of its own here, so the count of 2 is what enables the item.
  d.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(false, std::nullopt, 2));
  EXPECT_TRUE(enabled(*d.ctl, "x_make_guides")) << "a multi-selection counts";

  // Display performance: the stored quality, "typical" when absent; data that is not a string checks nothing.
  EXPECT_TRUE(Item(*d.ctl, "x_set_display_performance:", QString("typical")).action.isChecked());
  // The number still leaves the item valid to ask about; it just cannot match a stored quality
  // name.
  EXPECT_FALSE(Item(*d.ctl, "x_set_display_performance:", 7).action.isChecked());
  d.defaults.set_string("VXMDisplayPerformance", "fast");
  EXPECT_TRUE(Item(*d.ctl, "x_set_display_performance:", QString("fast")).action.isChecked());

  // Page display needs page navigation: a drawing's engine has none.
  EXPECT_FALSE(enabled(*d.ctl, "x_set_page_display:", QString("single")));
  Pdf pdf;
  // Nothing is stored for the page display yet, so "continuous" is what counts when the setting is
  // absent.
  EXPECT_TRUE(Item(*pdf.ctl, "x_set_page_display:", QString("continuous")).action.isChecked());
  EXPECT_FALSE(enabled(*pdf.ctl, "x_toggle_facing_cover:")) << "only while facing";
  EXPECT_TRUE(enabled(*d.ctl, "x_clear_guides"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_clear_guides")) << "a PDF keeps no guides to clear";
  // Storing "facing" changes two things for the cover item: it becomes enabled, and it shows its
  // own setting, which has not been stored and therefore reads as on.
  pdf.defaults.set_string("VXMPdfPageDisplay", "facing");
  Item cover(*pdf.ctl, "x_toggle_facing_cover:");
  EXPECT_TRUE(cover.enabled);
  EXPECT_TRUE(cover.action.isChecked()) << "the cover page is on when absent";
}

TEST(MenuValidation, RenderingToolsFollowTheirFlagAsReadAtLaunch) {
  // The flag is read once and then kept in a static value shared by all documents and tests. It is
  // cleared here so that a value read by an earlier test does not count, and cleared again at the
  // end for the tests that follow.
  VXMDocManager::renderCompareToolsAtLaunch().reset();
  Pdf pdf;
  Drawing d;
  EXPECT_FALSE(enabled(*pdf.ctl, "x_rendering_test"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_toggle_auto_rendering_test"));
  // The automatic test's own setting is on, but the tools flag was read as off by the validations
  // above, so no check mark may show.
  pdf.defaults.set_boolean("vxm_auto_rendering_test", true);
  EXPECT_FALSE(Item(*pdf.ctl, "x_toggle_auto_rendering_test").action.isChecked()) << "tools off: no check";
  // The stored setting changes, but the kept value does not, so the item stays off until the value
  // is cleared.
  pdf.defaults.set_boolean("vxm_render_compare_tools", true);
  EXPECT_FALSE(enabled(*pdf.ctl, "x_rendering_test")) << "turned on in Settings: the next launch";
  // Clearing the kept value stands for a new launch: the next validation reads the setting again
  // and now finds it on.
  VXMDocManager::renderCompareToolsAtLaunch().reset();
  EXPECT_TRUE(enabled(*pdf.ctl, "x_rendering_test"));
  Item automatic(*pdf.ctl, "x_toggle_auto_rendering_test");
  EXPECT_TRUE(automatic.enabled);
  EXPECT_TRUE(automatic.action.isChecked());
  // The flag is set in the drawing's settings too, so that the missing PDF model is the one reason
  // left for refusing the item.
  d.defaults.set_boolean("vxm_render_compare_tools", true);
  EXPECT_FALSE(enabled(*d.ctl, "x_rendering_test")) << "a drawing has no PDF model";
  EXPECT_TRUE(enabled(*pdf.ctl, "x_compare_documents"));
  EXPECT_FALSE(enabled(*d.ctl, "x_compare_documents"));
  VXMDocManager::renderCompareToolsAtLaunch().reset();
}

TEST(MenuValidation, ObjectTextAndSelectionRules) {
  Drawing d;
  // A reference, not a copy: the table below stores pointers to these fields, and writing through
  // them must change the state that the controller reads.
  VXMCommandCaps& caps = d.ctl->menuState().caps;
  // Flags of the selection decide these alone.
  struct Flag {
    const char* action;
    bool* flag;
  } const flags[] = {
      {"x_expand_appearance", &caps.expand_appearance_available},
      {"x_flatten_transparency", &caps.flatten_transparency_available},
      {"x_crop_marks_release", &caps.crop_marks_release_available},
      {"x_blend_release", &caps.blend_release_available},
      {"x_mask_make", &caps.clip_make_available},
      {"x_mask_release", &caps.clip_release_available},
      {"x_fit_rect_to_text", &caps.fit_rect_to_text_available},
      {"x_type_fit_headline", &caps.fit_headline_available},
      {"x_type_wrap_release", &caps.text_wrap_release_available},
      {"x_type_on_path_options", &caps.type_on_path_options_available},
      {"x_text_thread_remove", &caps.text_thread_remove_available},
  };
  // Flags set in earlier rounds stay set. The first check of each round therefore also shows that
  // none of the flags before it in the table enables this item.
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.action);
    EXPECT_FALSE(enabled(*d.ctl, f.action));
    *f.flag = true;
    EXPECT_TRUE(enabled(*d.ctl, f.action));
  }
  EXPECT_FALSE(enabled(*d.ctl, "x_create_gradient_mesh"));
  // The mesh item has no flag of its own; it goes by whether there is a seed to build the mesh
  // from.
  caps.create_gradient_mesh_seed = "n7";
  EXPECT_TRUE(enabled(*d.ctl, "x_create_gradient_mesh"));

  // The outline stroke flag needs a panel selection as well.
  caps.outline_stroke_available = true;
  EXPECT_FALSE(enabled(*d.ctl, "x_outline_stroke"));
  for (const char* needsSelection : {"x_move", "x_transform_each", "x_transform_again", "x_compound_make",
                                     "x_hide_selection", "x_offset_path", "x_deselect_all"})
    EXPECT_FALSE(enabled(*d.ctl, needsSelection)) << needsSelection;
  // These three stay enabled with nothing selected, unlike the commands listed just above.
  EXPECT_TRUE(enabled(*d.ctl, "x_trace_image"));
  EXPECT_TRUE(enabled(*d.ctl, "x_blend_options"));
  EXPECT_TRUE(enabled(*d.ctl, "x_show_all"));
  // An image serves both halves of what follows: as a selection it enables the general commands
  // and Convert to Vector, and as something other than text it leaves Create Outlines and Change
  // Case off.
  d.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "image"));
  EXPECT_TRUE(enabled(*d.ctl, "x_outline_stroke"));
  for (const char* needsSelection : {"x_move", "x_transform_each", "x_transform_again", "x_compound_make",
                                     "x_hide_selection", "x_offset_path", "x_deselect_all"})
    EXPECT_TRUE(enabled(*d.ctl, needsSelection)) << needsSelection;
  EXPECT_TRUE(enabled(*d.ctl, "x_convert_to_vector"));
  EXPECT_FALSE(enabled(*d.ctl, "x_create_outlines"));
  EXPECT_FALSE(enabled(*d.ctl, "x_change_case:"));

  // Text: editing on the canvas enables the text items; Select All wants text.
  VXMTextEditState& typing = VXMTextEditState::shared();
  typing.set_is_text_editing(true);
  typing.set_text_length(0);
  EXPECT_TRUE(enabled(*d.ctl, "x_change_case:"));
  EXPECT_TRUE(enabled(*d.ctl, "x_insert_special_char:"));
  // Change Case needs no more than editing to be active, but Select All also wants a length above
  // 0. Without that it would be offered with nothing to select.
  EXPECT_FALSE(enabled(*d.ctl, "x_select_all")) << "nothing typed";
  typing.set_text_length(3);
  EXPECT_TRUE(enabled(*d.ctl, "x_select_all"));
  typing.set_is_text_editing(false);
  typing.set_text_length(0);
  EXPECT_FALSE(enabled(*d.ctl, "x_insert_special_char:"));
  // A text target on the canvas is a second way to enable special characters, even though the
  // shared editing state was just turned off.
  d.canvas.text_target = "t1";
  EXPECT_TRUE(enabled(*d.ctl, "x_insert_special_char:"));

  // Select Again needs a remembered criterion; "stray" always runs.
  EXPECT_FALSE(enabled(*d.ctl, "x_select_advanced:", QString("again")));
  // The flag and the remembered kind are set together, as a selection command would leave them.
  d.ctl->menuState().select_again_available = true;
  d.ctl->menuState().last_select_kind = "fill";
  EXPECT_TRUE(enabled(*d.ctl, "x_select_advanced:", QString("again")));
  EXPECT_TRUE(enabled(*d.ctl, "x_select_advanced:", QString("stray")));

  // A PDF document: hide and lock are the drawing's; Deselect All follows the caret or a pick.
  Pdf pdf;
  // A text selection in the panel would enable these items in a drawing. In a PDF the panel does
  // not count as a selection, so Deselect All waits for the caret.
  pdf.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "text"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_hide_selection"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_unlock_all"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_deselect_all")) << "the panel is not a PDF selection";
  // Position 0, before the first character, is a real caret. The rule must compare with -1 and not
  // treat 0 as none.
  pdf.model->caret = 0;
  EXPECT_TRUE(enabled(*pdf.ctl, "x_deselect_all"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_set_font_size_menu:")) << "a caret is not a text selection";
  pdf.model->text_selection = true;
  EXPECT_TRUE(enabled(*pdf.ctl, "x_set_font_size_menu:"));
}

TEST(MenuValidation, PasteInFrontWantsOurOwnElementsOnTheClipboard) {
  Drawing d;
  // The clipboard belongs to the whole application, so the test sets what it needs first and
  // clears it at the end. The text looks like a drawing, but the rule goes by the data's type and
  // not by its content.
  QGuiApplication::clipboard()->setText("<svg/>");
  EXPECT_FALSE(enabled(*d.ctl, "x_paste_in_front")) << "plain text is not our elements";
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kVXMElementsPasteboardType.data()), "<svg><rect/></svg>");
  // The clipboard takes ownership of the data object, which is why it is created with new and not
  // deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_TRUE(enabled(*d.ctl, "x_paste_in_back"));
  QGuiApplication::clipboard()->clear();
}

TEST(MenuValidation, PerformedItemsWithoutARuleAreEnabledAndUnperformedOnesDisabled) {
  Drawing d;
  VXMDocManagerResponder responder(d.ctl);
  // This goes the way a real menu item does: the item is given a target, and the general
  // validation asks that target. Calling the controller directly, as the tests above do, would not
  // show what happens to a command that the target does not perform.
  auto validate = [&](const char* name) {
    QAction item;
    item.setObjectName(name);
    vxmSetItemTarget(&item, &responder);
    return vxmValidateItem(&item);
  };
  EXPECT_TRUE(validate("x_clear_guides"));
  EXPECT_TRUE(validate("x_toggle_show_grid"));
  // No target performs this name, so the item is off. A performed command without a rule of its
  // own gets the opposite default.
  EXPECT_FALSE(validate("x_no_such_command"));
  EXPECT_FALSE(validate("x_group")) << "performed, but nothing is selected";
  d.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "rect", 2));
  EXPECT_TRUE(validate("x_group"));
}

// The menu bar as a launch builds it (the rendering tools' items too).
const QWidget* menuBar() {
  // Built on the first call and shared by the tests below. The menu is never deleted, so the
  // actions found in it stay valid, and the builder is static so that it lasts as long. Its two
  // functions must be set before installMenus(), which uses them; answering true for the rendering
  // tools makes their items part of the menu.
  static VXMMainMenu* menu = [] {
    auto* made = new VXMMainMenu();
    static VXMMenuBuilder builder;
    builder.mainMenu = [made] { return made->root(); };
    builder.readRenderCompareTools = [] { return true; };
    builder.installMenus();
    return made;
  }();
  return menu->root();
}

// The item at a road ("Object", "Path", "Join"), or null.
QAction* itemAt(const std::vector<const char*>& road) {
  const QWidget* at = menuBar();
  QAction* item = nullptr;
  for (const char* title : road) {
    // The result of the level above must be cleared, or a missing title would return the parent
    // item instead of null.
    item = nullptr;
    for (QAction* a : at ? at->actions() : QList<QAction*>{})
      if (!a->isSeparator() && vxmItemTitle(a) == QString::fromUtf8(title)) item = a;
    if (!item) return nullptr;
    at = item->menu();
  }
  return item;
}

// What a drawing's item needs before it is enabled: nothing, what the row
// gives, or more than a drawing has (a PDF's pages).
enum class Needs { nothing, never, state };

// Every item the Object, Type, Edit, File, Layout and View menus give the
// document's commands: found at its road with its action (and the data its
// command reads), performed by the document's controller, and enabled as the
// command's rule says, on a drawing without what the command needs, with it,
// and on a PDF with all a selection and the canvas can give.
TEST(MenuValidation, TheMenuBarsItemsReachTheirCommandsEnabledAsTheirRulesSay) {
  using Give = std::function<void(Drawing&)>;
  const Give select = [](Drawing& d) { d.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "rect")); };
  const Give text = [](Drawing& d) { d.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "text")); };
  // For commands that need both a selection and a flag, such as Outline Stroke. It copies select
  // and the given function, because the result is stored in the table and called later, when this
  // call has ended.
  auto selectWith = [&](std::function<void(VXMCommandCaps&)> flag) {
    return Give([select, flag](Drawing& d) {
      select(d);
      flag(d.ctl->menuState().caps);
    });
  };
  // Takes a pointer to a member, so a row can name the flag it needs without a function of its
  // own.
  auto flag = [](bool VXMCommandCaps::*f) { return Give([f](Drawing& d) { d.ctl->menuState().caps.*f = true; }); };
  // Two anchors are enough for Average, which needs more than one.
  const Give anchors = [](Drawing& d) {
    d.canvas.editing = true;
    d.canvas.anchors = 2;
  };
  // A null data means that the item's data is not checked. The give function may be null unless
  // needs is state, since it is called just for those rows, and calling an empty one would throw.
  struct Row {
    std::vector<const char*> road;
    const char* action;
    const char* data;
    Needs needs;
    Give give;
    bool inPdf;
  };
  const Row rows[] = {
      {{"Object", "Transform", "Transform Again"}, "x_transform_again", nullptr, Needs::state, select, true},
      {{"Object", "Transform", "Move…"}, "x_move", nullptr, Needs::state, select, true},
      {{"Object", "Transform", "Rotate…"}, "x_transform_dialog:", "rotate", Needs::state, select, true},
      {{"Object", "Transform", "Reflect…"}, "x_transform_dialog:", "reflect", Needs::state, select, true},
      {{"Object", "Transform", "Scale…"}, "x_transform_dialog:", "scale", Needs::state, select, true},
      {{"Object", "Transform", "Shear…"}, "x_transform_dialog:", "shear", Needs::state, select, true},
      {{"Object", "Transform", "Transform Each…"}, "x_transform_each", nullptr, Needs::state, select, true},
      {{"Object", "Transform", "Reset Bounding Box"}, "x_reset_bounding_box", nullptr, Needs::state,
       selectWith([](VXMCommandCaps& c) { c.reset_bounding_box_available = true; }), false},
      {{"Object", "Hide Selection"}, "x_hide_selection", nullptr, Needs::state, select, false},
      {{"Object", "Show All"}, "x_show_all", nullptr, Needs::nothing, nullptr, false},
      {{"Object", "Expand…"}, "x_expand", nullptr, Needs::state, select, false},
      {{"Object", "Expand Appearance"}, "x_expand_appearance", nullptr, Needs::state,
       flag(&VXMCommandCaps::expand_appearance_available), false},
      {{"Object", "Flatten Transparency…"}, "x_flatten_transparency", nullptr, Needs::state,
       flag(&VXMCommandCaps::flatten_transparency_available), false},
      {{"Object", "Rasterize…"}, "x_rasterize", nullptr, Needs::state, select, false},
      {{"Object", "Create Gradient Mesh…"}, "x_create_gradient_mesh", nullptr, Needs::state,
       [](Drawing& d) { d.ctl->menuState().caps.create_gradient_mesh_seed = "n4"; }, false},
      {{"Object", "Path", "Join"}, "x_object_join", nullptr, Needs::state, select, true},
      {{"Object", "Path", "Average…"}, "x_object_average", nullptr, Needs::state, anchors, true},
      {{"Object", "Path", "Convert to Path"}, "x_convert_to_path", nullptr, Needs::state, select, false},
      {{"Object", "Path", "Outline Stroke"}, "x_outline_stroke", nullptr, Needs::state,
       selectWith([](VXMCommandCaps& c) { c.outline_stroke_available = true; }), false},
      {{"Object", "Path", "Offset Path…"}, "x_offset_path", nullptr, Needs::state, select, false},
      {{"Object", "Path", "Reorient Path"}, "x_reorient_path", nullptr, Needs::state,
       [](Drawing& d) { d.canvas.reorient = 0; }, true},
      {{"Object", "Path", "Smooth"}, "x_smooth_path", nullptr, Needs::state,
       [](Drawing& d) { d.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "path")); }, true},
      {{"Object", "Path", "Add Anchor Points"}, "x_add_anchor_points", nullptr, Needs::state, select, false},
      {{"Object", "Path", "Subdivide"}, "x_subdivide_path", nullptr, Needs::state, select, false},
      {{"Object", "Path", "Round Selected Corners…"}, "x_round_selected_corners", nullptr, Needs::state, anchors,
       true},
      {{"Object", "Path", "Roughen…"}, "x_roughen_path", nullptr, Needs::state, select, true},
      {{"Object", "Path", "Trim Path…"}, "x_trim_path", nullptr, Needs::state, select, true},
      {{"Object", "Path", "Hatch Fill…"}, "x_hatch_fill", nullptr, Needs::state, select, true},
      {{"Object", "Path", "Pattern Along Path…"}, "x_pattern_along_path", nullptr, Needs::state, select, true},
      {{"Object", "Blend", "Make"}, "x_blend_make", nullptr, Needs::state, flag(&VXMCommandCaps::blend_make_available),
       false},
      {{"Object", "Blend", "Release"}, "x_blend_release", nullptr, Needs::state,
       flag(&VXMCommandCaps::blend_release_available), false},
      {{"Object", "Blend", "Blend Options…"}, "x_blend_options", nullptr, Needs::nothing, nullptr, false},
      {{"Object", "Compound Paths", "Make"}, "x_compound_make", nullptr, Needs::state, select, true},
      {{"Object", "Compound Paths", "Release"}, "x_compound_release", nullptr, Needs::state, select, true},
      {{"Object", "Clipping Mask", "Make"}, "x_mask_make", nullptr, Needs::state,
       flag(&VXMCommandCaps::clip_make_available), false},
      {{"Object", "Clipping Mask", "Release"}, "x_mask_release", nullptr, Needs::state,
       flag(&VXMCommandCaps::clip_release_available), false},
      {{"Object", "Crop Marks", "Make"}, "x_crop_marks_make", nullptr, Needs::state,
       flag(&VXMCommandCaps::crop_marks_make_available), false},
      {{"Object", "Crop Marks", "Release"}, "x_crop_marks_release", nullptr, Needs::state,
       flag(&VXMCommandCaps::crop_marks_release_available), false},
      {{"Type", "Change Case", "UPPERCASE"}, "x_change_case:", "upper", Needs::state, text, false},
      {{"Type", "Change Case", "Sentence case"}, "x_change_case:", "sentence", Needs::state, text, false},
      {{"Type", "Alignment", "Align Center"}, "x_text_align:", "c", Needs::state, text, false},
      {{"Type", "Alignment", "Justify All Lines"}, "x_text_align:", "ja", Needs::state, text, false},
      {{"Type", "Tracking…"}, "x_text_tracking", nullptr, Needs::state, text, false},
      {{"Type", "Leading…"}, "x_text_leading", nullptr, Needs::state, text, false},
      {{"Type", "Word Spacing…"}, "x_text_word_spacing", nullptr, Needs::state, text, false},
      {{"Type", "Area Type Options…"}, "x_area_type_options", nullptr, Needs::state,
       flag(&VXMCommandCaps::area_type_options_available), false},
      {{"Type", "Type on a Path Options…"}, "x_type_on_path_options", nullptr, Needs::state,
       flag(&VXMCommandCaps::type_on_path_options_available), false},
      {{"Type", "Threaded Text", "Create"}, "x_text_thread_create", nullptr, Needs::state,
       flag(&VXMCommandCaps::text_thread_create_available), false},
      {{"Type", "Threaded Text", "Release Selection"}, "x_text_thread_release", nullptr, Needs::state,
       flag(&VXMCommandCaps::text_thread_release_available), false},
      {{"Type", "Threaded Text", "Remove Threading"}, "x_text_thread_remove", nullptr, Needs::state,
       flag(&VXMCommandCaps::text_thread_remove_available), false},
      {{"Type", "Wrap", "Make"}, "x_type_wrap_make", nullptr, Needs::state,
       flag(&VXMCommandCaps::text_wrap_make_available), false},
      {{"Type", "Wrap", "Release"}, "x_type_wrap_release", nullptr, Needs::state,
       flag(&VXMCommandCaps::text_wrap_release_available), false},
      {{"Type", "Fit Headline"}, "x_type_fit_headline", nullptr, Needs::state,
       flag(&VXMCommandCaps::fit_headline_available), false},
      {{"Type", "Fit Frame to Text"}, "x_fit_rect_to_text", nullptr, Needs::state,
       flag(&VXMCommandCaps::fit_rect_to_text_available), false},
      {{"Type", "Insert Special Character", "Em Dash"}, "x_insert_special_char:", "\u2014", Needs::state,
       [](Drawing& d) { d.canvas.text_target = "t1"; }, true},
      {{"Type", "Create Outlines"}, "x_create_outlines", nullptr, Needs::state, text, false},
      {{"Edit", "Paste Artwork"}, "x_paste_illustrator", nullptr, Needs::nothing, nullptr, true},
      {{"File", "Image Trace…"}, "x_trace_image", nullptr, Needs::nothing, nullptr, true},
      {{"File", "Compare Documents…"}, "x_compare_documents", nullptr, Needs::never, nullptr, true},
      {{"Layout", "Apply Master to Pages…"}, "x_layout_apply_master", nullptr, Needs::never, nullptr, true},
      {{"View", "Platform Preview Compare"}, "x_toggle_pdfkit_compare", nullptr, Needs::never, nullptr, false},
  };
  for (const Row& r : rows) {
    std::string road;
    for (const char* t : r.road) road += (road.empty() ? "" : " \u25B8 ") + std::string(t);
    SCOPED_TRACE(road);
    QAction* item = itemAt(r.road);
    // A missing item ends the whole test here, because the lines below use the pointer. The trace
    // names the road that was not found.
    ASSERT_NE(item, nullptr) << "the menu bar has it";
    EXPECT_EQ(vxmItemAction(item), r.action);
    if (r.data) {
      EXPECT_EQ(item->data().toString(), QString::fromUtf8(r.data));
    }
    // The responder chain, or the view target, which hands it to the document in front.
    EXPECT_TRUE(vxmItemTarget(item) == nullptr || vxmItemTarget(item) == &VXMViewMenuTarget::shared());

    // A new drawing for each row, so that nothing given to one command can enable the next. The
    // menu item itself is shared and validated again for each document.
    Drawing d;
    VXMDocManagerResponder drawing(d.ctl);
    EXPECT_TRUE(drawing.respondsToAction(r.action)) << "the controller performs it";
    // This has to run before give(), while the drawing has no selection, flags or anchors: just
    // the rows that need nothing may be enabled.
    EXPECT_EQ(drawing.validateMenuItem(item), r.needs == Needs::nothing);
    if (r.needs == Needs::state) {
      r.give(d);
      EXPECT_TRUE(drawing.validateMenuItem(item)) << "with what it needs";
    }

    // Two PDF documents, one left as it is and one given all the state below. Both have the
    // default three pages, so commands that need pages but no selection are already enabled in the
    // first.
    Pdf before, after;
    VXMDocManagerResponder empty(before.ctl), full(after.ctl);
    // Paste Artwork needs nothing and works in a PDF, so it is on. Show All needs nothing either
    // but is for drawings, so it is off. Join works in a PDF but needs a selection, so it is off
    // here and on below.
    EXPECT_EQ(empty.validateMenuItem(item), r.needs != Needs::state && r.inPdf) << "a PDF with nothing selected";
    after.model->selected = 2;
    after.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(true, "text"));
    VXMCommandCaps& caps = after.ctl->menuState().caps;
    // All the flags that the rows use are turned on together. If an item is still off afterwards,
    // the kind of document refuses it and not a flag that was forgotten. A new row with a new flag
    // needs that flag added here.
    for (bool VXMCommandCaps::*f :
         {&VXMCommandCaps::outline_stroke_available, &VXMCommandCaps::reset_bounding_box_available,
          &VXMCommandCaps::clip_make_available, &VXMCommandCaps::clip_release_available,
          &VXMCommandCaps::blend_make_available, &VXMCommandCaps::blend_release_available,
          &VXMCommandCaps::crop_marks_make_available, &VXMCommandCaps::crop_marks_release_available,
          &VXMCommandCaps::expand_appearance_available, &VXMCommandCaps::flatten_transparency_available,
          &VXMCommandCaps::area_type_options_available, &VXMCommandCaps::type_on_path_options_available,
          &VXMCommandCaps::text_thread_create_available, &VXMCommandCaps::text_thread_release_available,
          &VXMCommandCaps::text_thread_remove_available, &VXMCommandCaps::text_wrap_make_available,
          &VXMCommandCaps::text_wrap_release_available, &VXMCommandCaps::fit_rect_to_text_available,
          &VXMCommandCaps::fit_headline_available})
      caps.*f = true;
    caps.create_gradient_mesh_seed = "n4";
    // The canvas state covers the commands that ask for anchors, a segment to reorient or a text
    // target instead of a selection.
    after.canvas.editing = true;
    after.canvas.anchors = 2;
    after.canvas.reorient = 0;
    after.canvas.text_target = "t1";
    EXPECT_EQ(full.validateMenuItem(item), r.inPdf) << "a PDF with all a selection gives";
  }
}

// The actions of every item of a menu and its submenus, with the road to each.
void collectItems(const QWidget* menu, const std::string& road, std::map<std::string, std::string>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const std::string here = (road.empty() ? "" : road + " \u25B8 ") + vxmItemTitle(a).toStdString();
    // A submenu is searched first, then the item itself is looked at, so an item that has both a
    // submenu and an action is still recorded.
    if (QMenu* sub = a->menu()) collectItems(sub, here, out);
    if (const std::string action = vxmItemAction(a); !action.empty()) out.emplace(action, here);
  }
}

// Every action the controller's command table and its palette items define
// has an item in the menu bar, or is named below with the road that reaches
// it instead. A command added to the table without an item (or without a
// reason here) fails this test, and so does a reason left behind once the
// command has an item or has left the table.
TEST(MenuValidation, EveryCommandOfTheTablesIsReachedFromAMenuItem) {
  // The text after each action is shown when its entry is no longer valid. An entry is checked in
  // two ways: the action must have no menu item, and it must still be in the tables.
  const std::map<std::string, std::string> elsewhere = {
      {"x_find_close", "Escape in the find bar"},
      {"x_transform_again_copy", "Ctrl+Shift+D on the canvas"},
      {"x_place_image", "the PDF tools bar's Place Image\u2026 button"},
      {"x_pathfinder:", "the Pathfinder palette's buttons"},
      {"x_pathfinder_ex:", "the Pathfinder palette's buttons"},
      {"x_set_font_size_menu:", "the Text palette's size menu"},
      {"x_view_wire_frame", "View \u25B8 Outline, which sends it"},
      {"x_view_preview", "View \u25B8 Preview, which sends it"},
      {"x_toggle_pixel_perfect:", "none: its rule disables it always, the engines ignore the flag"},
  };
  std::map<std::string, std::string> items;
  collectItems(menuBar(), "", items);

  // The list is put together from the command table, the palette toggles and the palette reset,
  // which is added by name. Entries missing from it would not be checked at all.
  std::vector<std::string> defined = VXMDocManager::menuActionNames();
  for (std::string_view a : VXMDocManager::paletteToggleActions()) defined.emplace_back(a);
  defined.emplace_back("x_reset_palettes");
  // With an empty list the loop below would pass without checking anything, so a sensible size is
  // required first.
  ASSERT_GT(defined.size(), 100u) << "the tables were read";
  for (const std::string& action : defined) {
    SCOPED_TRACE(action);
    // Both answers are taken before the messages are built. The second message looks up the road
    // with items[action], which would add an empty entry for an unknown action, but it is built
    // just when the item exists.
    const bool item = items.count(action) > 0, reason = elsewhere.count(action) > 0;
    EXPECT_TRUE(item || reason) << "no menu item sends it and no other road is named";
    EXPECT_FALSE(item && reason) << "it has an item at " << items[action] << ": drop its reason";
  }
  // The loop above goes through the defined commands, so it cannot see an entry whose command has
  // been removed. This one goes the other way and finds it.
  for (const auto& [action, why] : elsewhere)
    EXPECT_NE(std::find(defined.begin(), defined.end(), action), defined.end())
        << action << " (" << why << ") is no longer a command of the tables";
}

// No two items of the menu bar hold the same key: the chord router sends a
// key to the first item that holds it, so a later one would never get it.
TEST(MenuValidation, NoTwoItemsOfTheMenuBarHoldTheSameKey) {
  // Maps the text of a key to the road of the first item that holds it, so a failure can name both
  // items.
  std::map<QString, std::string> holder;
  // A std::function and not a plain lambda, because the walk calls itself for submenus and needs a
  // name to do so.
  std::function<void(const QWidget*, const std::string&)> walk = [&](const QWidget* menu, const std::string& road) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      const std::string here = (road.empty() ? "" : road + " \u25B8 ") + vxmItemTitle(a).toStdString();
      if (QMenu* sub = a->menu()) walk(sub, here);
      // Items without a key are left out; otherwise they would all share the empty text and be
      // reported as holding the same key.
      if (a->shortcut().isEmpty()) continue;
      // When the key is already there, emplace changes nothing and returns the existing entry, so
      // the message shows the earlier holder next to the present item.
      const auto [at, first] = holder.emplace(a->shortcut().toString(), here);
      EXPECT_TRUE(first) << here << " holds " << at->first.toStdString() << ", which " << at->second << " holds";
    }
  };
  walk(menuBar(), "");
  // Without keys there could be no clash, so this makes sure that the walk really found the menu
  // bar's shortcuts.
  EXPECT_GT(holder.size(), 60u) << "the menu bar's keys were read";
}

}  // namespace
