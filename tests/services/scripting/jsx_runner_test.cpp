// The JSX runner over QJSEngine: runs against the shipped runner scripts and
// against small runner scripts written per test, one undo step per run, the
// first exception, and the time and memory limits.
#include "services/scripting/jsx_runner.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QCoreApplication>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"

namespace fs = std::filesystem;

namespace {

using svgscene::JsxResult;

// Runs scripts on small SVG drawings and compares the result's fields, the serialised document and
// the undo state. The asset root and the dialog handler are set through free functions and outlive
// a test, so each test points the root at the shipped scripts, a private folder or nothing before
// its first run. Tests that install a handler clear it before they check results, because the
// handlers may refer to locals. Drawing supplies a scene with no undo history, and run() makes
// sure the Qt application exists before the engine starts.
const std::string kResources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources").string();

// Scripts rely on the ids "L1" and "r", on the one rectangle being the one path item, and on its x
// and y of 1.
constexpr const char* kDoc =
    R"X(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g id="L1"><title>Layer 1</title>)X"
    R"X(<rect id="r" x="1" y="1" width="5" height="5" fill="#ff0000"/></g></svg>)X";

struct Drawing {
  // Parsed afresh for every Drawing, so can_undo() starts out false and any step found later comes
  // from the run under test.
  svgscene::Scene scene{svgscene::parse_svg(kDoc)};
  std::string bytes() const { return svgscene::serialize_document(scene.document()); }
};

// Sets both settings, since an earlier test may have left the root on a folder that no longer
// exists, or a handler in place.
void shipped_assets() {
  svgscene::set_asset_root(kResources + "/plimbard/jsadd/illustrator/", kResources + "/scripting_dom.js");
  svgscene::set_dialog_handler({});
}

// The engine wants an application object; one for the program, never destroyed.
void qt_app() {
  // Function statics make this run once, on the first call. QCoreApplication keeps referring to
  // argc and argv after construction, so they must live as long as it does.
  static QCoreApplication* app = [] {
    static int argc = 1;
    static char name[] = "services_scripting_tests";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
  }();
  (void)app;
}

JsxResult run(svgscene::Scene& s, std::string_view src, svgscene::JsxLimits limits = {}) {
  qt_app();
  return svgscene::run_jsx(src, s, {}, {}, "", limits);
}

// A private folder of runner scripts.
struct Assets {
  // The process id keeps test programs running side by side apart. Within one process the path is
  // always the same, so two Assets must not be alive at once.
  fs::path dir = fs::temp_directory_path() / ("vxm_jsx_" + std::to_string(::getpid()));
  Assets(std::string runner, std::string hooks = "", bool with_runner = true) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The two library scripts hold one trivial statement each, so what a case observes comes from
    // its runner and its hooks.
    write("shim.js", "var SHIM = 1;");
    write("ai-dom.js", "var DOM = 1;");
    // Leaving the file out is a case of its own: the run must then name the path it could not
    // read. The hooks file is likewise written just when there is text for it.
    if (with_runner) write("ai-runner.js", runner);
    if (!hooks.empty()) write("test-hooks.js", hooks);
    // The root is passed with a trailing slash, as for the shipped scripts, and the DOM script
    // separately as a full path.
    svgscene::set_asset_root(dir.string() + "/", (dir / "shim.js").string());
  }
  // The asset root still names this folder afterwards, so a later run has to set its own.
  ~Assets() { fs::remove_all(dir); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

TEST(JsxRunner, AssetRootNotSet) {
  Drawing d;
  // Cleared explicitly, because a test that ran earlier in this process may have set it.
  svgscene::set_asset_root("", "");
  JsxResult r = run(d.scene, "1");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "scripting asset root not set");
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(r.changes, 0);
  // The label is filled in even when the script never started. The checks below make sure that
  // this early return leaves no transaction open on the scene.
  EXPECT_EQ(r.label, "Run script");
  EXPECT_FALSE(d.scene.can_undo());
  EXPECT_FALSE(d.scene.in_transaction());
}

TEST(JsxRunner, ObjectModelEditsAreOneUndoStep) {
  shipped_assets();
  Drawing d;
  std::string before = d.bytes();
  // The first line is a host directive and not JavaScript, so the run has to cope with it for the
  // rest to parse. rectangle() takes top, left, width, height, hence x="20" y="10" in the result.
  JsxResult r = run(d.scene,
                    "#target illustrator\n"
                    "var doc = app.activeDocument;\n"
                    "var r = doc.pathItems.rectangle(10, 20, 30, 40);\n"
                    "var c = new RGBColor(); c.red = 0; c.green = 128; c.blue = 255; r.fillColor = c;\n"
                    "var t = doc.textFrames.pointText([5, 50]); t.contents = 'Hi & bye';\n"
                    "$.writeln('layers', doc.layers.length, doc.layers[0].name);\n"
                    "doc.pathItems.length");
  EXPECT_TRUE(r.ok) << r.error;
  // writeln joins its arguments with spaces and ends the line.
  EXPECT_EQ(r.output, "layers 1 Layer 1\n");
  // The script's value is its last expression: the drawing's own rectangle plus the new one. The
  // text frame is not counted among the path items.
  EXPECT_EQ(r.value, "2");
  EXPECT_TRUE(r.committed);
  std::string after = d.bytes();
  EXPECT_NE(after.find(R"(x="20" y="10" width="30" height="40")"), std::string::npos) << after;
  // The colour components 0, 128 and 255 are 00, 80 and ff in hexadecimal.
  EXPECT_NE(after.find("#0080ff"), std::string::npos);
  EXPECT_NE(after.find("Hi &amp; bye</text>"), std::string::npos);
  EXPECT_EQ(d.scene.undo_label(), "Run script");
  // A single undo must bring back every byte and leave nothing more to undo; that is what makes
  // the rectangle, its colour and the text one step.
  d.scene.undo();
  EXPECT_EQ(d.bytes(), before);
  EXPECT_FALSE(d.scene.can_undo());
  d.scene.redo();
  EXPECT_EQ(d.bytes(), after);
}

// The shim's element maker sets every attribute in one call: an id is made
// only when none (or an empty one) is given, the element lands in the parent
// when there is one, and the native entry point is not left to scripts.
TEST(JsxRunner, ShimMakerAttributesIdsAndParent) {
  shipped_assets();
  Drawing d;
  // Element `a` brings its own id, `b` an empty one and `c` none; `c` also gets 0 as its parent,
  // meaning no parent. The last two values show that neither __VXM_make nor __scene.make can be
  // reached by a script.
  JsxResult r = run(d.scene,
                    "var L = __scene.getElementById('L1');\n"
                    "var a = VXMDom.make('circle', L, { cx: 3, cy: '4', r: 2.5, id: 'given' });\n"
                    "var b = VXMDom.make('rect', L, { id: '', width: 1 });\n"
                    "var c = VXMDom.make('g', 0, {});\n"
                    "[__scene.getAttr(a, 'cx'), __scene.getAttr(a, 'r'), __scene.getAttr(a, 'id'),\n"
                    " __scene.getAttr(b, 'id') !== '' && __scene.getAttr(b, 'id') !== null, __scene.getAttr(b, 'width'),\n"
                    " __scene.parent(a) === L, __scene.parent(b) === L, __scene.parent(c) === 0,\n"
                    " __scene.getAttr(c, 'id') !== null, typeof __VXM_make, __scene.make === undefined].join('|')");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "3|2.5|given|true|1|true|true|true|true|undefined|true");
  const std::string after = d.bytes();
  // The attributes stand in the order the script listed them, and the made id takes the place of
  // the empty one. Both elements directly before </g> shows that they were appended to the layer,
  // and that `c` was not.
  EXPECT_NE(after.find(R"(<circle cx="3" cy="4" r="2.5" id="given"></circle><rect id="svg_1" width="1"></rect></g>)"), std::string::npos) << after;
  // Made ids differ from each other and from the drawing's own.
  r = run(d.scene, "var L = __scene.getElementById('L1'), p = activeDocument.pathItems;\n"
                   "var x = p.rectangle(0, 0, 1, 1).name, y = p.ellipse(0, 0, 2, 2).name;\n"
                   "[x !== y, x !== 'r' && x !== 'given', y !== 'r' && y !== 'given', x.length > 0].join('|')");
  ASSERT_TRUE(r.ok) << r.error;
  // This second run on the same scene must not hand out ids the first one used. The names compared
  // are ids: elsewhere in these tests, setting a text's name to 'p' writes id="p".
  EXPECT_EQ(r.value, "true|true|true|true");
}

