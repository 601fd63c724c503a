// Scene commits on a real model: one gesture is one PDF step with its label,
// refusals leave the PDF, its history and the scene as they were, and undo
// and redo bring the scene back to what the PDF holds.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "models/pdf/model_test_util.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/pdf_test_tools.h"
#include <cstdio>

#include "gfx/codec.h"
#include "pdf/colour/display_converter.h"
#include "gfx/image.h"
#include "scene/core/base64.h"
#include "scene/core/scene.h"

namespace {

// Page 0: a red filled square (p0/1) and a blue stroked line (p0/3);
// page 1: two black lines (p1/0, p1/1).
std::string fixture_pdf() {
  std::vector<projtest::Page> pages(2);
  pages[0].width = pages[0].height = 300;
  pages[0].content = "1 0 0 rg 10 10 50 50 re f 0 0 1 RG 2 w 100 100 m 200 150 l S";
  pages[1].width = pages[1].height = 300;
  pages[1].content = "0 0 m 100 100 l S 10 0 m 60 100 l S";
  return projtest::pages_pdf(pages);
}

struct Model {
  std::string original = fixture_pdf();
  std::shared_ptr<VXMPdfModel> model = modeltest::open(original);
  std::vector<std::pair<std::string, bool>> changes;
  std::vector<std::vector<std::string>> selections;

  Model() {
    model->onModelChanged = [this](const std::string& label, bool refused) { changes.emplace_back(label, refused); };
    model->onSelectionRestored = [this](const std::vector<std::string>& oids) { selections.push_back(oids); };
  }
  svgscene::Scene& scene() { return *model->masterScene(); }

  const svgscene::Node* object(const std::string& oid) {
    for (const svgscene::Node* g : pdfp::collect_page_groups(scene().root()))
      for (const svgscene::Node* n : pdfp::collect_object_nodes(*g))
        if (n->attr("data-pdf-oid") == oid) return n;
    return nullptr;
  }
  uint64_t nid(const std::string& oid) {
    const svgscene::Node* n = object(oid);
    return n ? n->nid : 0;
  }
  void commit(const std::string& label, const std::function<void(svgscene::Transaction&)>& edit) {
    svgscene::Transaction tx = scene().begin(label);
    edit(tx);
    scene().commit(tx);
  }
  void nudge(const std::string& oid, double dx, const std::string& label = "position") {
    const std::string t = object(oid)->attr("transform");
    const uint64_t id = nid(oid);
    commit(label, [&](svgscene::Transaction& tx) {
      tx.set_attr(id, "transform", "translate(" + std::to_string(dx) + " 0) " + t);
    });
  }
  std::string content(int32_t page) {
    std::string out;
    model->vxm_withDoc([&](pdfm::Doc& doc) {
      ASSERT_TRUE(pdfm::parse_page(doc, page));
      for (const pdfc::Op& op : doc.rows[size_t(page)].content->ops) out += op.span();
      out += doc.rows[size_t(page)].content->trailing;
    });
    return out;
  }
  pdfm::History history() {
    pdfm::History h;
    model->vxm_withDoc([&](pdfm::Doc& doc) { h = pdfm::Doc::history(doc); });
    return h;
  }
  std::string bytes() {
    std::string error;
    std::string b = model->assembleDataWithError(&error);
    EXPECT_EQ(error, "");
    return b;
  }
};

}  // namespace

