// End to end: a drawing opened by the document controller, a shipped demo
// script run from the scripts palette model with one parameter entered, one
// "Run script" step in the saved file, undone and redone to exact bytes; a
// PDF document refuses the run.
#include <filesystem>

#include "app/controller/controller_test_util.h"
#include "engines/core/engine_defaults.h"
#include "engines/native/skia_engine.h"
#include "engines/pdf/pdf_engine.h"
#include "models/vector/skia_model.h"
#include "platform/platform_test_util.h"
#include "services/scripting/scripts_vm.h"
#include "services/scripting/skia_scripting.h"
#include "services/scripting/ui/script_palette_dialogs.h"

namespace ctltest {
namespace {

namespace fs = std::filesystem;

// Resolving the "../.." here gives paths without such parts, so they compare equal to other
// resolved paths.
const fs::path kResources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources");
const fs::path kDemo = kResources / "plimbard/jsadd/illustrator/demo";

// Stands in for the dialog: it ignores the declared parameters and passes the prepared values on
// before it returns. The values must therefore be in the order in which the script declares its
// parameters.
struct Entered : VXMScriptParamsPresenter {
  std::vector<std::string> values;
  bool present(const std::string&, const std::vector<VXMScriptParam>&, VXMDocManager*,
               std::function<void(std::vector<std::string>)> onRun) override {
    onRun(values);
    return true;
  }
};

// The folder is declared before the model because the model's Scripts path is built from it. It is
// also destroyed after the model for the same reason.
struct Palette {
  test::TempFolder folder;
  VXMScriptsVM vm{kDemo, folder.path() / "Scripts"};
  Palette() {
    vxm_set_resource_folder(kResources.string());
    vxmInstallScriptingHost();
    vxmInstallScriptsPalette(vm);
    vm.reload();
  }
  // The scripting host is installed for the whole process, so it is taken out again for the tests
  // that follow.
  ~Palette() { VXMSkiaScripting::install(nullptr); }
  void run(const std::string& file, VXMDocManager* doc) {
    vm.requestRun(VXMScript{kDemo / file, true}, doc);
    drain();
  }
};

// Saves under the given name and returns the bytes written. The callback refers to local
// variables, so the save has to be finished and its completion delivered before this function
// returns.
std::string save(VXMDocManager& ctl, const fs::path& file) {
  std::exception_ptr error;
  int calls = 0;
  ctl.saveDocument(file.string(), "public.svg-image", VXMSaveOperation::saveAs, [&](std::exception_ptr e) {
    error = e;
    ++calls;
  });
  VXMDocManager::waitForSaves();
  drain();
  // Exactly one call is expected. Without this check a callback that never came would look like a
  // save without an error.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(error) << describe(error);
  return test::slurp(file);
}

TEST(ScriptsPalette, ADemoScriptIsOneStepInTheSavedDrawing) {
  Fixture f;
  Palette p;
  const fs::path file = p.folder.path() / "drawing.svg";
  const std::string source = test::slurp(fs::path(VXM_FIXTURES_DIR) / "engines/drawing.svg");
  // The same bytes go to disk and into the document, so the path and the text agree when the
  // engine starts.
  test::spit(file, source);
  f.doc->text = source;
  f.doc->path = file.string();
  f.ctl->bootNative(nullptr);
  advance(2.5);
  VXMSkiaModel& model = *f.ctl->current_skia_engine()->skia_model();
  const int64_t cursor = model.undoCursor();

  auto entered = std::make_shared<Entered>();
  // The first value is the badge's text, found again in the output and the saved file. The second
  // asks for the rectangle that is looked for by its width of 120.
  entered->values = {"SALE", "rectangle"};
  p.vm.paramsPresenter = entered;
  p.run("Badge.jsx", f.ctl.get());
  EXPECT_FALSE(p.vm.busy);
  EXPECT_EQ(p.vm.output, "Badge: SALE\n\n\u2713 Done.");
  EXPECT_EQ(model.undoLabel(), "Run script");
  EXPECT_EQ(model.undoCursor(), cursor + 1) << "one step";

  const std::string edited = save(*f.ctl, p.folder.path() / "edited.svg");
  EXPECT_NE(edited.find(">SALE</text>"), std::string::npos);
  EXPECT_NE(edited.find("width=\"120\""), std::string::npos) << "the badge's rectangle";
  EXPECT_NE(edited, source);

  ASSERT_TRUE(model.undo());
  // Undo must give back the original source exactly, not just an equal drawing. Each save has a
  // file of its own, so no comparison can read an earlier result.
  EXPECT_EQ(save(*f.ctl, p.folder.path() / "undone.svg"), source);
  ASSERT_TRUE(model.redo());
  EXPECT_EQ(save(*f.ctl, p.folder.path() / "redone.svg"), edited);
}

TEST(ScriptsPalette, APdfDocumentRefusesEveryScript) {
  Fixture f;
  // The document gets a PDF engine and bootNative is not called, so a drawing engine could only
  // come from the run itself.
  f.ctl->current_pdf_engine = VXMPdfEngine::create({}, {});
  Palette p;
  p.run("Hello Text.jsx", f.ctl.get());
  // The refusal arrives as ordinary output, a cross mark followed by the message, and not as an
  // exception.
  EXPECT_EQ(p.vm.output, "\u274c " + std::string(kVXMNoScriptRuntime));
  EXPECT_FALSE(f.ctl->skiaEngineMade()) << "the drawing engine is not made for it";
}

}  // namespace
}  // namespace ctltest
