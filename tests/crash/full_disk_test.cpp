// The writers every save road goes through, onto a full disk: write_fault.so
// (preloaded by the test's run) answers ENOSPC from a chosen byte on of what
// is written into the folder. Each writer fails with that error, the target
// keeps its bytes, nothing half-written is left beside it, and once there is
// room again the next write of the same file goes through.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>

#include "platform/core/files.h"
#include "platform/platform_test_util.h"
#include "sync/core/atomic_install.h"

namespace {

namespace fs = std::filesystem;
using Arm = void (*)(const char* kind, const char* dir, unsigned long long at);

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(FullDisk, EveryWriterKeepsTheOriginalAndSaysTheDiskIsFull) {
  const Arm arm = reinterpret_cast<Arm>(::dlsym(RTLD_DEFAULT, "vxm_write_fault_arm"));
  if (!arm) GTEST_SKIP() << "needs write_fault.so preloaded";
  const std::string old_bytes = "the user's file as it stood\n";
  const std::string new_bytes(200'000, 'n');  // several writes' worth
  struct Road {
    const char* name;
    // Writes new_bytes as the file at target (the source, when the road
    // copies one, is outside the folder); the error it answers.
    std::function<std::error_code(const fs::path& target, const fs::path& source)> write;
    bool replaces;  // the road replaces a file that stands there (else it makes a new one)
  };
  const Road roads[] = {
      {"replacing write", [&](const fs::path& t, const fs::path&) { return platform::write_file_atomic(t, new_bytes); },
       true},
      {"replacing write in pieces",
       [&](const fs::path& t, const fs::path&) {
         const std::string_view all(new_bytes);
         return platform::write_file_atomic(t, {all.substr(0, 70'000), all.substr(70'000)});
       },
       true},
      {"copy", [](const fs::path& t, const fs::path& s) { return platform::copy_file_atomic(s, t); }, false},
      {"fresh file",
       [&](const fs::path& t, const fs::path&) {
         std::error_code ec;
         platform::write_fresh_file(t.parent_path(), t.stem().string(), t.extension().string(), new_bytes, ec);
         return ec;
       },
       false},
      {"sync's install",
       [](const fs::path& t, const fs::path& s) {
         try {
           vsync::AtomicInstall::install(s, t);
         } catch (const vsync::FileOpError& e) {
           return e.code();
         }
         return std::error_code();
       },
       true},
  };
  for (const Road& road : roads) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{100'000}, new_bytes.size() - 1}) {
      SCOPED_TRACE(std::string(road.name) + ", the disk full from byte " + std::to_string(at));
      test::TempFolder outside;
      test::TempFolder docs;
      const fs::path source = outside.path() / "source.pdf";
      test::spit(source, new_bytes);
      const fs::path target = docs.path() / "document.pdf";
      if (road.replaces) test::spit(target, old_bytes);
      const std::set<std::string> before = listing(docs.path());

      arm("enospc", docs.path().c_str(), at);
      const std::error_code ec = road.write(target, source);
      arm("none", nullptr, 0);
      EXPECT_EQ(ec, std::errc::no_space_on_device) << ec.message();
      EXPECT_EQ(listing(docs.path()), before) << "something half-written was left";
      if (road.replaces) {
        EXPECT_EQ(test::slurp(target), old_bytes);
      }

      // Room again: the same save goes through.
      EXPECT_FALSE(road.write(target, source));
      EXPECT_EQ(test::slurp(road.replaces ? target : docs.path() / "document.pdf"), new_bytes);
    }
  }
}

}  // namespace
