// The script library on a private demo folder and a private user folder.
#include "services/scripting/script_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "platform/platform_test_util.h"

namespace fs = std::filesystem;

namespace {

// Each test gets an empty tree under the temp folder, named after the process id so that test
// processes running side by side don't touch each other's files. Tests in one process share that
// path, hence the wipe before use as well as after. The root member has to stay declared first,
// since the other paths are built from it.
struct Folders {
  fs::path root = fs::temp_directory_path() / ("vxm_lib_" + std::to_string(::getpid()));
  fs::path demo = root / "demo", user = root / "user" / "Scripts";
  Folders() {
    fs::remove_all(root);
    // Only the demo folder is made here. The user folder is left out so that a test can see the
    // library create it.
    fs::create_directories(demo);
  }
  ~Folders() { fs::remove_all(root); }
  VXMScriptLibrary lib() { return VXMScriptLibrary(demo, user); }
  // The stream is a temporary, so the file is flushed and closed by the end of the statement and
  // the library can read it at once. Missing parent folders are not created: a test calls
  // userScriptsFolder() before it writes into the user folder.
  static void write(const fs::path& p, const std::string& text = "// x\n") { std::ofstream(p) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// An empty result means that nothing was thrown, so comparing with "" asserts success. Exceptions
// of other types pass through and fail the test.
std::string message(const std::function<void()>& f) {
  try {
    f();
  } catch (const VXMScriptLibraryError& e) {
    return e.what();
  }
  return "";
}

const std::string kBadName =
    "Invalid script name: use letters, digits, spaces, '-' or '_' only (max 64 chars), e.g. 'Duplicate Selection'.";

TEST(ScriptLibrary, TitlesAndNames) {
  // A leading "01_" is dropped, but a name of digits alone stays. A run of separators becomes one
  // space, and capitals already there are kept.
  struct {
    const char* file;
    const char* title;
  } titles[] = {{"01_make-grid.jsx", "Make Grid"}, {"duplicate_selection.jsx", "Duplicate Selection"},
                {"123.jsx", "123"}, {"ALL_CAPS.js", "ALL CAPS"}, {"a--b.jsx", "A B"}};
  for (auto t : titles) EXPECT_EQ((VXMScript{t.file, false}.displayName()), t.title) << t.file;
  // The result is the bare name: outer spaces and a .js or .jsx ending in either case are removed
  // first, so the dot in "a.b" is still there to be refused. Length is accepted up to and
  // including 64.
  struct {
    std::string in;
    std::optional<std::string> out;
  } names[] = {{"  Grid.JSX ", "Grid"}, {"Grid.js", "Grid"}, {"", std::nullopt}, {"a/b", std::nullopt},
               {"a.b", std::nullopt}, {"Café", std::nullopt}, {"ok name_1-2", "ok name_1-2"},
               {std::string(64, 'a'), std::string(64, 'a')}, {std::string(65, 'a'), std::nullopt}};
  for (const auto& n : names) EXPECT_EQ(validatedScriptName(n.in), n.out) << n.in;
}

TEST(ScriptLibrary, ListOrderAndSelection) {
  Folders f;
  Folders::write(f.demo / "10 b.jsx");
  Folders::write(f.demo / "2 a.jsx");
  Folders::write(f.demo / "notes.txt");
  VXMScriptLibrary lib = f.lib();
  EXPECT_TRUE(fs::is_directory(*lib.userScriptsFolder()));  // created on first use
  Folders::write(f.user / "A.js");
  // A.js was written after the library was built, so the list has to be read again.
  lib.reload();
  std::vector<std::string> names;
  for (const VXMScript& s : lib.scripts) names.push_back(s.url.filename().string());
  // Demo scripts come before user scripts, and numbers compare by value: plain text order would
  // put "10 b" before "2 a". The .txt file is not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"2 a.jsx", "10 b.jsx", "A.js"}));
  EXPECT_TRUE(lib.scripts[0].builtin);
  EXPECT_FALSE(lib.scripts[2].builtin);
  EXPECT_EQ(lib.selection, lib.scripts[0].url);
  auto info = lib.scriptListInfo();
  EXPECT_EQ(info[2].kind, "imported");
  EXPECT_EQ(info[0].display_name, "2 A");

  // Delete: demo scripts are skipped; a user script goes and the first is selected.
  lib.deleteSelected();
  EXPECT_TRUE(fs::exists(f.demo / "2 a.jsx"));
  lib.selection = f.user / "A.js";
  lib.deleteSelected();
  EXPECT_FALSE(fs::exists(f.user / "A.js"));
  EXPECT_EQ(lib.selection, f.demo / "2 a.jsx");
}

TEST(ScriptLibrary, SaveRules) {
  Folders f;
  VXMScriptLibrary lib = f.lib();
  // The typed ending is dropped and .jsx is put on, which is why "Grid.js" below collides with the
  // same file.
  EXPECT_EQ(lib.saveScript(" Grid.JSX ", "var a;", false), f.user / "Grid.jsx");
  EXPECT_EQ(lib.selection, f.user / "Grid.jsx");
  EXPECT_EQ(message([&] { lib.saveScript("Grid.js", "var b;", false); }),
            "A script named 'Grid.jsx' already exists — pass overwrite:true to replace it.");
  lib.saveScript("Grid", "var b;", true);
  EXPECT_EQ(Folders::read(f.user / "Grid.jsx"), "var b;");
  EXPECT_EQ(message([&] { lib.saveScript("a/b", "x", false); }), kBadName);
  // A source of nothing but white space counts as empty.
  EXPECT_EQ(message([&] { lib.saveScript("E", " \n\t", false); }), "The script source is empty.");
  EXPECT_EQ(message([&] { lib.saveScript("Big", std::string(200000, 'x'), false); }), "");
  EXPECT_EQ(message([&] { lib.saveScript("Big2", std::string(200001, 'x'), false); }),
            "The script source is too large (max 200000 characters).");
  // Characters are user-perceived: 200000 two-byte letters still fit.
  std::string wide;
  // This makes 400000 bytes of UTF-8, twice the limit if bytes were counted.
  for (int i = 0; i < 200000; ++i) wide += "é";
  EXPECT_EQ(message([&] { lib.saveScript("Wide", wide, false); }), "");
  // A refused save must leave no file behind.
  EXPECT_FALSE(fs::exists(f.user / "Big2.jsx"));
  // Without a user folder the two calls fail in different ways: saveScript throws, while newScript
  // returns nothing and puts the same text in output.
  VXMScriptLibrary none(f.demo, std::nullopt);
  EXPECT_EQ(message([&] { none.saveScript("X", "x", false); }), "The user Scripts folder is not available.");
  EXPECT_EQ(none.newScript(), std::nullopt);
  EXPECT_EQ(none.output, "The user Scripts folder is not available.");
}

TEST(ScriptLibrary, NewScriptsAndFind) {
  Folders f;
  VXMScriptLibrary lib = f.lib();
  lib.userScriptsFolder();
  Folders::write(f.user / "New Script.jsx");
  Folders::write(f.user / "New Script 2.jsx");
  Folders::write(f.demo / "duplicate_selection.jsx");
  std::optional<VXMScript> s = lib.newScript();
  ASSERT_TRUE(s);
  // The plain name and number 2 are taken, so the first free number is 3.
  EXPECT_EQ(s->url, f.user / "New Script 3.jsx");
  EXPECT_EQ(lib.selection, s->url);
  std::string text = Folders::read(s->url);
  EXPECT_EQ(text.substr(0, text.find('\n')), "// New Script 3");
  // A script is found by its title, its bare name or its full file name, ignoring case and outer
  // spaces.
  for (const char* q : {"Duplicate Selection", "duplicate_selection", " DUPLICATE_SELECTION.JSX "})
    EXPECT_EQ(lib.findScript(q)->url, f.demo / "duplicate_selection.jsx") << q;
  EXPECT_EQ(lib.findScript("  "), std::nullopt);
  EXPECT_EQ(lib.findScript("missing"), std::nullopt);
}

// The texts a user meets in scripts (the New Script template, the demo
// scripts, the runner scripts shipped beside them) name no other vendor's program.
TEST(ScriptLibrary, ShippedScriptTextsNameNoOtherProduct) {
  // The cast matters: std::tolower is undefined for negative values, which the bytes of non-ASCII
  // text become where char is signed.
  const auto lower = [](std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const char* const products[] = {"illustrator", "adobe", "extendscript", "photoshop", "indesign", "inkscape",
                                  "coreldraw", "acrobat", "affinity"};
  std::vector<std::pair<std::string, std::string>> texts;
  Folders f;
  VXMScriptLibrary lib = f.lib();
  lib.userScriptsFolder();
  std::optional<VXMScript> made = lib.newScript();
  ASSERT_TRUE(made);
  texts.emplace_back("the New Script template", Folders::read(made->url));
  const fs::path resources = fs::path(VXM_FIXTURES_DIR) / "../../resources";
  // The folder's own name holds one of the words, which does no harm: only file contents are
  // searched, and file names serve just to label a failure.
  const fs::path runner = resources / "plimbard" / "jsadd" / "illustrator";
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(runner))
    if (e.is_regular_file()) texts.emplace_back(e.path().filename().string(), Folders::read(e.path()));
  texts.emplace_back("scripting_dom.js", Folders::read(resources / "scripting_dom.js"));
  // Guards against passing because too little was searched. The template and scripting_dom.js make
  // two texts, so at least three must come from the runner folder.
  ASSERT_GT(texts.size(), 4u);
  for (const auto& [name, text] : texts) {
    const std::string low = lower(text);
    for (const char* product : products)
      EXPECT_EQ(low.find(product), std::string::npos) << name << " names " << product;
  }
}

TEST(ScriptLibrary, Renames) {
  Folders f;
  VXMScriptLibrary lib = f.lib();
  lib.userScriptsFolder();
  Folders::write(f.user / "grid.jsx", "grid");
  Folders::write(f.user / "a.js", "a");
  Folders::write(f.user / "other.jsx");
  Folders::write(f.demo / "demo.jsx");
  lib.reload();
  // Where the file system ignores case, the target "Grid.jsx" already exists as the source itself,
  // and that must not count as a name clash.
  EXPECT_EQ(lib.rename({f.user / "grid.jsx", false}, "Grid"), f.user / "Grid.jsx");  // case only
  EXPECT_EQ(Folders::read(f.user / "Grid.jsx"), "grid");
  EXPECT_EQ(lib.rename({f.user / "Grid.jsx", false}, "Grid.jsx"), f.user / "Grid.jsx");  // unchanged
  EXPECT_EQ(lib.rename({f.user / "a.js", false}, "b"), f.user / "b.js");  // keeps .js
  EXPECT_EQ(lib.selection, f.user / "b.js");
  // The typed ending is ignored and the file keeps its own, so b.js becomes other.js and does not
  // meet other.jsx. Grid.jsx renamed to "other" does meet it.
  EXPECT_EQ(message([&] { lib.rename({f.user / "b.js", false}, "other.js"); }), "");  // other.js is free
  EXPECT_EQ(message([&] { lib.rename({f.user / "Grid.jsx", false}, "other"); }),
            "A script named “other.jsx” already exists in your Scripts folder. Choose a different name.");
  EXPECT_EQ(message([&] { lib.rename({f.demo / "demo.jsx", true}, "x"); }),
            "Demo scripts are built into the app and cannot be renamed. Only imported scripts can.");
  // The flag says this is a user script, yet the rename is still refused because the file lies in
  // the demo folder.
  EXPECT_EQ(message([&] { lib.rename({f.demo / "demo.jsx", false}, "x"); }),
            "Demo scripts are built into the app and cannot be renamed. Only imported scripts can.");
  EXPECT_EQ(message([&] { lib.rename({f.user / "Grid.jsx", false}, "a.b"); }), kBadName);
  EXPECT_TRUE(fs::exists(f.demo / "demo.jsx"));
  // A name that differs only in case names another file here: never replaced.
  Folders::write(f.user / "grid.jsx", "another grid");
  EXPECT_EQ(message([&] { lib.rename({f.user / "Grid.jsx", false}, "grid"); }),
            "A script named “grid.jsx” already exists in your Scripts folder. Choose a different name.");
  // Both contents are checked, since a rename that replaced its target would lose one of them.
  // Having the two files side by side needs a file system that tells case apart.
  EXPECT_EQ(Folders::read(f.user / "grid.jsx"), "another grid");
  EXPECT_EQ(Folders::read(f.user / "Grid.jsx"), "grid");
}

TEST(ScriptLibrary, ImportNeverDestroysItsSource) {
  Folders f;
  VXMScriptLibrary lib = f.lib();
  lib.userScriptsFolder();
  Folders::write(f.user / "mine.jsx", "mine");
  Folders::write(f.user / "same.jsx", "old");
  Folders::write(f.root / "same.jsx", "new");
  // Three cases in one call: a file that is already its own destination and must not be emptied,
  // one that replaces a user script of the same name, and one that doesn't exist and must not stop
  // the others or be listed.
  lib.importFiles({f.user / "mine.jsx", f.root / "same.jsx", f.root / "missing.jsx"});
  EXPECT_EQ(Folders::read(f.user / "mine.jsx"), "mine");
  EXPECT_EQ(Folders::read(f.user / "same.jsx"), "new");
  EXPECT_EQ(lib.scripts.size(), 2u);
}

// Saving and importing onto a full disk, and a save killed at any byte:
// the earlier script stays whole, the failure is said, and what a killed
// save left goes at the next save.
TEST(ScriptLibrary, AFailedOrKilledWriteKeepsTheEarlierScript) {
  Folders f;
  VXMScriptLibrary lib = f.lib();
  lib.userScriptsFolder();
  const std::string earlier = "// the earlier grid\n", longer = "// grid\n" + std::string(64 * 1024, 'x') + "\n";
  Folders::write(f.user / "Grid.jsx", earlier);
  Folders::write(f.root / "Grid.jsx", longer);
  {
    // The limit lies between the sizes of the two texts: the earlier one has 20 bytes, the longer
    // one 65545, so writing the longer one breaks off partway. The block ends the limit before the
    // checks and later saves.
    test::FileSizeLimit full(1024);
    EXPECT_NE(message([&] { lib.saveScript("Grid", longer, true); }).find("File too large"), std::string::npos);
    lib.importFiles({f.root / "Grid.jsx"});
  }
  EXPECT_NE(lib.output.find("Could not import Grid.jsx"), std::string::npos) << lib.output;
  EXPECT_EQ(Folders::read(f.user / "Grid.jsx"), earlier);
  // One entry means that the failed writes left no partial file beside Grid.jsx.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.user), fs::directory_iterator()), 1);

  // The marks cover a kill before the first byte, two in the middle and one a single byte before
  // the end, when the new text is almost complete.
  for (const rlim_t mark : {rlim_t(0), rlim_t(4000), rlim_t(40000), rlim_t(longer.size() - 1)}) {
    SCOPED_TRACE("killed at byte " + std::to_string(mark));
    const int status = test::killed_writing_at(mark, [&] { lib.saveScript("Grid", longer, true); });
    ASSERT_TRUE(test::killed_by_size_limit(status)) << status;
    EXPECT_EQ(Folders::read(f.user / "Grid.jsx"), earlier);
    // Every entry is aged because the test doesn't know what a leftover is called. Grid.jsx is
    // aged along with it.
    for (const auto& e : fs::directory_iterator(f.user)) test::age(e.path(), 600);
    // Overwriting is allowed because Other.jsx is already there from the second round on.
    lib.saveScript("Other", "// other\n", true);
    // Puts Grid.jsx back to the earlier text, so each round starts from the same content.
    lib.saveScript("Grid", earlier, true);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.user)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Grid.jsx", "Other.jsx"})) << "nothing of the killed save is left";
  }
}

}  // namespace
