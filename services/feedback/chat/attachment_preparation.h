// Files and pictures made ready for a feedback message: sent unchanged when
// they fit, re-encoded (PNG, then JPEG at 0.8 down a ladder of scales) when
// too large, converted when the backend does not take their form, and any
// other file sent as a picture preview plus the file itself in a one-file
// ZIP archive. Every change leaves a note, every refusal is a short text the
// intake puts after the file's name. Main thread; files read synchronously.
#pragma once

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/feedback/feedback_report.h"

// A record of the chat: the report's attachment and the picture its chip shows.
struct VXMChatAttachment : VXMFeedbackAttachment {
  QImage preview;  // null: none
};

struct VXMEncodedPicture {
  std::string data;
  std::string mime;  // "image/png" or "image/jpeg"
  std::optional<std::string> note;
};

// The byte count in the file style of user texts ("5.2 MB").
std::string feedbackByteCount(uint64_t bytes);

// The image decoder of the chat: the gfx codecs (the point size from the
// density), page 1 of a PDF or PDF-based .ai through the PDF renderer, EPS and
// PostScript through Ghostscript, the composite of a PSD. The picture's
// device pixel ratio carries its density (point size = deviceIndependentSize).
// Null when nothing reads the bytes.
QImage decodeFeedbackPicture(std::string_view bytes);

// The picture drawn at its point size times scale; null for a size that is
// not finite or a picture that cannot be drawn.
QImage rasterizeFeedbackPicture(const QImage& picture, double scale);
// PNG when it fits, else the first JPEG of the ladder that fits; none when no
// encoding fits maxAttachmentBytes.
std::optional<VXMEncodedPicture> encodeForSending(const QImage& picture);

// The extension for a MIME type, for naming dropped data ("" when none).
std::string extensionForMIME(std::string_view mime);
// Lower-cased extension without the dot.
std::string feedbackLowerExtension(const std::filesystem::path& path);
bool isSendableImageExtension(std::string_view lowerExtension);
bool isConvertibleImageExtension(std::string_view lowerExtension);

using VXMPrepared = std::variant<std::vector<VXMChatAttachment>, std::string>;

std::variant<VXMChatAttachment, std::string> prepareImageFile(const std::filesystem::path& file);
std::variant<VXMChatAttachment, std::string> zipOriginal(const std::string& fileName, const std::string& bytes,
                                                         const QImage& preview);
// One or two records (a preview, then the archive), or a refusal text.
VXMPrepared prepareFile(const std::filesystem::path& file);
