#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

#include "platform/core/shared_library.h"

namespace platform {
namespace {

// A library the program already holds opens without loading a second copy, and
// its functions are the linked ones.
TEST(SharedLibrary, OpensALibraryByNameAndFindsItsFunctions) {
  ASSERT_TRUE(sharedLibraryLoaded("libz.so.1"));
  std::string error;
  const SharedLibrary* z = SharedLibrary::open("libz.so.1", &error);
  ASSERT_NE(z, nullptr) << error;
  EXPECT_EQ(z, SharedLibrary::open("libz.so.1")) << "opened once";
  auto* version = z->function<decltype(::zlibVersion)>("zlibVersion", &error);
  ASSERT_NE(version, nullptr) << error;
  EXPECT_STREQ(version(), zlibVersion());

  EXPECT_EQ(z->symbol("no_such_function_in_zlib", &error), nullptr);
  EXPECT_NE(error.find("no_such_function_in_zlib"), std::string::npos) << error;
}

TEST(SharedLibrary, AMissingLibraryIsAnErrorEveryTimeItIsAskedFor) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    EXPECT_EQ(SharedLibrary::open("libvxm_no_such_module.so", &error), nullptr);
    EXPECT_NE(error.find("libvxm_no_such_module.so"), std::string::npos) << error;
  }
  EXPECT_FALSE(sharedLibraryLoaded("libvxm_no_such_module.so"));
}

}  // namespace
}  // namespace platform