// Boxes (in the element's own units) and world matrices reach scripts as
// fresh arrays of numbers: a transformed element, an unknown handle, and the
// object model's bounds built on them.
TEST(JsxRunner, BoxesAndMatricesAsArrays) {
  shipped_assets();
  svgscene::Scene scene{svgscene::parse_svg(
      R"X(<svg xmlns="http://www.w3.org/2000/svg"><g id="L1"><title>L</title>)X"
      R"X(<rect id="t" x="1" y="2" width="10" height="4" transform="translate(5 7) scale(2)"/></g></svg>)X")};
  JsxResult r = run(scene,
                    "var h = __scene.getElementById('t'), a = __scene.bbox(h), b = __scene.bbox(h);\n"
                    "a[0] = 99;\n"  // each call gives its own array
                    "[b.join(','), __scene.matrix(h).join(','), __scene.bbox(123456).join(','),\n"
                    " __scene.matrix(123456).join(','), Array.isArray(b),\n"
                    " activeDocument.pathItems.getByName('t').geometricBounds.join(','),\n"
                    // No handle, or one that is no number: the empty box, no throw.
                    " __scene.bbox().join(','), __scene.bbox('t', 1).join(','), __scene.bbox({}).join(',')].join('|')");
  ASSERT_TRUE(r.ok) << r.error;
  // Overwriting a[0] leaves `b` at 1,2,10,4. translate(5 7) scale(2) gives the matrix 2,0,0,2,5,7,
  // while the box ignores the transform. An unknown handle yields an empty box and the identity
  // matrix. The bounds are left, top, right, bottom: 1, 2, 1+10, 2+4.
  EXPECT_EQ(r.value, "1,2,10,4|2,0,0,2,5,7|0,0,0,0|1,0,0,1,0,0|true|1,2,11,6|0,0,0,0|0,0,0,0|0,0,0,0");
  // Reading boxes, matrices and bounds must not count as a change.
  EXPECT_FALSE(scene.can_undo());
}

// The document's name reaches scripts ("Untitled" when the caller knows
// none), and the coordinates follow AIConfig: the drawing's own (y down) by
// default, Illustrator's (y up from the page's top edge) with "bottomup", in
// which a rectangle whose top is -150 stands 150 below the top, positions and
// bounds read back in the same terms, translate moves up and rotate turns
// counter-clockwise.
TEST(JsxRunner, TheDocumentsNameAndIllustratorsCoordinates) {
  shipped_assets();
  // The first block calls run_jsx directly and not through run(), so the application has to exist
  // before it.
  qt_app();
  {
    Drawing d;
    EXPECT_EQ(svgscene::run_jsx("app.activeDocument.name", d.scene, {}, {}, "", {}, {"poster.svg", {}}).value,
              "poster.svg");
    EXPECT_EQ(run(d.scene, "activeDocument.name").value, "Untitled");
  }
  struct Case {
    const char* config;
    const char* rect;  // what the drawing holds after the script
    const char* value;
  };
  // Both cases run the same script. With y down, top -150 is stored as y="-150" and the bottom is
  // -150+40 = -110. With y up it is stored as y="150" and the bottom is -150-40 = -190. Top and
  // position read back as they were given in both.
  const Case cases[] = {
      {"", R"(x="50" y="-150" width="100" height="40")", "-150|50,-150,150,-110|50,-150"},
      {"AIConfig.coordinateSystem = 'bottomup';", R"(x="50" y="150" width="100" height="40")",
       "-150|50,-150,150,-190|50,-150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Drawing d;
    // The values are collected in `v` before the move and the turn. Those two go into the
    // transform attribute, so x and y in the drawing still show where the rectangle was created.
    const JsxResult r = run(d.scene, std::string(c.config) +
                                         "var r = activeDocument.pathItems.rectangle(-150, 50, 100, 40); r.name = 'b';\n"
                                         "var v = [r.top, r.geometricBounds.join(','), r.position.join(',')].join('|');\n"
                                         "var t = activeDocument.textFrames.pointText([5, -20]); t.name = 'p';\n"
                                         "r.translate(0, 10); r.rotate(90); v");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, c.value);
    const std::string after = d.bytes();
    EXPECT_NE(after.find(c.rect), std::string::npos) << after;
    const bool up = std::string(c.config).find("bottomup") != std::string::npos;
    // The turn's centre is the middle of the rectangle's own box: 50+100/2 = 100, and 150+40/2 =
    // 170 or -150+40/2 = -130. SVG's y axis points down, so with y up both the move by 10 and the
    // turn by 90 change sign.
    EXPECT_NE(after.find(up ? R"X(transform="rotate(-90 100 170) translate(0 -10)")X"
                            : R"X(transform="rotate(90 100 -130) translate(0 10)")X"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find(up ? R"(x="5" y="20" id="p")" : R"(x="5" y="-20" id="p")"), std::string::npos) << after;
  }
}

TEST(JsxRunner, CommitRules) {
  shipped_assets();
  {
    Drawing d;
    // A script that just reads succeeds without a commit, so it leaves no empty step in the undo
    // history.
    JsxResult r = run(d.scene, "var x = activeDocument.pathItems.length; x");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, "1");
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(r.changes, 0);
    EXPECT_FALSE(d.scene.can_undo());
  }
  {
    // Two attributes, then a throw: committed, two changes, one undo reverts both.
    Drawing d;
    std::string before = d.bytes();
    JsxResult r = run(d.scene,
                      "var h = __scene.getElementById('r'); __scene.setAttr(h, 'x', '9');"
                      "__scene.setAttr(h, 'y', '9'); throw new Error('boom');");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("boom"), std::string::npos);
    // An exception thrown by the script keeps the edits made before it, and they can be undone. A
    // run stopped by a limit is different: its edits are discarded.
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.changes, 2);
    d.scene.undo();
    EXPECT_EQ(d.bytes(), before);
  }
}

TEST(JsxRunner, ParametersAndDialogsWithoutHandler) {
  shipped_assets();
  Drawing d;
  // The trailing comment line carries the parameters as JSON and reaches the script as VXM_PARAMS,
  // so count 21 gives 42.
  JsxResult r = run(d.scene,
                    "$.writeln(typeof __VXM_host, typeof VXM_PARAMS, confirm('x'), String(prompt('y')));\n"
                    "VXM_PARAMS.count * 2\n//__VXM_JSX_ARGS__:{\"count\":21}\n");
  EXPECT_TRUE(r.ok) << r.error;
  // __VXM_host is hidden from scripts while VXM_PARAMS is an object. With no handler set, confirm
  // answers false and prompt null, as if the user had cancelled.
  EXPECT_EQ(r.output, "undefined object false null\n");
  EXPECT_EQ(r.value, "42");
}

TEST(JsxRunner, DialogsReachTheHandler) {
  shipped_assets();
  std::vector<svgscene::DialogRequest> seen;
  svgscene::set_dialog_handler([&](const svgscene::DialogRequest& q) {
    seen.push_back(q);
    svgscene::DialogResponse resp;
    // Kinds are 0 for alert, 1 for confirm and 2 for prompt; a confirm therefore gets "no" here
    // and the others get "yes".
    resp.ok = q.kind != 1;
    if (q.kind == 2) {
      // Without text the prompt returns null, even though `ok` is true and `text` is filled.
      resp.hasText = q.defaultText != "cancel";
      resp.text = "answer";
    }
    return resp;
  });
  Drawing d;
  JsxResult r = run(d.scene, "alert('a'); [confirm('b'), prompt('c', 'd'), prompt('e', 'cancel')].join('/')");
  // Cleared before any check, because the handler refers to the local `seen` and the ASSERT below
  // can leave the test early.
  svgscene::set_dialog_handler({});
  // join() writes null as nothing, so the cancelled prompt leaves an empty last part.
  EXPECT_EQ(r.value, "false/answer/");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, 0);
  EXPECT_EQ(seen[2].message, "c");
  EXPECT_EQ(seen[2].defaultText, "d");
}

