/*
 * Saves a document's console lines as JSON and reads them back, with the file found from a digest
 * of the document path. Saving and loading both get the file from aiTranscriptFile, so the same
 * path string leads to the same transcript. Saving filters and serialises the lines in one pass;
 * loading checks the whole array before it builds a line. The two role tables must mirror each
 * other, because a name known only to the writer is dropped on load.
 */
#include "services/ai/transcript_store.h"

#include <openssl/evp.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "platform/core/files.h"
#include "platform/core/folders.h"

namespace {

using Role = VXMAIConsoleLine::Role;

// None for info is what makes aiTranscriptJSON leave such a line out.
std::optional<std::string> transcriptStoreRoleName(Role role) {
  switch (role) {
    case Role::user: return "user";
    case Role::assistant: return "assistant";
    case Role::error: return "error";
    case Role::info: break;
  }
  return std::nullopt;
}

std::optional<Role> transcriptStoreRole(const std::string& name) {
  if (name == "user") return Role::user;
  if (name == "assistant") return Role::assistant;
  if (name == "error") return Role::error;
  return std::nullopt;
}

// Appends text as a JSON string; false (nothing appended) when it is not valid UTF-8.
bool transcriptStoreAppendString(std::string& out, const std::string& text) {
  // Remembered so that fail can cut off the opening quote and everything after it, leaving out
  // ready for the caller's fallback.
  const std::size_t start = out.size();
  out += '"';
  static const char* hex = "0123456789abcdef";
  static constexpr std::string_view shortEscapes = "\b\t\n\f\r";
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;  // start of the bytes copied as they are
  std::size_t i = 0;
  const auto fail = [&] {
    out.resize(start);
    return false;
  };
  while (i < size) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // A multi-byte sequence, checked and left in the run.
      const std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
      // Zero stands for a stray continuation byte or the overlong leads 0xc0 and 0xc1. The size
      // test comes before any later byte is read, so a sequence cut off at the end fails here.
      if (n == 0 || c > 0xf4 || i + n > size) return fail();
      for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(data[i + k]) & 0xc0) != 0x80) return fail();
      // Some leads narrow the second byte: after e0 and f0 a low one would be overlong, after ed a
      // high one is a surrogate (ed a0 80 would be U+D800), after f4 a high one passes U+10FFFF.
      const auto c1 = static_cast<unsigned char>(data[i + 1]);
      if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 > 0x9f) || (c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 > 0x8f))
        return fail();
      i += n;
      continue;
    }
    out.append(data + run, i - run);
    out += '\\';
    if (c == '"' || c == '\\') {
      out += static_cast<char>(c);
    } else if (const std::size_t e = shortEscapes.find(static_cast<char>(c)); e != std::string_view::npos) {
      // The two strings share their order: a line feed is at index 2 in shortEscapes, which gives
      // 'n' here.
      out += "btnfr"[e];
    } else {
      out += "u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
    // The next run starts after the escaped byte, which must not be copied raw as well.
    run = ++i;
  }
  out.append(data + run, size - run);
  out += '"';
  return true;
}

}  // namespace

std::string aiTranscriptFileName(const std::string& documentPath) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(documentPath.data(), documentPath.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string name;
  for (unsigned int i = 0; i < size; ++i) {
    name += hex[digest[i] >> 4];
    name += hex[digest[i] & 15];
  }
  return name + ".json";
}

std::optional<std::filesystem::path> aiTranscriptFile(const std::optional<std::string>& documentPath) {
  if (!documentPath || documentPath->empty()) return std::nullopt;
  const std::optional<std::filesystem::path> support = platform::app_folders().app_support;
  if (!support) return std::nullopt;
  const std::filesystem::path folder = *support / "aichats";
  std::error_code ec;
  // Runs for a load too, so reading a transcript can create the folder.
  if (!std::filesystem::is_directory(folder, ec)) (void)platform::create_folders(folder);  // a failure shows in the write
  return folder / aiTranscriptFileName(*documentPath);
}

std::string aiTranscriptJSON(const std::vector<VXMAIConsoleLine>& lines) {
  // Written by hand: the file is rewritten after every line, and building a
  // JSON tree of the whole transcript first costs several times the text.
  std::string out = "[";
  out.reserve(64 * lines.size() + 2);
  for (const VXMAIConsoleLine& line : lines) {
    const std::optional<std::string> role = transcriptStoreRoleName(line.role);
    if (!role) continue;
    // Tests what was written, not the loop position, so skipped info lines leave no stray comma.
    if (out.size() > 1) out += ',';
    out += "{\"role\":\"" + *role + "\",\"text\":";
    // For invalid UTF-8 the library writes the string, quotes included, with U+FFFD in place of
    // the bad bytes, so the line is kept and the file stays valid JSON.
    if (!transcriptStoreAppendString(out, line.text))
      out += nlohmann::json(line.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '}';
  }
  return out + "]";
}

void aiSaveTranscript(const std::optional<std::string>& documentPath, const std::vector<VXMAIConsoleLine>& lines) {
  const std::optional<std::filesystem::path> file = aiTranscriptFile(documentPath);
  if (!file) return;
  (void)platform::write_file_atomic(*file, aiTranscriptJSON(lines));
}

std::vector<VXMAIConsoleLine> aiLoadTranscript(const std::optional<std::string>& documentPath) {
  const std::optional<std::filesystem::path> file = aiTranscriptFile(documentPath);
  if (!file) return {};
  std::ifstream in(*file, std::ios::binary);
  if (!in) return {};
  std::stringstream bytes;
  bytes << in.rdbuf();
  // With exceptions off, a syntax error gives a discarded value, which fails the array test below.
  const nlohmann::json stored = nlohmann::json::parse(bytes.str(), nullptr, false);
  if (!stored.is_array()) return {};
  // One malformed entry rejects the whole file. The loop that builds the lines relies on this
  // check when it indexes "role" and "text" directly.
  for (const nlohmann::json& e : stored) {
    if (!e.is_object()) return {};
    const auto role = e.find("role"), text = e.find("text");
    if (role == e.end() || text == e.end() || !role->is_string() || !text->is_string()) return {};
  }
  std::vector<VXMAIConsoleLine> lines;
  for (const nlohmann::json& e : stored)
    if (std::optional<Role> role = transcriptStoreRole(e["role"].get<std::string>()))
      lines.push_back(VXMAIConsoleLine::make(*role, e["text"].get<std::string>()));
  return lines;
}
