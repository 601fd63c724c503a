// Signature pictures made from text: a name set in a handwriting face
// (typed signatures and initials), and the signer-profile block (name, title,
// company, and the date when asked). Both are drawn at a scale onto a
// transparent picture and trimmed to their ink with a one-pixel margin; PNG
// bytes through gfx. Needs a QGuiApplication (fonts); main thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class QImage;
struct VXMInkColor;

// The handwriting faces offered for typing, by the PostScript names
// fontconfig reports for the packaged script fonts.
namespace VXMSignatureTypeFaces {
struct Face {
  std::string postScript;
  std::string display;
  bool operator==(const Face&) const = default;
};
// Every face offered, in order.
const std::vector<Face>& candidates();
// The candidates installed under exactly their PostScript name (a fallback
// match does not count), worked out once per process.
const std::vector<Face>& installed();
// For tests: the list as worked out from a lookup of names.
std::vector<Face> installedAmong(const std::vector<Face>& faces, bool (*isInstalled)(const std::string& postScript));
// True when a face of exactly that PostScript name is installed.
bool isInstalled(const std::string& postScript);
}  // namespace VXMSignatureTypeFaces

// The lines of a signer-profile block.
struct VXMSignerProfile {
  std::string name, title, company;
  bool includeDate = false;
  bool operator==(const VXMSignerProfile&) const = default;
  // Name, title and company all blank (includeDate does not count).
  bool isEmpty() const;
  // The trimmed name, else the trimmed company, else "Signer Profile".
  std::string displayName() const;
};
// {"company", "includeDate", "name", "title"}; reading needs all four keys
// with their types.
nlohmann::json signerProfileJSON(const VXMSignerProfile& profile);
std::optional<VXMSignerProfile> signerProfileFromJSON(const nlohmann::json& value);

// Blanks and line breaks off both ends.
std::string signatureTrimmed(const std::string& text);
// The date in the current locale's long date style, without a time.
std::string signerProfileDateLine(std::time_t when);

// The text in the face (black unless an ink is given) at a font size in
// points, a margin of the font size on every side, drawn at the scale and
// trimmed to the ink; none for blank text, a missing face, or a picture that
// would reach 8000 pixels on a side.
std::optional<std::string> renderTypedSignature(const std::string& text, const std::string& postScript,
                                                const VXMInkColor& ink, double fontSize, double scale);
// The profile's block (grey on transparent) at the scale, its date line
// showing `when`; none without a line to draw or past 6000 pixels a side.
std::optional<std::string> renderSignerProfile(const VXMSignerProfile& profile, std::time_t when, double scale);
// The part of an ARGB32-premultiplied picture whose alpha reaches minAlpha,
// grown by one pixel on every side and kept inside the picture, as PNG; none
// when no pixel reaches it.
std::optional<std::string> trimToInkPNG(const QImage& image, int minAlpha);
