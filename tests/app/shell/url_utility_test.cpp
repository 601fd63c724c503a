// Application folders, the sample copy, the resource working copy and free names.
#include "app/shell/url_utility.h"

#include <gtest/gtest.h>

#include "models/vector/skia_model.h"
#include "platform/platform_test_util.h"

namespace {

namespace fs = std::filesystem;

// A resource folder with a sample folder and a "plimbard" folder.
struct Resources {
  test::TempFolder dir;
  // Member initialisers run before the constructor's body, so this holds the folder that was set
  // before the body replaces it. The destructor puts it back while the temporary folder still
  // exists.
  std::string saved = vxm_resource_folder();
  Resources() {
    fs::create_directories(dir.path() / "resourcex/sample");
    test::spit(dir.path() / "resourcex/sample/sample.svg", "<svg/>");
    fs::create_directories(dir.path() / "plimbard/images");
    test::spit(dir.path() / "plimbard/images/a.png", "png");
    vxm_set_resource_folder(dir.path().string());
  }
  ~Resources() { vxm_set_resource_folder(saved); }
};

TEST(URLUtility, FoldersFollowTheXdgRules) {
  test::TempHome home;
  // Paths remembered from an earlier test would point into that test's home, so they are dropped
  // first.
  VXMURLUtility::forget();
  EXPECT_EQ(VXMURLUtility::documentsURL(), home.path() / "Documents");
  EXPECT_EQ(VXMURLUtility::downloadsURL(), home.path() / "Downloads");
  // "VXMData" is mapped to the folder "vxm"; other names are used as they are, as the next line
  // shows.
  EXPECT_EQ(VXMURLUtility::folderURL("VXMData"), home.path() / ".local/share/vxm");
  EXPECT_EQ(VXMURLUtility::folderURL("Other"), home.path() / ".local/share/Other");
  // These names are empty, point at the base folder or its parent, or reach into a subfolder, so
  // none of them names a single folder below the base.
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(VXMURLUtility::folderURL(bad)) << bad;
  // user-dirs.dirs names the folders.
  fs::create_directories(home.path() / ".config");
  // The file appears after the first lookups, and the next calls must already follow it, so these
  // two folders can't be remembered between calls.
  test::spit(home.path() / ".config/user-dirs.dirs",
             "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOWNLOAD_DIR=\"/srv/dl\"\n");
  EXPECT_EQ(VXMURLUtility::documentsURL(), home.path() / "Dokumente");
  EXPECT_EQ(VXMURLUtility::downloadsURL(), fs::path("/srv/dl"));
  EXPECT_FALSE(vxmUserDirFromConfig("XDG_DOCUMENTS_DIR=$HOME/x\n", "XDG_DOCUMENTS_DIR", "/h"));  // unquoted
  EXPECT_FALSE(vxmUserDirFromConfig("XDG_DOCUMENTS_DIR=\"relative\"\n", "XDG_DOCUMENTS_DIR", "/h"));
  // With no home folder there is nothing to resolve against, and the lookup answers nothing
  // instead of a relative path.
  test::ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_FALSE(VXMURLUtility::documentsURL());
}

TEST(URLUtility, CreateUrlsMakesTheFoldersAndCopiesTheSampleOnce) {
  test::TempHome home;
  Resources res;
  VXMURLUtility::forget();
  EXPECT_FALSE(VXMURLUtility::plimbardURL());  // before create_urls
  VXMURLUtility::create_urls();
  EXPECT_TRUE(fs::is_directory(home.path() / ".local/share/vxm/EditorPref"));
  const fs::path copy = home.path() / "Documents/sample/sample.svg";
  ASSERT_TRUE(fs::exists(copy));

  // A second launch leaves the user's copy alone, even emptied; deleted, it comes back.
  test::spit(copy, "changed");
  VXMURLUtility::create_urls();
  EXPECT_EQ(test::slurp(copy), "changed");
  fs::remove(copy);
  VXMURLUtility::create_urls();
  EXPECT_FALSE(fs::exists(copy));  // the folder still exists: left alone
  // What decides is whether the folder exists, not the file in it. Only removing the whole folder
  // brings the sample back.
  fs::remove_all(home.path() / "Documents/sample");
  VXMURLUtility::create_urls();
  EXPECT_EQ(test::slurp(copy), "<svg/>");
}

TEST(URLUtility, PlimbardIsAFreshCopyOncePerLaunch) {
  test::TempHome home;
  Resources res;
  VXMURLUtility::forget();
  VXMURLUtility::create_urls();
  const fs::path target = home.path() / ".local/share/vxm/plimbard";
  // The leftover file shows that the old working copy is replaced and not merged with the new one.
  fs::create_directories(target);
  test::spit(target / "stale.txt", "old");
  const std::optional<fs::path> p = VXMURLUtility::plimbardURL();
  ASSERT_EQ(p, target);
  EXPECT_FALSE(fs::exists(target / "stale.txt"));
  EXPECT_EQ(test::slurp(target / "images/a.png"), "png");
  // Later calls answer the remembered path without touching the disk.
  test::spit(target / "later.txt", "x");
  EXPECT_EQ(VXMURLUtility::plimbardURL(), target);
  EXPECT_TRUE(fs::exists(target / "later.txt"));
  // The remembered path lies in this test's temporary home, so it is forgotten before that home
  // goes away.
  VXMURLUtility::forget();
}

TEST(URLUtility, ResolveURLFindsTheNextFreeName) {
  test::TempFolder dir;
  for (const char* name : {"Report.pdf", "Report_1.pdf", "Notes"}) test::spit(dir.path() / name, "x");
  struct Case {
    const char* given;
    const char* expected;
  } const cases[] = {{"Report.pdf", "Report_2.pdf"},
                     {"Notes", "Notes_1"},
                     {"Report_1.pdf", "Report_1_1.pdf"},
                     {"Fresh.svg", "Fresh.svg"}};
  // "Report.pdf" and "Report_1.pdf" are both taken, so the first free name is "Report_2.pdf". An
  // existing number is not counted up: "Report_1.pdf" gets its own suffix and becomes
  // "Report_1_1.pdf". Without an extension the suffix goes at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(HexFSUtility::resolveURL(dir.path() / c.given), dir.path() / c.expected);
  }
}

TEST(URLUtility, ResourceFolderOfAnExecutable) {
  test::TempFolder dir;
  // Only the folder is made; the executable itself never exists here, so the search goes by its
  // path alone.
  fs::create_directories(dir.path() / "bin");
  // A build tree: the source tree's resources.
  EXPECT_EQ(vxmFindResourceFolder(dir.path() / "bin/vxm"), std::string(VXM_SOURCE_DIR) + "/resources");
  // Installed: share/vxm beside bin.
  fs::create_directories(dir.path() / "share/vxm");
  // Once the installed folder exists it is preferred to the source tree, which answered for the
  // same path just before.
  EXPECT_EQ(vxmFindResourceFolder(dir.path() / "bin/vxm"), (dir.path() / "share/vxm").string());
}

}  // namespace
