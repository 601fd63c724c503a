// What the outside-control tests share: a drawing booted by the document
// controller (tests/fixtures/engines/drawing.svg, three shapes) with the
// script host installed.
#pragma once

#include <filesystem>
#include <string>

#include "app/controller/controller_test_util.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/platform_test_util.h"
#include "services/scripting/skia_scripting.h"

namespace ctltest {

struct OutsideDrawing {
  Fixture f;
  std::string source = test::slurp(std::filesystem::path(VXM_FIXTURES_DIR) / "engines/drawing.svg");
  OutsideDrawing() {
    vxm_set_resource_folder(
        std::filesystem::weakly_canonical(std::filesystem::path(VXM_FIXTURES_DIR) / "../../resources").string());
    vxmInstallScriptingHost();
    f.doc->text = source;
    f.ctl->bootNative(nullptr);
    advance(2.5);
  }
  ~OutsideDrawing() { VXMSkiaScripting::install(nullptr); }
  VXMSkiaModel& model() { return *f.ctl->current_skia_engine()->skia_model(); }
  // The drawing's text as a save would write it.
  std::string saved() {
    std::string text;
    f.ctl->current_skia_engine()->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = t.value_or(""); });
    return text;
  }
};

}  // namespace ctltest
