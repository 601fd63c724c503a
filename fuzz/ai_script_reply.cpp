// What the AI script writer answers: the reply (the whole input) read by the
// AI Script Console into its lines and draft, and the draft saved into a
// private, empty Scripts folder.
// - A reply reads as fields that are texts, or as nothing.
// - A draft exists only when the reply's source passed the check: it is
//   never an SVG or XML document, always holds code, and its name is a valid script name (or
//   "AI Script").
// - Saving the draft writes one ".jsx" file directly inside the folder, of
//   the draft's name, holding the draft's source; nothing else appears.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/check.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/script_console.h"
#include "services/scripting/script_library.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> script_reply_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply = vxmfuzz::bytes(data, size);
  if (const std::optional<VXMAIScriptReply> read = decodeAIScriptReply(reply)) {
    if (read->source) {
      const VXMAIScriptCheck check = validateAIScriptSource(*read->source);
      if (check.accepted) {
        std::string head = check.text.substr(0, 5);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        FUZZ_CHECK_MSG(!check.text.empty() && head.rfind("<svg", 0) != 0 && head.rfind("<?xml", 0) != 0, check.text);
      }
    }
  }

  const fs::path folder = vxmfuzz::private_folder("vxm-fuzz-script-reply") / "Scripts";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  platform::UserDefaults defaults{""};
  const std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  VXMScriptLibrary library(std::nullopt, folder);
  VXMAIScriptConsoleVM console(defaults, *keys, library);
  console.handleReply(reply);
  if (!console.draft) {
    FUZZ_CHECK(script_reply_files(folder).empty());
    return 0;
  }
  const VXMAIScriptConsoleVM::Draft draft = *console.draft;
  const VXMAIScriptCheck check = validateAIScriptSource(draft.source);
  FUZZ_CHECK(check.accepted && check.text == draft.source);
  FUZZ_CHECK_MSG(draft.name == "AI Script" || validatedScriptName(draft.name), draft.name);

  console.saveDraft();
  const std::vector<fs::path> files = script_reply_files(folder);
  if (files.empty()) return 0;  // refused (too long a source): the console says why
  FUZZ_CHECK(files.size() == 1);
  FUZZ_CHECK_MSG(files[0].parent_path() == folder && files[0].filename() == validatedScriptName(draft.name).value() + ".jsx",
                 files[0].string());
  std::ifstream in(files[0], std::ios::binary);
  std::ostringstream written;
  written << in.rdbuf();
  FUZZ_CHECK_SAME(draft.source, written.str());
  return 0;
}