TEST(PdfWriteBack, ANudgeIsOneStepAndUndoGivesTheBytesBack) {
  Model m;
  const std::string before = m.content(0);
  const std::string transform = m.object("p0/1")->attr("transform");
  m.scene().set_selection({m.nid("p0/1")});
  m.nudge("p0/1", 10);

  const pdfm::History h = m.history();
  ASSERT_EQ(h.cursor, 1);
  EXPECT_EQ(h.undo_label(), "position");
  EXPECT_EQ(m.model->writeBackStats(), "seen=1 committed=1 refused=0 noop=0 transforms=1 reconciles=1");
  // Only the square's operators changed; the line keeps its bytes.
  const std::string after = m.content(0);
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("1 0 0 1 10 0 cm"), std::string::npos) << after;
  EXPECT_NE(after.find("0 0 1 RG 2 w 100 100 m 200 150 l S"), std::string::npos);
  // The scene shows the PDF: the node is re-projected at its new place and
  // selected again; the scene keeps no undo history of its own.
  ASSERT_TRUE(m.object("p0/1"));
  EXPECT_NE(m.object("p0/1")->attr("transform"), transform);
  EXPECT_EQ(m.scene().selection(), std::vector<uint64_t>{m.nid("p0/1")});
  EXPECT_FALSE(m.scene().can_undo());
  ASSERT_EQ(m.selections.size(), 1u);
  EXPECT_EQ(m.selections[0], std::vector<std::string>{"pdf:p0/1"});
  ASSERT_EQ(m.changes.size(), 1u);
  EXPECT_EQ(m.changes[0], std::make_pair(std::string("position"), false));

  // The save is incremental over the original bytes and checks clean.
  const std::string saved = m.bytes();
  EXPECT_EQ(saved.compare(0, m.original.size(), m.original), 0);
  if (pdftest::have_tool("qpdf")) {
    EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  }

  ASSERT_TRUE(m.model->undo());
  EXPECT_EQ(m.content(0), before);
  EXPECT_EQ(m.object("p0/1")->attr("transform"), transform);
  EXPECT_EQ(m.bytes(), m.original);
  ASSERT_TRUE(m.model->redo());
  EXPECT_EQ(m.content(0), after);
  EXPECT_FALSE(m.model->redo());
}

TEST(PdfWriteBack, PaintWidthAndStructuralGestures) {
  {
    Model m;
    m.commit("Fill", [&](svgscene::Transaction& tx) { tx.set_attr(m.nid("p0/1"), "fill", "#00ff00"); });
    EXPECT_EQ(m.history().undo_label(), "Fill");
    const std::string c = m.content(0);
    EXPECT_LT(c.find("0 1 0 rg"), c.find(" re f")) << c;
    EXPECT_EQ(m.object("p0/1")->attr("fill"), "#00ff00");
  }
  {
    Model m;
    m.commit("Width", [&](svgscene::Transaction& tx) { tx.set_attr(m.nid("p0/3"), "stroke-width", "5"); });
    EXPECT_EQ(m.object("p0/3")->attr("stroke-width"), "5");
    EXPECT_EQ(m.history().step_count(), 1);
  }
  {
    // Deleting both objects of a page is one step.
    Model m;
    m.commit("Delete", [&](svgscene::Transaction& tx) {
      tx.remove_node(m.nid("p0/1"));
      tx.remove_node(m.nid("p0/3"));
    });
    EXPECT_EQ(m.history().step_count(), 1);
    EXPECT_EQ(m.object("p0/1"), nullptr);
    EXPECT_EQ(m.content(0).find(" re f"), std::string::npos);
    EXPECT_NE(m.model->writeBackStats().find("deleted=2"), std::string::npos);
  }
  {
    // A copy inserted right after its source and moved: duplicate and move,
    // merged into one step; the copy paints directly above the source.
    Model m;
    const svgscene::Node* src = m.object("p0/1");
    svgscene::Node copy = *src;
    copy.nid = 0;
    copy.put_attr("transform", "translate(20 0) " + src->attr("transform"));
    uint64_t parent = 0;
    size_t index = 0;
    ASSERT_TRUE(m.scene().find_parent_and_index(src->nid, parent, index));
    m.commit("Duplicate", [&](svgscene::Transaction& tx) { tx.insert_node(parent, index + 1, copy); });
    EXPECT_EQ(m.history().step_count(), 1);
    EXPECT_EQ(m.history().undo_label(), "Duplicate");
    const std::string c = m.content(0);
    EXPECT_NE(c.find("1 0 0 1 20 0 cm"), std::string::npos) << c;
    EXPECT_NE(m.model->writeBackStats().find("duplicated=1"), std::string::npos);
    EXPECT_EQ(pdfp::collect_object_nodes(*pdfp::collect_page_groups(m.scene().root())[0]).size(), 3u);
  }
  {
    // The second line sent below the first.
    Model m;
    ASSERT_TRUE(m.model->vxm_materializePages({0, 1}));
    uint64_t parent = 0;
    size_t index = 0;
    ASSERT_TRUE(m.scene().find_parent_and_index(m.nid("p1/0"), parent, index));
    m.commit("Send Backward", [&](svgscene::Transaction& tx) { tx.reorder_node(m.nid("p1/1"), parent, index); });
    EXPECT_EQ(m.history().step_count(), 1) << m.model->writeBackStats();
    const std::string c = m.content(1);
    EXPECT_LT(c.find("10 0 m"), c.find("0 0 m")) << c;
    EXPECT_NE(m.model->writeBackStats().find("reordered=1"), std::string::npos);
  }
}