TEST(JsxRunner, RunnerScriptContract) {
  Drawing d;
  // The runner must define AI_runJsx, which receives the source and returns an object with `ok`,
  // `value` and `output`. An exception while loading or calling it becomes the error text,
  // followed by " | " and the stack when there is one. Hooks that throw are ignored. A result that
  // is no object fails with an empty error.
  struct Case {
    const char* name;
    std::string runner, hooks;
    bool with_runner;
    std::string want_prefix;  // error text starts with this
    bool ok;
  } cases[] = {
      {"plain", "function AI_runJsx(s){ return {ok:true, value:s, output:null}; }", "", true, "", true},
      {"hooks throw", "function AI_runJsx(s){ return {ok:true}; }", "throw new Error('hook');", true, "", true},
      {"first exception with stack", "function AI_runJsx(s){ throw new Error('first'); }", "", true,
       "Error: first | ", false},
      {"no stack", "function AI_runJsx(s){ throw 'plain'; }", "", true, "plain", false},
      {"not an object", "function AI_runJsx(s){ return 5; }", "", true, "", false},
      {"missing runner", "", "", false, "cannot read ", false},
      {"load throws", "throw new TypeError('bad load');", "", true, "TypeError: bad load", false},
      {"no entry", "var x = 1;", "", true, "ReferenceError", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop, so its folder is removed before the next case makes its own
    // under the same name.
    Assets a(c.runner, c.hooks, c.with_runner);
    JsxResult r = run(d.scene, "src");
    EXPECT_EQ(r.ok, c.ok);
    // substr clips at the end, so an error shorter than the prefix fails the comparison without
    // throwing.
    EXPECT_EQ(r.error.substr(0, c.want_prefix.size()), c.want_prefix) << r.error;
    if (c.want_prefix.empty()) {
      EXPECT_EQ(r.error, "");
    }
    if (std::string(c.name) == "plain") {
      // The runner returns its argument, which shows that the source text reaches it unaltered.
      EXPECT_EQ(r.value, "src");
    }
    if (std::string(c.name) == "missing runner") {
      EXPECT_EQ(r.error, "cannot read " + (a.dir / "ai-runner.js").string());
    }
  }
  // One drawing serves all the cases, so this check covers every one of them.
  EXPECT_FALSE(d.scene.can_undo());
}

TEST(JsxRunner, RunawayScriptsStopAndChangeNothing) {
  shipped_assets();
  struct Case {
    const char* name;
    std::string src;
    // Seconds first, then bytes. The memory case allows 60 seconds and 64 MiB (64 shifted left by
    // 20 bits), so that memory runs out first.
    svgscene::JsxLimits limits;
    std::string error;
  } cases[] = {
      {"timeout", "__scene.setAttr(__scene.getElementById('r'), 'x', '7'); while (true) {}", {0.3, 0},
       "script timed out after 0.3s."},
      {"caught timeout", "for (;;) { try { while (true) {} } catch (e) {} }", {0.3, 0}, "script timed out after 0.3s."},
      {"memory", "__scene.setAttr(__scene.getElementById('r'), 'x', '7'); var a = [];"
                 "while (true) a.push(new Array(100000).join('x') + a.length);",
       {60, 64u << 20}, std::string(svgscene::kJsxMemoryStop)},
  };
  // The "timeout" and "memory" cases set x before they loop, so unchanged bytes prove that the
  // edit was rolled back. "caught timeout" wraps its endless loop in try and catch, which must not
  // let a script swallow the stop and carry on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    std::string before = d.bytes();
    auto t0 = std::chrono::steady_clock::now();
    JsxResult r = run(d.scene, c.src, c.limits);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(d.bytes(), before);
    EXPECT_FALSE(d.scene.can_undo());
    // Just the runs with a 0.3 second limit are timed, with half a second of slack for starting
    // the engine and for the stop to take effect. How long the memory case takes depends on the
    // machine.
    if (c.limits.seconds < 1) {
      EXPECT_LT(took, c.limits.seconds + 0.5);
    }
  }
}

