// The second canvas window: opened at boot while gpu_window_open is set,
// one window however often it is asked for, placed 12 points right of the
// document window with the tops level, bound to the drawing's own model so
// edits in either window show in both (pixels), closing clears the setting;
// and the write-back lines of a seeded canvas.
#include <QImage>
#include <QWidget>

#include "app/controller/controller_test_util.h"
#include "app/controller/gpu_window_port.h"
#include "app/document/document_window_util.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/gpu_canvas_window.h"

namespace ctltest {
namespace {

struct GpuSetting {
  vxm::KDSettings saved = vxm::KDPrefUIObj::shared().settings();
  explicit GpuSetting(bool open) {
    vxm::KDSettings s = saved;
    s.gpu_window_open = open;
    vxm::KDPrefUIObj::shared().setSettings(s);
  }
  ~GpuSetting() { vxm::KDPrefUIObj::shared().setSettings(saved); }
};

VXMGPUWindowController* gpuWindowOf(const docwin::OpenWindow& w) {
  return dynamic_cast<VXMGPUWindowController*>(w.doc->doc_gui->gpu_window.get());
}

QImage gpuPixels(QWidget* canvas) {
  docwin::settle();
  return canvas->grab().toImage();
}

TEST(GpuWindow, OpensAtBootBesideTheDocumentAndShowsItsEdits) {
  GpuSetting on(true);
  const size_t mark = logMark();
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  docwin::settle();
  VXMGPUWindowController* gpu = gpuWindowOf(w);
  ASSERT_TRUE(gpu) << "opened at boot";
  EXPECT_TRUE(gpu->windowVisible());
  EXPECT_EQ(logLinesWith("gpu window (master=skia): binding to shared master", mark), 1);
  EXPECT_EQ(gpu->documentBaseDir, w.dir.path.string());
  const QRect doc = w.doc->windowController()->frameGeometry();
  EXPECT_EQ(gpu->window()->frameGeometry().topLeft(), QPoint(doc.x() + doc.width() + 12, doc.y()));

  const std::shared_ptr<VXMGPUWindowPort> first = w.doc->doc_gui->gpu_window;
  w.doc->doc_gui->showGpuWindow();
  EXPECT_EQ(w.doc->doc_gui->gpu_window, first) << "one window";

  // An edit in the document window shows in the second window.
  QWidget* gpuCanvas = gpu->skiaView();
  const QImage before = gpuPixels(gpuCanvas);
  VXMSkiaModel& model = *w.doc->doc_gui->current_skia_engine()->skia_model();
  ASSERT_TRUE(model.masterCreateShape("rect", std::nullopt, 150, 150, 120, 90));
  w.doc->doc_gui->current_skia_engine()->resyncFromMaster("commit", {});
  const QImage afterMain = gpuPixels(gpuCanvas);
  EXPECT_NE(afterMain, before) << "the second canvas drew the new rectangle";

  // An edit the second canvas commits on the shared model shows in the document window.
  QWidget* mainCanvas = w.canvas();
  const QImage mainBefore = gpuPixels(mainCanvas);
  ASSERT_TRUE(model.masterCreateShape("ellipse", std::nullopt, 20, 200, 80, 60));
  ASSERT_TRUE(gpu->skiaView()->onMasterCommit);
  gpu->skiaView()->onMasterCommit();
  EXPECT_NE(gpuPixels(mainCanvas), mainBefore) << "the document canvas drew the ellipse";

  gpu->window()->close();
  docwin::settle();
  EXPECT_FALSE(w.doc->doc_gui->gpu_window);
  EXPECT_EQ(vxm::KDPrefUIObj::shared().settings().gpu_window_open, false);
}

TEST(GpuWindow, NotOpenedWhileTheSettingIsOff) {
  GpuSetting off(false);
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  EXPECT_FALSE(w.doc->doc_gui->gpu_window);
}

// Applies write-backs with a fixed answer; throws while `fails`.
class WriteBackEngine : public RecordingEngine {
 public:
  bool fails = false;
  void answer(const VXMCompletion<bool>& done) {
    if (fails) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("no")));
    vxm_complete(done, true);
  }
  void js_apply_native_move_a(const VXMStrings&, double, double, VXMCompletion<bool> done) override { answer(done); }
  void js_apply_native_resize_a(const VXMStrings&, double, double, double, double, VXMCompletion<bool> done) override {
    answer(done);
  }
  void js_apply_native_rotate_a(const VXMStrings&, double, VXMCompletion<bool> done) override { answer(done); }
  void js_apply_native_set_attr_a(const VXMStrings&, const std::string&, const std::string&,
                                  VXMCompletion<bool> done) override {
    answer(done);
  }
  void js_apply_native_text_edit_a(const std::string&, const std::string&, int64_t, VXMCompletion<bool> done) override {
    answer(done);
  }
};

TEST(GpuWindow, WriteBackLines) {
  Fixture f;
  auto engine = std::make_shared<WriteBackEngine>();
  f.ctl->current_pdf_engine = engine;
  const size_t mark = logMark();
  f.ctl->applyNativeMove({"1", "2", "3"}, 10, -4);
  engine->fails = true;
  f.ctl->applyNativeMove({"1", "2", "3"}, 10, -4);
  engine->fails = false;
  f.ctl->applyNativeResize({"7"}, 1.5, 2, 0.25, 3);
  f.ctl->applyNativeRotate({"7", "8"}, -90);
  f.ctl->applyNativeSetAttr({"7"}, "fill", "#fff");
  f.ctl->applyNativeTextEdit("9", "h\u00E9llo", 2);
  drain();
  const std::vector<std::string> lines = {
      "apply_native_move 3 nid(s) delta=(10.0,-4.0) ok=true",
      "apply_native_move 3 nid(s) delta=(10.0,-4.0) ok=false",
      "apply_native_resize 1 nid(s) s=(1.5,2.0) anchor=(0.25,3.0) ok=true",
      "apply_native_rotate 2 nid(s) angle=-90.0 ok=true",
      "apply_native_set_attr 1 nid(s) fill=#fff ok=true",
      "apply_native_text_edit nid=9 len=5 caret=2 ok=true",
  };
  for (const std::string& line : lines) EXPECT_EQ(logLinesWith(line, mark), 1) << line;
  EXPECT_EQ(logLinesWith("h\u00E9llo", mark), 0) << "the text itself is never logged";
}

}  // namespace
}  // namespace ctltest