TEST(PdfWriteBack, RefusalsLeaveThePdfItsHistoryAndTheSceneAsTheyWere) {
  Model m;
  // A step the user can redo, and a saved state there.
  m.nudge("p0/1", 10);
  ASSERT_TRUE(m.model->undo());
  m.model->vxm_withDoc([](pdfm::Doc& doc) { pdfm::Doc::history(doc).saved_mark = 1; });
  const std::string bytes = m.bytes();
  const std::string content = m.content(0);
  m.changes.clear();

  struct Case {
    const char* reason;
    std::function<void(Model&, svgscene::Transaction&)> edit;
  } cases[] = {
      // Refused while planning.
      {"attribute 'class' has no PDF write-back",
       [](Model& m, svgscene::Transaction& tx) { tx.set_attr(m.nid("p0/1"), "class", "x"); }},
      // Refused by the second edit, after the first made its step.
      {"unsupported-paint: object does not fill",
       [](Model& m, svgscene::Transaction& tx) {
         tx.set_attr(m.nid("p0/3"), "fill", "#ff0000");
         tx.set_attr(m.nid("p0/1"), "transform", "translate(5 0) " + m.object("p0/1")->attr("transform"));
       }},
      // Refused by the first edit.
      {"unsupported-paint: object does not stroke",
       [](Model& m, svgscene::Transaction& tx) { tx.set_attr(m.nid("p0/1"), "stroke", "#ff0000"); }},
  };
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    m.scene().set_selection({m.nid("p0/1"), m.nid("p0/3")});
    const std::string scene_before = m.object("p0/1")->attr("transform") + m.object("p0/3")->attr("fill");
    m.commit("Try", [&](svgscene::Transaction& tx) { c.edit(m, tx); });
    ++refused;
    EXPECT_EQ(m.bytes(), bytes);
    EXPECT_EQ(m.content(0), content);
    const pdfm::History h = m.history();
    EXPECT_EQ(h.cursor, 0);
    EXPECT_EQ(h.step_count(), 1);
    EXPECT_EQ(h.redo_label(), "position");
    EXPECT_EQ(h.saved_mark, 1);
    EXPECT_EQ(m.model->writeBack()->last_refusal(), c.reason);
    EXPECT_EQ(m.model->writeBack()->stats().refused, refused);
    // The scene is the PDF again, the same objects selected.
    EXPECT_EQ(m.object("p0/1")->attr("class"), "");
    EXPECT_EQ(m.object("p0/1")->attr("transform") + m.object("p0/3")->attr("fill"), scene_before);
    EXPECT_EQ(m.scene().selection(), (std::vector<uint64_t>{m.nid("p0/1"), m.nid("p0/3")}));
    ASSERT_FALSE(m.changes.empty());
    EXPECT_EQ(m.changes.back(), std::make_pair(std::string("Try"), true));
  }
  EXPECT_NE(m.model->writeBackStats().find(" last_refusal=\"unsupported-paint: object does not stroke\""),
            std::string::npos);
  // The user's redo still works.
  ASSERT_TRUE(m.model->redo());
  EXPECT_EQ(m.history().undo_label(), "position");
}

TEST(PdfWriteBack, NothingEscapesTheObserver) {
  for (const char* stage : {"plan", "apply", "reconcile"}) {
    SCOPED_TRACE(stage);
    Model m;
    const std::string bytes = m.bytes();
    pdfp::detail::set_writeback_fault_hook([&](const char* at) {
      if (std::string(at) == stage) throw std::runtime_error("boom");
    });
    EXPECT_NO_THROW(m.nudge("p0/1", 10));
    pdfp::detail::set_writeback_fault_hook({});
    EXPECT_EQ(m.model->writeBack()->last_refusal(), "internal: boom");
    EXPECT_EQ(m.bytes(), bytes);
    EXPECT_EQ(m.history().step_count(), 0);
    ASSERT_FALSE(m.changes.empty());
    EXPECT_TRUE(m.changes.back().second);
    // The scene shows the unmoved square again.
    const std::string t = m.object("p0/1")->attr("transform");
    EXPECT_EQ(t.find("translate"), std::string::npos) << t;
  }
}

