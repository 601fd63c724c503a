// The sync code's shared helpers: its two logs, error texts, short ids, the
// hop back to the main thread and retargeting an open document.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/tolvendi/logger.h"
#include "sync/core/uuid.h"

class Document;
class VXMQuendrixSync;

// The system log, "QuendrixSync: " + line.
void vxmSyncSystemLog(const std::string& line);
// The application's logger, "quendrix sync: " + text.
void vxmSyncAppLog(const std::string& text, tolvendi::tlog_level level);
// An error's text for the user (the system's text for file errors).
std::string vxmSyncDescribe(const std::exception_ptr& error);
// The first 8 characters of the id's string.
std::string vxmSyncShortID(const vsync::UUID& id);
// Runs body on the main queue while the instance lives.
void vxmSyncOnMain(std::weak_ptr<VXMQuendrixSync*> alive, std::function<void(VXMQuendrixSync&)> body);
// Points an open document at its file's new place.
void vxmSyncRetarget(Document& document, const std::filesystem::path& to);