TEST(JsxRunner, NoRoadToFilesOrNetwork) {
  shipped_assets();
  fs::path secret = fs::temp_directory_path() / ("vxm_jsx_mod_" + std::to_string(::getpid()) + ".mjs");
  // The unnamed stream closes at the end of the statement, so the module is complete on disk
  // before the script names it.
  std::ofstream(secret) << "globalThis.LEAKED = 1; export var x = 1;";
  Drawing d;
  JsxResult r = run(d.scene, "[typeof XMLHttpRequest, typeof Qt, typeof require, typeof console].join(',')");
  EXPECT_EQ(r.value, "undefined,undefined,undefined,undefined");
  // A module import does not reach the file: the script fails before the
  // module's code could run.
  r = run(d.scene, "var p = import('file://" + secret.string() + "'); typeof LEAKED");
  // Removed before the checks, so a failing one does not leave the file behind.
  fs::remove(secret);
  EXPECT_FALSE(r.ok);
  // The error is one of parsing, so no statement of the script ran, not even `typeof LEAKED`, and
  // the value stays empty.
  EXPECT_NE(r.error.find("SyntaxError"), std::string::npos) << r.error;
  EXPECT_EQ(r.value, "");

  // An image naming a readable picture on disk reads nothing; the same
  // picture carried in the drawing is sampled.
  const std::string png64 =
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP4z8DwHwyBdAOQYAAAPVcFfLGro8IAAAAASUVORK5CYII=";
  const fs::path pic = fs::temp_directory_path() / ("vxm_jsx_pic_" + std::to_string(::getpid()) + ".png");
  std::ofstream(pic, std::ios::binary) << QByteArray::fromBase64(QByteArray::fromStdString(png64)).toStdString();
  // Put in front of the script below: it makes a 2 by 2 image element, sets its href, appends it
  // to the current layer and returns the size of its pixels as JSON, or null when there are none.
  const std::string sample =
      "function size(href) { var i = __scene.create('image'); __scene.setAttr(i, 'width', '2');"
      " __scene.setAttr(i, 'height', '2'); __scene.setAttr(i, 'href', href);"
      " __scene.append(__scene.currentLayer(), i); return JSON.stringify(__scene.rasterSize(i)); }";
  r = run(d.scene, sample + "[size('" + pic.string() + "'), size('file://" + pic.string() + "'),"
                   " size('data:image/png;base64," + png64 + "')].join(' ')");
  fs::remove(pic);
  // The plain path and the file URL both give null although the picture exists at that moment; the
  // data URI gives its size. The same bytes are used for all three, so the difference lies in the
  // way they are named.
  EXPECT_EQ(r.value, "null null [2,2]") << r.error;
}

