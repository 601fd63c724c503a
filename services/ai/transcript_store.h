// The AI console's transcript on disk: one compact JSON array of
// {"role", "text"} per document path, in $XDG_DATA_HOME/vxm/aichats/ under
// the path's SHA-256 (64 lower-case hex digits) + ".json", rewritten whole and
// atomically after every change. Only user, assistant and error lines are
// stored; status and diagnostic lines (info) live in memory. A console
// without a document path has no file. Plain C++; main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/ai/ai_backend.h"

// The file of a document path (the folder is made when missing); none
// without a path or a data folder.
std::optional<std::filesystem::path> aiTranscriptFile(const std::optional<std::string>& documentPath);
// "64 hex digits.json" of the path's UTF-8 bytes.
std::string aiTranscriptFileName(const std::string& documentPath);
// The stored form of the lines (info lines left out).
std::string aiTranscriptJSON(const std::vector<VXMAIConsoleLine>& lines);
// Writes the lines; failures are silent.
void aiSaveTranscript(const std::optional<std::string>& documentPath, const std::vector<VXMAIConsoleLine>& lines);
// The stored lines with fresh ids (unknown roles skipped); empty for a
// missing, unreadable or malformed file.
std::vector<VXMAIConsoleLine> aiLoadTranscript(const std::optional<std::string>& documentPath);
