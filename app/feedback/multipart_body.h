// The multipart/form-data body of a report that carries a video: every
// report field a text part (keys in code point order, "images" skipped),
// every attachment a file part with its raw bytes, then the closing
// delimiter. No preamble, no epilogue.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// True when "images" is a list holding an item whose "mime", lower-cased,
// begins with "video/".
bool containsVideo(const nlohmann::json& payload);
// The body, or none when an attachment's "dataB64" is missing, not text or
// not strict Base64 (an empty item too).
std::optional<std::string> multipartBody(const nlohmann::json& payload, const std::string& boundary);
// A value as form text: texts as they are, true/false, integral numbers
// below 1e15 without a fraction, other numbers in their shortest round-trip
// form, objects and lists as compact JSON; none for null.
std::optional<std::string> formFieldText(const nlohmann::json& value);
// Appends the text's UTF-8 bytes to the body.
void appendUTF8(const std::string& text, std::string& body);
