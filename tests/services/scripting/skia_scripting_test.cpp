// The scripting bridge on a loaded drawing: a shipped demo script with a
// parameter, one "Run script" step, undo and redo to the saved bytes.
#include "services/scripting/skia_scripting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "models/vector/skia_model.h"
#include "services/scripting/script_params.h"

namespace fs = std::filesystem;

namespace {

// Resolves the ".." parts to one plain absolute path. The weak form accepts a path whose last
// parts do not exist, so a wrong folder shows up later as an empty script.
const std::string kResources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources").string();

// Creates the application on the first call; later calls find the static set. QCoreApplication
// keeps referring to argc and argv for its whole life, hence their static storage. It is not
// deleted.
[[maybe_unused]] void qt_app() {
  static QCoreApplication* app = [] {
    static int argc = 1;
    static char name[] = "services_scripting_tests";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
  }();
  (void)app;
}

// A file that cannot be opened gives an empty string, not an error, so the caller must check the
// result.
std::string demo(const std::string& name) {
  std::ifstream in(fs::path(kResources) / "plimbard/jsadd/illustrator/demo" / name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SkiaScripting, NullScenesAndModels) {
  EXPECT_EQ(VXMSkiaScripting::runJSX("1", nullptr, std::nullopt, std::nullopt, {}), std::nullopt);
  EXPECT_EQ(VXMSkiaScripting::runJSXOnMasterOfModel("1", nullptr, {}, {}), std::nullopt);
  // A model into which nothing was loaded counts like no model: no result at all, as opposed to a
  // result that reports a failure.
  VXMSkiaModel empty;
  EXPECT_EQ(VXMSkiaScripting::runJSXOnMasterOfModel("1", &empty, {}, {}), std::nullopt);
}

TEST(SkiaScripting, DemoScriptIsOneUndoStep) {
  qt_app();
  // The roots are set through a static call, not on the model, so they last beyond one test. Each
  // test that needs them sets them itself and does not rely on order.
  VXMSkiaScripting::setAssetRootWithIllustratorDir(kResources + "/plimbard/jsadd/illustrator/",
                                                   kResources + "/scripting_dom.js");
  VXMSkiaModel model;
  ASSERT_TRUE(model.loadMasterSVG(
      std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">)") +
      R"(<g><title>Layer 1</title><rect x="1" y="1" width="2" height="2"/></g></svg>)"));
  // Taken with the same serialiser as the later texts, so undo and redo can be compared byte for
  // byte.
  std::string before = *model.serializeMasterForSave();
  std::string src = demo("Badge.jsx");
  ASSERT_FALSE(src.empty());
  std::vector<VXMScriptParam> params = parseScriptParams(src);
  ASSERT_EQ(params.size(), 2u);
  // Values go in the order of the declarations found by parseScriptParams; the size check above
  // guards that pairing.
  std::string run = applyArguments(src, params, {"SALE", "ELLIPSE"});
  std::optional<VXMSkiaScriptResult> r = VXMSkiaScripting::runJSXOnMasterOfModel(run, &model, {}, {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok) << r->errorMessage.value_or("");
  EXPECT_EQ(r->errorMessage, std::nullopt);
  EXPECT_EQ(r->output, "Badge: SALE\n");
  EXPECT_TRUE(r->committed);
  std::string after = *model.serializeMasterForSave();
  EXPECT_NE(after.find("<ellipse"), std::string::npos);
  EXPECT_NE(after.find(">SALE</text>"), std::string::npos);
  EXPECT_EQ(model.undoLabel(), "Run script");
  // One undo gives back the starting bytes and leaves nothing to undo: the script's edits form a
  // single step, and loading added none.
  ASSERT_TRUE(model.undo());
  EXPECT_EQ(*model.serializeMasterForSave(), before);
  EXPECT_FALSE(model.canUndo());
  ASSERT_TRUE(model.redo());
  EXPECT_EQ(*model.serializeMasterForSave(), after);
}

TEST(SkiaScripting, ErrorsAndEmptySelections) {
  qt_app();
  VXMSkiaScripting::setAssetRootWithIllustratorDir(kResources + "/plimbard/jsadd/illustrator/",
                                                   kResources + "/scripting_dom.js");
  VXMSkiaModel model;
  ASSERT_TRUE(model.loadMasterSVG(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg"><g><title>L</title></g></svg>)")));
  // The value of the script's last expression comes back as text, so a length of zero is "0".
  auto r = VXMSkiaScripting::runJSXOnMasterOfModel("app.activeDocument.selection.length", &model, {}, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, "0");
  // Output printed before the exception is kept, and the failure arrives inside a result, not as
  // an empty optional.
  r = VXMSkiaScripting::runJSXOnMasterOfModel("$.writeln('a'); null.x", &model, {}, {});
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->output, "a\n");
  ASSERT_TRUE(r->errorMessage);
  EXPECT_NE(r->errorMessage->find("TypeError"), std::string::npos);
  // The asset root set explicitly to nothing stays so.
  VXMSkiaScripting::setAssetRootWithIllustratorDir(std::nullopt, std::nullopt);
  // Even a script that uses nothing of the document model is refused, and again as a result with
  // an error text.
  r = VXMSkiaScripting::runJSXOnMasterOfModel("1", &model, {}, {});
  EXPECT_EQ(r->errorMessage, "scripting asset root not set");
}

}  // namespace
