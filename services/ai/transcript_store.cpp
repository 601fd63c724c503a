#include "services/ai/transcript_store.h"

#include <openssl/evp.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/files.h"
#include "platform/core/folders.h"

namespace {

using Role = VXMAIConsoleLine::Role;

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
  (void)platform::create_folders(folder);  // a failure shows in the write
  return folder / aiTranscriptFileName(*documentPath);
}

std::string aiTranscriptJSON(const std::vector<VXMAIConsoleLine>& lines) {
  nlohmann::json stored = nlohmann::json::array();
  for (const VXMAIConsoleLine& line : lines)
    if (std::optional<std::string> role = transcriptStoreRoleName(line.role))
      stored.push_back({{"role", *role}, {"text", line.text}});
  return stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
  const nlohmann::json stored = nlohmann::json::parse(bytes.str(), nullptr, false);
  if (!stored.is_array()) return {};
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
