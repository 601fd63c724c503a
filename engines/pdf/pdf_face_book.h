// The installed font faces the PDF engine's text commands choose from: the
// members of a family by style code (bold adds 1, italic adds 2), the
// member's PostScript name for a style, and the face a font name stands for.
// A PDF carries real font programs, so bold and italic exist only where the
// family has such a member.
//
// The faces come from fontconfig: the system's configuration, the one the
// process's font lookup (gfx::FontManager) loaded and lists under its lock,
// or a private configuration file (tests name exactly the font files they
// need). A
// family's members are its faces with PostScript name, style, weight and
// slant, sorted by weight, slant and PostScript name, so "the first listed"
// is stable; bold means a weight of at least FC_WEIGHT_BOLD, italic a slant
// italic or oblique. A font named by a name is found only when its family,
// PostScript or full name equals the name, ignoring case (fontconfig's
// fallback match is no such font).
//
// Answers are kept per name for the life of the book (the shared book lives
// as long as the process), so a font installed meanwhile is seen only under
// names not asked for before. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXMPdfFaceBook {
 public:
  // One installed face of a family.
  struct Member {
    std::string psName;
    std::string style;
    bool bold = false;
    bool italic = false;
  };
  // The face a font name stands for.
  struct BoxFace {
    std::string family;
    // Its style within the family ("Bold Italic"); empty when not found.
    std::string style;
    std::string psName;
    bool bold = false;
    bool italic = false;
  };

  // The process's book over the system's fonts.
  static std::shared_ptr<VXMPdfFaceBook> shared();
  // A book over a fontconfig configuration file; over an empty configuration
  // when the file does not load.
  static std::shared_ptr<VXMPdfFaceBook> fromConfigFile(const std::string& path);
  ~VXMPdfFaceBook();
  VXMPdfFaceBook(const VXMPdfFaceBook&) = delete;
  VXMPdfFaceBook& operator=(const VXMPdfFaceBook&) = delete;

  // Style code to PostScript name; the first member listed for a code wins.
  // Empty for a family with no members.
  const std::map<int, std::string>& familyFaces(const std::string& family);
  // The member for bold and italic, or none.
  std::optional<std::string> faceName(const std::string& family, bool bold, bool italic);
  // The face of a font name (trimmed; none for an empty name or no such
  // font). A name that finds no font is asked again next time.
  std::optional<BoxFace> boxFace(const std::string& name);

  // The family's members in their order (not cached).
  std::vector<Member> members(const std::string& family) const;

 private:
  // Runs its argument with the book's FcConfig* (null for none).
  using ConfigAccess = std::function<void(const std::function<void(void* config)>&)>;
  VXMPdfFaceBook(ConfigAccess access, void* owned);

  ConfigAccess access_;
  void* owned_ = nullptr;  // FcConfig* of a book over its own file
  std::map<std::string, std::map<int, std::string>> families_;
  std::map<std::string, BoxFace> boxFaces_;
};
