// A ZIP archive of one file, as the feedback reports attach them: the entry
// named in UTF-8 (with the UTF-8 name flag), deflated when that makes it
// smaller and stored otherwise, with its CRC-32 and the current local date
// and time. No ZIP64: none for an empty name, a name above 65,535 bytes,
// data above 4,294,967,279 bytes or an archive whose offsets would not fit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::optional<std::string> makeSingleFileZip(std::string_view name, std::string_view data);