TEST(PdfWriteBack, NoopsRollbacksAndOtherPagesNodeIds) {
  Model m;
  ASSERT_TRUE(m.model->vxm_materializePages({0, 1}));
  ASSERT_TRUE(m.object("p1/0"));
  std::vector<uint64_t> page1;
  std::function<void(const svgscene::Node&)> ids = [&](const svgscene::Node& n) {
    page1.push_back(n.nid);
    for (const svgscene::Node& c : n.children) ids(c);
  };
  ids(*pdfp::collect_page_groups(m.scene().root())[1]);
  const uint64_t square = m.nid("p0/1");

  // An identity change plans nothing: counted as a no-op and re-projected.
  const std::string t = m.object("p0/1")->attr("transform");
  m.commit("Same", [&](svgscene::Transaction& tx) { tx.set_attr(square, "transform", "translate(0 0) " + t); });
  EXPECT_EQ(m.history().step_count(), 0);
  EXPECT_EQ(m.model->writeBackStats(), "seen=1 committed=0 refused=0 noop=1 reconciles=1");
  EXPECT_EQ(m.object("p0/1")->attr("transform"), t);
  EXPECT_EQ(m.changes.back(), std::make_pair(std::string("Same"), false));

  // A rollback is no commit: only reconciled.
  {
    svgscene::Transaction tx = m.scene().begin("Drag");
    tx.set_attr(m.nid("p0/1"), "transform", "translate(3 0) " + t);
    m.scene().rollback(tx);
  }
  EXPECT_EQ(m.model->writeBackStats(), "seen=1 committed=0 refused=0 noop=1 reconciles=2");

  // A move on page 0 leaves every node of page 1 alone.
  m.nudge("p0/1", 10);
  std::vector<uint64_t> again;
  std::swap(page1, again);
  ids(*pdfp::collect_page_groups(m.scene().root())[1]);
  EXPECT_EQ(page1, again);
  // And undo through the model does too.
  ASSERT_TRUE(m.model->undo());
  page1.clear();
  ids(*pdfp::collect_page_groups(m.scene().root())[1]);
  EXPECT_EQ(page1, again);
  EXPECT_EQ(m.object("p0/1")->attr("transform"), t);
}

namespace {

// An image node of the page group that carries `data` as a data URI.
svgscene::Node placed_image(const std::string& mime, const std::string& data, double x, double y) {
  svgscene::Node n;
  n.kind = svgscene::NodeKind::Element;
  n.name = "image";
  n.tag = svgscene::kTagImage;
  n.put_attr("x", std::to_string(x));
  n.put_attr("y", std::to_string(y));
  n.put_attr("width", "40");
  n.put_attr("height", "20");
  n.put_attr("xlink:href", "data:" + mime + ";base64," + svgscene::base64_encode(data));
  return n;
}

std::string encoded(bool png) {
  std::vector<uint32_t> px(8 * 4, 0xFF00FF00u);
  std::vector<uint8_t> out;
  const gfx::PixmapView view{px.data(), 8, 4, 8 * 4};
  EXPECT_TRUE(png ? gfx::encodePNG(view, &out) : gfx::encodeJPEG(view, &out));
  return std::string(out.begin(), out.end());
}

}  // namespace

