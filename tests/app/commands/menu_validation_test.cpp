// Menu validation: the seven validators' rules on a drawing (the native
// engine's features) and on a PDF document (a fake model and an engine with
// the PDF features), titles and check marks, and items no rule claims.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <functional>
#include <set>

#include "app/pdfui/pdf_find_bar.h"
#include "app/menus/doc_manager_responder.h"
#include "app/menus/menu_item.h"
#include "app/window/undo_gated_canvas_view.h"
#include "engines/core/pasteboard.h"
#include "engines/core/text_edit_state.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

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
  bool supportsTool(vxm_tool tool) const override {
    static const std::set<int> codes = {0, 1, 4, 38, 39, 40, 41, 43};
    return codes.count(vxm_tool_ordinal(tool)) > 0;
  }
};

// A canvas whose anchor editing the test sets.
class AnchorCanvas : public VXMUndoGatedCanvasView {
 public:
  bool editing = false;
  int64_t anchors = 0, reorient = -1;
  std::optional<std::string> text_target;
  bool pathEditActive() const override { return editing; }
  int64_t pathEditSelectedCount() const override { return anchors; }
  int64_t pathEditReorientTargetSeg() const override { return reorient; }
  std::optional<std::string> textEditTargetNid() const override { return text_target; }
};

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
  Drawing() { ctl->main_skia_view = &canvas; }
};

struct Pdf : Fixture {
  std::shared_ptr<CountingPdfModel> model = std::make_shared<CountingPdfModel>();
  AnchorCanvas canvas;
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
  Item(VXMDocManager& ctl, const char* name, const QVariant& data = {}) {
    action.setObjectName(name);
    action.setData(data);
    enabled = ctl.validateMenuItem(&action);
  }
};

bool enabled(VXMDocManager& ctl, const char* name, const QVariant& data = {}) { return Item(ctl, name, data).enabled; }

TEST(MenuValidation, EngineFeaturesSplitDrawingsFromPdfDocuments) {
  Drawing drawing;
  drawing.ctl->svg_info_panel_sui_vm.set_svg_panel(panel(true, "path"));
  drawing.ctl->caps.outline_stroke_available = true;
  drawing.ctl->caps.blend_make_available = true;
  Pdf pdf;
  pdf.model->selected = 2;
  pdf.model->current = 1;
  pdf.ctl->svg_info_panel_sui_vm.set_svg_panel(panel(true, "text"));
  pdf.ctl->caps = drawing.ctl->caps;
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

  Pdf empty;
  empty.model->pages = 0;
  EXPECT_TRUE(enabled(*empty.ctl, "x_export_pdf"));
  for (const char* needsPages : {"x_export_png", "x_export_tiff", "x_export_compressed", "x_export_jpeg",
                                 "x_sign_document", "x_layout_watermark", "x_compare_documents"}) {
    SCOPED_TRACE(needsPages);
    EXPECT_FALSE(enabled(*empty.ctl, needsPages));
  }
  Item organize(*empty.ctl, "x_layout_organize_pages");
  EXPECT_FALSE(organize.enabled);
  EXPECT_FALSE(organize.action.isChecked());

  Pdf shown;
  shown.ctl->organize_grid_world = gfx::Rect::XYWH(0, 0, 100, 100);
  Item checked(*shown.ctl, "x_layout_organize_pages");
  EXPECT_TRUE(checked.enabled);
  EXPECT_TRUE(checked.action.isChecked());

  // A drawing's exports need nothing; a PDF document without its model has nothing to export.
  Drawing drawing;
  EXPECT_TRUE(enabled(*drawing.ctl, "x_export_png"));
  EXPECT_FALSE(enabled(*drawing.ctl, "x_export_compressed"));
  Fixture modelless;
  modelless.doc->pdf = true;
  EXPECT_FALSE(enabled(*modelless.ctl, "x_export_pdf"));
}

