// Where the AI assistant's log lines go: the levelled application logger
// (ALog) and the application's log file, which the application installs as a
// sink (the log file lives in app/, above this library). Tests watch both.
#pragma once

#include <functional>
#include <string_view>

#include "platform/tolvendi/logger.h"

// Writes text to ALog at level, and to the observer when one is installed.
void vxmAILog(tolvendi::tlog_level level, std::string_view text);
// Writes "[category] message" to the installed log-file sink (nothing without one).
void vxmAILogFile(std::string_view category, std::string_view message);

using VXMAILogSink = std::function<void(std::string_view category, std::string_view message)>;
void vxmSetAILogFileSink(VXMAILogSink sink);
// Sees every vxmAILog line with its level word as category ("warning", ...).
void vxmSetAILogObserver(VXMAILogSink observer);
