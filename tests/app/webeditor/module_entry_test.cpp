// A module's entry: the process's own first (a program that links the
// module's code holds one copy of it), else the module's, else the reason.
#include <gtest/gtest.h>

#include <string>

#include "app/webeditor/module_entry.h"
#include "app/webeditor/web_entries.h"

namespace {

TEST(ModuleEntry, TheProcessOwnEntryComesFirstAndAFailureSaysWhy) {
  std::string error;
  // This program links the web module's code: its entry is the one it holds,
  // and the lookup never opens the module (which would be a second copy).
  EXPECT_EQ(vxm::moduleEntry("libvxm_web.so", "vxm_web_entries", &error), reinterpret_cast<void*>(&vxm_web_entries));
  const VXMWebEntries* web = vxmWebEntries(&error);
  ASSERT_NE(web, nullptr) << error;
  EXPECT_EQ(web, vxm_web_entries());

  struct Case {
    const char* file;
    const char* name;
    const char* says;
  } const cases[] = {
      {"libvxm_no_such_module.so", "vxm_no_such_entries", "libvxm_no_such_module.so"},
      {"libz.so.1", "vxm_no_such_entries", "vxm_no_such_entries"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_EQ(vxm::moduleEntry(c.file, c.name, &error), nullptr) << c.file;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.file << ": " << error;
  }
}

}  // namespace
