/*
 * Hands out one folder per run, remade if it has disappeared, and registers a single exit handler
 * that deletes whichever folder is current then.
 */
#include "services/feedback/chat/feedback_temp.h"

#include <QUuid>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/core/folders.h"

namespace {

std::optional<std::filesystem::path>& feedbackTempFolderSlot() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

void feedbackTempFolderRemove() {
  if (const auto& folder = feedbackTempFolderSlot()) {
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
  }
}

}  // namespace

std::optional<std::filesystem::path> feedbackTempFolder() {
  static std::mutex mu;
  std::lock_guard lock(mu);
  auto& folder = feedbackTempFolderSlot();
  std::error_code ec;
  if (folder && std::filesystem::is_directory(*folder, ec)) return folder;
  folder = platform::make_private_temp_folder("feedback", ec);
  static bool registered = false;
  if (folder && !registered) {
    registered = true;
    // The folder slot was constructed above, before this registration, so at exit the handler runs
    // before the slot is destroyed and can still read the path.
    std::atexit(feedbackTempFolderRemove);
  }
  return folder;
}

std::string feedbackUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }
