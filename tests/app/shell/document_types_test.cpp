// The readable types, their MIME types and the launcher that names them.
#include "app/shell/document_types.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/platform_test_util.h"

namespace {

// Checks the table of readable document types by size, order and lookup, then holds the launcher's
// MimeType line to the same table. The second test splits that line into file types and link
// schemes, and at the end compares the file types with the system's shared-mime-info list.
TEST(DocumentTypes, TheOpenPanelsSixteenTypesInOrder) {
  const auto& t = vxmReadableDocumentTypes();
  ASSERT_EQ(t.size(), 16u);
  EXPECT_EQ(t.front().identifier, "public.svg-image");
  EXPECT_EQ(t[4].identifier, "com.adobe.postscript");
  EXPECT_EQ(t.back().identifier, "com.apple.rtfd");
  ASSERT_TRUE(vxmDocumentTypeForIdentifier("com.adobe.pdf"));
  EXPECT_EQ(vxmDocumentTypeForIdentifier("com.adobe.pdf")->mime, "application/pdf");
  EXPECT_FALSE(vxmDocumentTypeForIdentifier("public.data"));
}

TEST(DocumentTypes, TheLauncherNamesTheReadableTypesSharedMimeInfoKnows) {
  const std::string desktop = test::slurp(std::string(VXM_SOURCE_DIR) + "/resources/launcher/vxm.desktop");
  std::string line;
  for (const std::string& l : test::lines_of(desktop))
    if (l.rfind("MimeType=", 0) == 0) line = l.substr(9);
  std::vector<std::string> listed, schemes;
  std::stringstream in(line);
  for (std::string m; std::getline(in, m, ';');)
    if (m.rfind("x-scheme-handler/", 0) == 0)
      schemes.push_back(m);
    else if (!m.empty())
      listed.push_back(m);
  // Vector equality makes the order count too: the launcher must list its file types in the order
  // vxmReadableMimeTypes returns them, wherever the scheme handlers stand between them.
  EXPECT_EQ(listed, vxmReadableMimeTypes());
  // The links it opens besides the files: cloud documents.
  EXPECT_EQ(schemes, std::vector<std::string>{"x-scheme-handler/quirnelapp"});
  EXPECT_NE(desktop.find("\nExec=vxm %U\n"), std::string::npos);

  std::ifstream types("/usr/share/mime/types");
  // The skip comes after the launcher checks, so those still run on a machine without the list.
  if (!types) GTEST_SKIP() << "shared-mime-info is not installed";
  std::set<std::string> known;
  for (std::string m; std::getline(types, m);) known.insert(m);
  for (const std::string& m : listed) EXPECT_TRUE(known.count(m)) << m << " is not a shared-mime-info type";
}

}  // namespace