TEST(JsxRunner, FontsAsScriptsListThem) {
  shipped_assets();
  Drawing d;
  // Installed fonts differ between machines, so the test checks the shape of the entries and that
  // there is at least one, not their names.
  JsxResult r = run(d.scene,
                    "var l = __scene.fontList(), ok = l.length > 0;"
                    " for (var i = 0; i < l.length; ++i) ok = ok && typeof l[i].name === 'string'"
                    " && l[i].family.length > 0 && l[i].style.length > 0;"
                    " [ok, __scene.fontAxes('').length, JSON.stringify(__scene.fontAxes())].join(' ')");
  EXPECT_EQ(r.value, "true 0 []") << r.error;
}

TEST(JsxRunner, DeepRecursionIsARangeError) {
  shipped_assets();
  Drawing d;
  // The "+ 1" after the call keeps every frame alive, so the stack must run out. It has to surface
  // as an ordinary script error and not bring down the process.
  JsxResult r = run(d.scene, "function f(n) { return f(n + 1) + 1; } f(0)");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("RangeError"), std::string::npos) << r.error;
}

TEST(JsxRunner, SecondRunDuringADialogIsRefused) {
  shipped_assets();
  Drawing d;
  JsxResult inner;
  // Called while the outer script waits in prompt(), so the inner run starts with the first one
  // still in progress on the same scene.
  svgscene::set_dialog_handler([&](const svgscene::DialogRequest&) {
    inner = run(d.scene, "__scene.setAttr(__scene.getElementById('r'), 'x', '3')");
    return svgscene::DialogResponse{true, true, "x"};
  });
  JsxResult outer = run(d.scene, "prompt('?'); __scene.setAttr(__scene.getElementById('r'), 'y', '4');");
  svgscene::set_dialog_handler({});
  EXPECT_EQ(inner.error, svgscene::kJsxAlreadyRunning);
  EXPECT_TRUE(outer.ok) << outer.error;
  // Counts the outer script's own edit to y. The refused run neither added to it nor ended the
  // outer run's transaction.
  EXPECT_EQ(outer.changes, 1);
  // The inner script would have set x to 3.
  EXPECT_NE(d.bytes().find(R"(x="1")"), std::string::npos);
}

TEST(JsxRunner, TimeInDialogsDoesNotCount) {
  shipped_assets();
  svgscene::set_dialog_handler([&](const svgscene::DialogRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return svgscene::DialogResponse{true, false, ""};
  });
  Drawing d;
  // Two alerts of 400 ms come to 0.8 seconds, well over the limit of 0.3, so the run passes only
  // if the clock stands still while a dialog is open.
  JsxResult r = run(d.scene, "alert(1); alert(2); 'done'", {0.3, 0});
  svgscene::set_dialog_handler({});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "done");
}

}  // namespace


namespace {

TEST(JsxRunner, GradientDefinitions) {
  shipped_assets();
  Drawing d;
  // A gradient needs at least two usable stops, so a single one gives null, as does text that is
  // not JSON. In `two` the entry 5 is skipped and two stops remain, the last one without a colour.
  JsxResult r = run(d.scene,
                    "var one = __scene.gradientDef(JSON.stringify({stops: [{offset: 0, color: '#fff'}]}));"
                    "var bad = __scene.gradientDef('not json');"
                    "var two = {stops: [{offset: 0, color: '#ffffff'}, 5, {offset: 1}]};"
                    "var a = __scene.gradientDef(JSON.stringify(two));"
                    "var b = __scene.gradientDef(JSON.stringify(two));"  // an equal one is reused
                    "[String(one), String(bad), a === b, typeof a].join('|')");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "null|null|true|string");
  std::string text = d.bytes();
  EXPECT_NE(text.find("<linearGradient"), std::string::npos) << text;
  // The first and the last occurrence coincide, so the document holds one gradient although it was
  // asked for twice.
  EXPECT_EQ(text.find("<linearGradient"), text.rfind("<linearGradient"));
  EXPECT_NE(text.find(R"(stop-color="#000000")"), std::string::npos);  // a stop's colour defaults to black
}

}  // namespace