TEST(PdfWriteBack, PlacingImagesAndPdfPagesIsOneStepEach) {
  Model m;
  const std::string before = m.content(0);
  // The page's group is projected again after each placement: look it up anew.
  auto group = [&] { return pdfp::collect_page_groups(m.scene().root())[0]->nid; };
  const std::string one_page = projtest::pages_pdf({projtest::Page{}});
  struct Placement {
    const char* label;
    std::string mime;
    std::string data;
    const char* drawn;  // the placement's operators on the page
  };
  const Placement placements[] = {
      {"Place PNG", "image/png", encoded(true), "q\n40 0 0 20 10 270 cm\n/VX_Im0 Do\nQ\n"},
      {"Place JPEG", "image/jpeg", encoded(false), "q\n40 0 0 20 60 270 cm\n/VX_Im1 Do\nQ\n"},
      {"Place Graphic", "application/pdf", one_page, "/VX_Fm0 Do\nQ\n"},
  };
  double x = 10;
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.label);
    const int32_t steps = m.history().step_count();
    m.commit(p.label, [&](svgscene::Transaction& tx) { tx.insert_node(group(), 0, placed_image(p.mime, p.data, x, 10)); });
    x += 50;
    EXPECT_EQ(m.history().step_count(), steps + 1) << m.model->writeBackStats();
    EXPECT_EQ(m.history().undo_label(), p.label);
    const std::string c = m.content(0);
    EXPECT_EQ(c.rfind(p.drawn), c.size() - std::string(p.drawn).size()) << c;
    ASSERT_FALSE(m.changes.empty());
    EXPECT_EQ(m.changes.back(), std::make_pair(std::string(p.label), false));
  }
  EXPECT_NE(m.model->writeBackStats().find(" images_placed=2 vectors_placed=1 "), std::string::npos)
      << m.model->writeBackStats();
  // The scene shows the placed objects as the page's newest ones.
  EXPECT_EQ(pdfp::collect_object_nodes(*pdfp::collect_page_groups(m.scene().root())[0]).size(), 5u);

  // A GIF is refused at planning; the PDF and its history stay as they were.
  const int32_t steps = m.history().step_count();
  m.commit("Place GIF", [&](svgscene::Transaction& tx) {
    tx.insert_node(group(), 0, placed_image("image/gif", "GIF89a", 10, 10));
  });
  EXPECT_EQ(m.history().step_count(), steps);
  EXPECT_EQ(m.changes.back(), std::make_pair(std::string("Place GIF"), true));

  // Saved incrementally, reopened in a new model, the placements are there.
  const std::string saved = m.bytes();
  EXPECT_EQ(saved.compare(0, m.original.size(), m.original), 0);
  if (pdftest::have_tool("qpdf")) {
    EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  }
  std::shared_ptr<VXMPdfModel> reopened = modeltest::open(saved);
  std::string again;
  reopened->vxm_withDoc([&](pdfm::Doc& doc) {
    ASSERT_TRUE(pdfm::parse_page(doc, 0));
    again = pdfc::join_spans(*doc.rows[0].content);
  });
  EXPECT_EQ(again, m.content(0));

  // Undone, the page and the file are the original ones.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.model->undo());
  EXPECT_EQ(m.content(0), before);
  EXPECT_EQ(m.bytes(), m.original);
}

TEST(PdfWriteBack, PaintRequestsOnObjects) {
  Model m;
  auto paint = [&](const std::string& oid, const std::string& request) {
    m.scene().set_selection(oid.empty() ? std::vector<uint64_t>{} : std::vector<uint64_t>{m.nid(oid)});
    std::string refusal = "stale";
    const bool ok = m.model->applyPaintToSelectionJSON(request, &refusal);
    EXPECT_EQ(refusal, "");  // the object road never explains itself
    return ok;
  };

  // An RGB fill on the square: one step "Fill Color", the square's colour
  // operator rewritten, no colour intent left on the node.
  ASSERT_TRUE(paint("p0/1", R"({"space":"DeviceRGB","comps":[0,1,0]})"));
  EXPECT_EQ(m.history().undo_label(), "Fill Color");
  EXPECT_NE(m.content(0).find("0 1 0 rg"), std::string::npos) << m.content(0);
  EXPECT_EQ(m.object("p0/1")->attr("fill"), "#00ff00");
  for (const char* a : {"se:fill-space", "se:fill-comps", "se:fill-ink", "se:fill-alt"})
    EXPECT_EQ(m.object("p0/1")->attr(a), "") << a;

  // Stroke opacity on the line; the square has no stroke and is skipped,
  // so alone it answers NO.
  int32_t steps = m.history().step_count();
  ASSERT_TRUE(paint("p0/3", R"({"target":"stroke","alpha":0.5})"));
  EXPECT_EQ(m.history().step_count(), steps + 1);
  EXPECT_EQ(m.history().undo_label(), "Opacity");
  EXPECT_EQ(m.object("p0/3")->attr("stroke-opacity"), "0.5");
  EXPECT_NE(m.model->writeBackStats().find("alphas=1"), std::string::npos) << m.model->writeBackStats();
  steps = m.history().step_count();
  EXPECT_FALSE(paint("p0/1", R"({"target":"stroke","alpha":0.5})"));
  // An alpha above 1 is 1: the attribute goes.
  ASSERT_TRUE(paint("p0/3", R"({"target":"stroke","alpha":7,"label":"Opaque"})"));
  EXPECT_EQ(m.history().undo_label(), "Opaque");
  EXPECT_EQ(m.object("p0/3")->attr("stroke-opacity"), "");
  steps = m.history().step_count();

  // Malformed requests change nothing.
  for (const char* bad : {"", "[1]", "{", R"({"label":"x"})", R"({"space":"DeviceCMYK","comps":[0,0,1]})",
                          R"({"space":"Separation","comps":[1],"ink":"Nowhere"})",
                          R"({"space":"Separation","comps":[1],"ink":"Spot","alt":{"space":"Lab","comps":[1,0,0]}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(paint("p0/1", bad));
  }
  EXPECT_EQ(m.history().step_count(), steps);

  // A spot ink the document lacks, with its alternate: the fill shows the
  // half tint, between white and the CMYK colour, and the PDF gets the ink.
  ASSERT_TRUE(paint("p0/1", R"({"space":"Separation","comps":[0.5],"ink":"Spot",)"
                            R"("alt":{"space":"DeviceCMYK","comps":[0,1,1,0]}})"));
  colr::ColorSpec half;
  half.kind = colr::ColorKind::DeviceCMYK;
  half.components = {0, 0.5, 0.5, 0};
  const uint32_t rgb = colr::projection_converter().to_display_rgb(half, 0);
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  EXPECT_EQ(m.object("p0/1")->attr("fill"), hex);
  const std::string inks = m.model->documentInksJSON();
  EXPECT_EQ(inks.rfind(R"([{"name":"Spot","process":false,"minted":true,"deviceN":false,"space":"DeviceCMYK",)", 0), 0u)
      << inks;

  // The object tool's paint readout.
  m.model->objectToolOid = "p0/3";
  std::optional<VXMObjectPaint> p = m.model->objectToolPaint();
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->fill);
  EXPECT_EQ(p->stroke, "#0000ff");
  EXPECT_FALSE(p->opacity);
  m.model->objectToolOid = "p9/9";
  EXPECT_FALSE(m.model->objectToolPaint());
  // With nothing selected, a request paints the object tool's object.
  m.model->objectToolOid = "p0/3";
  ASSERT_TRUE(paint("", R"({"target":"stroke","space":"DeviceGray","comps":[0]})"));
  EXPECT_EQ(m.history().undo_label(), "Stroke Color");
  EXPECT_NE(m.content(0).find("0 G"), std::string::npos) << m.content(0);
}