TEST(MenuValidation, PdfToolsNeedTheModelAndItsCounts) {
  Pdf pdf;
  Drawing drawing;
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
  EXPECT_FALSE(enabled(*pdf.ctl, "x_edit_redact_area"));
  pdf.model->current = 2;
  EXPECT_TRUE(enabled(*pdf.ctl, "x_edit_redact_area"));
  pdf.model->marks = 1;
  pdf.model->pages = 0;
  EXPECT_FALSE(enabled(*pdf.ctl, "x_edit_redact_apply")) << "marks without pages";
  EXPECT_TRUE(enabled(*pdf.ctl, "x_add_note"));
  EXPECT_FALSE(enabled(*drawing.ctl, "x_add_note"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_find_next")) << "no hits";
  EXPECT_FALSE(enabled(*pdf.ctl, "x_layout_margins_columns"));
}

TEST(MenuValidation, ArrangeAndPathRules) {
  Pdf pdf;
  EXPECT_FALSE(enabled(*pdf.ctl, "x_bring_forward"));
  pdf.ctl->pdf_object_pick = QVariantMap{{"canRaise", true}, {"canLower", false}};
  EXPECT_TRUE(enabled(*pdf.ctl, "x_bring_forward")) << "a picked object that can rise";
  EXPECT_FALSE(enabled(*pdf.ctl, "x_send_backward"));

  Drawing d;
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
    d.ctl->caps.pathfinder_operand_total = p.total;
    d.ctl->caps.pathfinder_operand_boolable = p.boolable;
    EXPECT_EQ(enabled(*d.ctl, "x_pathfinder:", QString(p.op)), p.enabled);
  }

  EXPECT_FALSE(enabled(*d.ctl, "x_ungroup"));
  auto group = std::make_shared<SVGSelectedPanel>(*panel(true, "rect", 2));
  group->svgMultiElements.assign(2, SVGElement(nlohmann::json::object()));
  group->svgMultiElements[1].tag = "a";
  d.ctl->svg_info_panel_sui_vm.set_svg_panel(group);
  EXPECT_TRUE(enabled(*d.ctl, "x_ungroup")) << "one of the multi-selected elements is a link";

  // Anchors on the canvas.
  EXPECT_FALSE(enabled(*d.ctl, "x_object_average"));
  EXPECT_FALSE(enabled(*d.ctl, "x_reorient_path"));
  EXPECT_FALSE(enabled(*d.ctl, "x_round_selected_corners"));
  EXPECT_TRUE(enabled(*d.ctl, "x_object_join")) << "a selection, no anchor editing";
  d.canvas.editing = true;
  d.canvas.reorient = 0;
  for (int64_t anchors : {1, 2, 3}) {
    SCOPED_TRACE(anchors);
    d.canvas.anchors = anchors;
    EXPECT_EQ(enabled(*d.ctl, "x_object_average"), anchors > 1);
    EXPECT_EQ(enabled(*d.ctl, "x_object_join"), anchors == 2);
    EXPECT_TRUE(enabled(*d.ctl, "x_smooth_path"));
  }
  EXPECT_TRUE(enabled(*d.ctl, "x_reorient_path"));
  EXPECT_TRUE(enabled(*d.ctl, "x_round_selected_corners"));
  d.canvas.editing = false;
  EXPECT_FALSE(enabled(*d.ctl, "x_smooth_path")) << "a rect is not a path";
  d.ctl->svg_info_panel_sui_vm.set_svg_panel(panel(true, "edit_path"));
  EXPECT_TRUE(enabled(*d.ctl, "x_smooth_path"));
}

TEST(MenuValidation, ViewTitlesAndCheckMarks) {
  Drawing d;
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
    Item off(*d.ctl, c.action);
    EXPECT_TRUE(off.enabled);
    EXPECT_EQ(off.action.text(), c.whenOff);
    EXPECT_FALSE(off.action.isChecked());
    d.defaults.set_boolean(c.key, true);
    EXPECT_EQ(Item(*d.ctl, c.action).action.text(), c.whenOn);
  }

  const bool hidden = VXMDocManager::boundingBoxHidden();
  EXPECT_EQ(Item(*d.ctl, "x_toggle_bounding_box").action.text(), hidden ? "Show Bounding Box" : "Hide Bounding Box");
  EXPECT_EQ(Item(*d.ctl, "x_view_rulers").action.text(),
            d.prefs.settings().view_rulers ? "Hide Rulers" : "Show Rulers");

  Item lock(*d.ctl, "x_toggle_lock_guides:");
  EXPECT_EQ(lock.action.text(), "Lock Guides");
  EXPECT_FALSE(lock.action.isChecked());
  d.defaults.set_boolean("vxm_lock_guides", true);
  EXPECT_TRUE(Item(*d.ctl, "x_toggle_lock_guides:").action.isChecked());
  d.defaults.set_boolean("vxm_snap_grid", true);
  EXPECT_TRUE(Item(*d.ctl, "x_toggle_snap_grid").action.isChecked());
  d.ctl->is_wireframe = true;
  EXPECT_TRUE(Item(*d.ctl, "x_view_wire_frame").action.isChecked());
  EXPECT_FALSE(Item(*d.ctl, "x_view_preview").action.isChecked());
  EXPECT_FALSE(enabled(*d.ctl, "x_toggle_pixel_perfect:"));
  EXPECT_FALSE(enabled(*d.ctl, "x_toggle_pdfkit_compare"));

  EXPECT_FALSE(enabled(*d.ctl, "x_make_guides"));
  d.ctl->svg_info_panel_sui_vm.set_svg_panel(panel(false, std::nullopt, 2));
  EXPECT_TRUE(enabled(*d.ctl, "x_make_guides")) << "a multi-selection counts";

  // Display performance: the stored quality, "typical" when absent; data that is not a string checks nothing.
  EXPECT_TRUE(Item(*d.ctl, "x_set_display_performance:", QString("typical")).action.isChecked());
  EXPECT_FALSE(Item(*d.ctl, "x_set_display_performance:", 7).action.isChecked());
  d.defaults.set_string("VXMDisplayPerformance", "fast");
  EXPECT_TRUE(Item(*d.ctl, "x_set_display_performance:", QString("fast")).action.isChecked());

  // Page display needs page navigation: a drawing's engine has none.
  EXPECT_FALSE(enabled(*d.ctl, "x_set_page_display:", QString("single")));
  Pdf pdf;
  EXPECT_TRUE(Item(*pdf.ctl, "x_set_page_display:", QString("continuous")).action.isChecked());
  EXPECT_FALSE(enabled(*pdf.ctl, "x_toggle_facing_cover:")) << "only while facing";
  EXPECT_TRUE(enabled(*d.ctl, "x_clear_guides"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_clear_guides")) << "a PDF keeps no guides to clear";
  pdf.defaults.set_string("VXMPdfPageDisplay", "facing");
  Item cover(*pdf.ctl, "x_toggle_facing_cover:");
  EXPECT_TRUE(cover.enabled);
  EXPECT_TRUE(cover.action.isChecked()) << "the cover page is on when absent";
}

TEST(MenuValidation, RenderingToolsFollowTheirFlagAsReadAtLaunch) {
  VXMDocManager::renderCompareToolsAtLaunch().reset();
  Pdf pdf;
  Drawing d;
  EXPECT_FALSE(enabled(*pdf.ctl, "x_rendering_test"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_toggle_auto_rendering_test"));
  pdf.defaults.set_boolean("vxm_auto_rendering_test", true);
  EXPECT_FALSE(Item(*pdf.ctl, "x_toggle_auto_rendering_test").action.isChecked()) << "tools off: no check";
  pdf.defaults.set_boolean("vxm_render_compare_tools", true);
  EXPECT_FALSE(enabled(*pdf.ctl, "x_rendering_test")) << "turned on in Settings: the next launch";
  VXMDocManager::renderCompareToolsAtLaunch().reset();
  EXPECT_TRUE(enabled(*pdf.ctl, "x_rendering_test"));
  Item automatic(*pdf.ctl, "x_toggle_auto_rendering_test");
  EXPECT_TRUE(automatic.enabled);
  EXPECT_TRUE(automatic.action.isChecked());
  d.defaults.set_boolean("vxm_render_compare_tools", true);
  EXPECT_FALSE(enabled(*d.ctl, "x_rendering_test")) << "a drawing has no PDF model";
  EXPECT_TRUE(enabled(*pdf.ctl, "x_compare_documents"));
  EXPECT_FALSE(enabled(*d.ctl, "x_compare_documents"));
  VXMDocManager::renderCompareToolsAtLaunch().reset();
}

TEST(MenuValidation, ObjectTextAndSelectionRules) {
  Drawing d;
  VXMCommandCaps& caps = d.ctl->caps;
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
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.action);
    EXPECT_FALSE(enabled(*d.ctl, f.action));
    *f.flag = true;
    EXPECT_TRUE(enabled(*d.ctl, f.action));
  }
  EXPECT_FALSE(enabled(*d.ctl, "x_create_gradient_mesh"));
  caps.create_gradient_mesh_seed = "n7";
  EXPECT_TRUE(enabled(*d.ctl, "x_create_gradient_mesh"));

  // The outline stroke flag needs a panel selection as well.
  caps.outline_stroke_available = true;
  EXPECT_FALSE(enabled(*d.ctl, "x_outline_stroke"));
  for (const char* needsSelection : {"x_move", "x_transform_each", "x_transform_again", "x_compound_make",
                                     "x_hide_selection", "x_offset_path", "x_deselect_all"})
    EXPECT_FALSE(enabled(*d.ctl, needsSelection)) << needsSelection;
  EXPECT_TRUE(enabled(*d.ctl, "x_trace_image"));
  EXPECT_TRUE(enabled(*d.ctl, "x_blend_options"));
  EXPECT_TRUE(enabled(*d.ctl, "x_show_all"));
  d.ctl->svg_info_panel_sui_vm.set_svg_panel(panel(true, "image"));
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
  EXPECT_FALSE(enabled(*d.ctl, "x_select_all")) << "nothing typed";
  typing.set_text_length(3);
  EXPECT_TRUE(enabled(*d.ctl, "x_select_all"));
  typing.set_is_text_editing(false);
  typing.set_text_length(0);
  EXPECT_FALSE(enabled(*d.ctl, "x_insert_special_char:"));
  d.canvas.text_target = "t1";
  EXPECT_TRUE(enabled(*d.ctl, "x_insert_special_char:"));

  // Select Again needs a remembered criterion; "stray" always runs.
  EXPECT_FALSE(enabled(*d.ctl, "x_select_advanced:", QString("again")));
  d.ctl->select_again_available = true;
  d.ctl->last_select_kind = "fill";
  EXPECT_TRUE(enabled(*d.ctl, "x_select_advanced:", QString("again")));
  EXPECT_TRUE(enabled(*d.ctl, "x_select_advanced:", QString("stray")));

  // A PDF document: hide and lock are the drawing's; Deselect All follows the caret or a pick.
  Pdf pdf;
  pdf.ctl->svg_info_panel_sui_vm.set_svg_panel(panel(true, "text"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_hide_selection"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_unlock_all"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_deselect_all")) << "the panel is not a PDF selection";
  pdf.model->caret = 0;
  EXPECT_TRUE(enabled(*pdf.ctl, "x_deselect_all"));
  EXPECT_FALSE(enabled(*pdf.ctl, "x_set_font_size_menu:")) << "a caret is not a text selection";
  pdf.model->text_selection = true;
  EXPECT_TRUE(enabled(*pdf.ctl, "x_set_font_size_menu:"));
}

TEST(MenuValidation, PasteInFrontWantsOurOwnElementsOnTheClipboard) {
  Drawing d;
  QGuiApplication::clipboard()->setText("<svg/>");
  EXPECT_FALSE(enabled(*d.ctl, "x_paste_in_front")) << "plain text is not our elements";
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kVXMElementsPasteboardType.data()), "<svg><rect/></svg>");
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_TRUE(enabled(*d.ctl, "x_paste_in_back"));
  QGuiApplication::clipboard()->clear();
}

TEST(MenuValidation, PerformedItemsWithoutARuleAreEnabledAndUnperformedOnesDisabled) {
  Drawing d;
  VXMDocManagerResponder responder(d.ctl);
  auto validate = [&](const char* name) {
    QAction item;
    item.setObjectName(name);
    vxmSetItemTarget(&item, &responder);
    return vxmValidateItem(&item);
  };
  EXPECT_TRUE(validate("x_clear_guides"));
  EXPECT_TRUE(validate("x_toggle_show_grid"));
  EXPECT_FALSE(validate("x_no_such_command"));
  EXPECT_FALSE(validate("x_group")) << "performed, but nothing is selected";
  d.ctl->svg_info_panel_sui_vm.set_svg_panel(panel(true, "rect", 2));
  EXPECT_TRUE(validate("x_group"));
}

}  // namespace
