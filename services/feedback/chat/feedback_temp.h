// The chat's private temporary folder: made (0700) on first use for this run
// under $TMPDIR (else /tmp) and removed with everything in it when the
// process exits normally. Dropped data and compressed videos are written
// there, never into the shared temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// None when the folder cannot be made.
std::optional<std::filesystem::path> feedbackTempFolder();
// A fresh UUID in its textual form (lower case).
std::string feedbackUUID();