TEST(PdfWriteBack, DocumentInksAreJson) {
  std::vector<projtest::Page> pages(1);
  pages[0].content = "/CS0 cs 1 scn 0 0 10 10 re f";
  pages[0].resources = "<< /ColorSpace << /CS0 [/Separation /A#22B /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                       "/C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>] >> >>";
  std::shared_ptr<VXMPdfModel> model = modeltest::open(projtest::pages_pdf(pages));
  ASSERT_TRUE(model);
  const std::string inks = model->documentInksJSON();
  EXPECT_EQ(inks.rfind(R"([{"name":"A\"B","process":false,"minted":false,"deviceN":false,"space":"DeviceCMYK",)"
                       R"("hasTint":true,"rgb":[)",
                       0),
            0u)
      << inks;
  EXPECT_EQ(inks.substr(inks.size() - 3), "]}]");
}

// After every gesture, undo and redo the write-back's record of the scene (and
// of the pages' matrices) is what a full walk of the scene gives, though only
// touched pages are walked.
TEST(PdfWriteBack, TheMirrorFollowsTheScene) {
  Model m;
  ASSERT_TRUE(m.model->vxm_materializePages({0, 1}));
  auto same = [&](const char* what) {
    SCOPED_TRACE(what);
    const pdfp::SceneMirror& kept = m.model->writeBack()->mirror();
    const pdfp::SceneMirror full = pdfp::build_mirror(m.scene().root());
    ASSERT_EQ(kept.size(), full.size());
    for (const auto& [nid, e] : full) {
      auto it = kept.find(nid);
      ASSERT_NE(it, kept.end()) << nid;
      EXPECT_EQ(it->second.attrs, e.attrs) << nid;
      EXPECT_EQ(it->second.parent, e.parent) << nid;
      EXPECT_EQ(it->second.element_index, e.element_index) << nid;
      EXPECT_EQ(it->second.object_id, e.object_id) << nid;
    }
    EXPECT_EQ(m.model->writeBack()->page_matrices(), pdfp::read_page_matrices(m.scene().root()));
  };
  m.nudge("p0/1", 10);
  same("nudge");
  m.commit("Delete", [&](svgscene::Transaction& tx) { tx.remove_node(m.nid("p1/0")); });
  same("delete");
  m.commit("Fill", [&](svgscene::Transaction& tx) { tx.set_attr(m.nid("p0/1"), "fill", "#00ff00"); });
  same("fill");
  m.commit("Fill", [&](svgscene::Transaction& tx) { tx.set_attr(m.nid("p0/1"), "fill", "bogus"); });
  same("refused");
  ASSERT_TRUE(m.model->undo());
  same("undo");
  ASSERT_TRUE(m.model->redo());
  same("redo");
}
