// JSX scripts as they arrive from outside (a script file in the Scripts
// folder, an outside-control request over D-Bus): the whole input is the
// source; its declared parameters, at their defaults, follow it as the
// arguments line, as the Scripts palette runs it. The run is on a small
// drawing, with the shipped runner scripts, a time limit of two seconds and a
// memory budget of 256 MiB, and no dialog handler.
// - A run always ends and never throws.
// - A run that committed leaves one undo step, "Run script", whose undo gives
//   the drawing's bytes back; one that did not leaves the bytes as they were
//   and no step (a run stopped at its limits among them).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "fuzz/check.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "services/scripting/jsx_runner.h"
#include "services/scripting/script_params.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kJsxDrawing =
    R"X(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g id="L1"><title>Layer 1</title>)X"
    R"X(<rect id="r" x="1" y="1" width="5" height="5" fill="#ff0000"/><text id="t" x="5" y="50">Hi</text>)X"
    R"X(</g><g id="L2"><circle id="c" cx="50" cy="50" r="9"/></g></svg>)X";

void jsx_scripts_setup() {
  static const bool ready = [] {
    static int argc = 1;
    static char name[] = "fuzz_jsx_scripts";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    const std::string resources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / ".." / ".." / "resources").string();
    svgscene::set_asset_root(resources + "/plimbard/jsadd/illustrator/", resources + "/scripting_dom.js");
    svgscene::set_dialog_handler({});
    return true;
  }();
  (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jsx_scripts_setup();
  const std::string source = vxmfuzz::bytes(data, size);
  const std::vector<VXMScriptParam> params = parseScriptParams(source);
  std::vector<std::string> defaults;
  for (const VXMScriptParam& p : params) defaults.push_back(p.defaultValue);
  const std::string script = applyArguments(source, params, defaults);

  svgscene::Scene scene(svgscene::parse_svg(kJsxDrawing));
  const std::string before = svgscene::serialize_document(scene.document());
  svgscene::JsxLimits limits;
  limits.seconds = 2;
  limits.memoryBytes = uint64_t(256) << 20;
  const svgscene::JsxResult result = svgscene::run_jsx(script, scene, {}, {}, "L1", limits);
  if (!result.committed) {
    FUZZ_CHECK(!scene.can_undo());
    FUZZ_CHECK_SAME(before, svgscene::serialize_document(scene.document()));
    return 0;
  }
  FUZZ_CHECK(scene.can_undo() && scene.undo_label() == "Run script");
  scene.undo();
  FUZZ_CHECK(!scene.can_undo());
  FUZZ_CHECK_SAME(before, svgscene::serialize_document(scene.document()));
  return 0;
}
