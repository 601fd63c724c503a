// The text palettes' view of the selection's text attributes and the roads
// that carry attributes between the palettes and the document's engine:
// VXMTextAttrs (the typed value decoded from the engine's attribute
// dictionary), VXMTextAttrSync (read delivery, character and paragraph
// changes, the PDF text colour) and VXMFontStyleCatalog (the styles of a
// family for the style pop-up). Plain C++, main thread (decoding runs
// anywhere).
//
// The dictionary marks an attribute the selection does not agree on with
// the attribute's key followed by "Mixed" set to 1 and leaves the value out,
// so the decoded value keeps its default and the flag says "mixed".
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class VXMEditorEngine;

namespace vxm::palettes {

struct VXMTextAttrs {
  std::string family = "Helvetica";  // also for an empty text
  double size = 12;                  // no range check
  std::string align = "l";           // an empty text stays empty
  bool underline = false;
  bool strike = false;
  bool superscript = false;
  bool subscript_ = false;
  std::string caps = "none";  // "all", "small" or "none"
  bool underlineMixed = false;
  bool strikeMixed = false;
  bool scriptMixed = false;  // superscript and subscript together
  bool capsMixed = false;
  bool familyMixed = false;
  bool sizeMixed = false;
  bool alignMixed = false;
  bool bold = false;
  bool italic = false;
  bool boldMixed = false;
  bool italicMixed = false;
  std::string variations;  // CSS font-variation-settings text
  bool variationsMixed = false;
  bool isText = false;
  std::optional<std::string> color;  // "#RRGGBB" where the engine reports one (never empty)
  std::string styleName;
  std::string psName;
  std::string sampleText;

  // Each field from its key alone; a missing key or one of the wrong type
  // keeps the default. Never fails.
  static VXMTextAttrs decode(const nlohmann::json& attributes);
  bool operator==(const VXMTextAttrs&) const = default;
};

// One style (face) of a family.
struct VXMFontStyleMember {
  std::string style;   // the name shown
  std::string psName;  // PostScript name
  bool bold = false;
  bool italic = false;
  bool operator==(const VXMFontStyleMember&) const = default;
};

class VXMTextAttrSync {
 public:
  using Engine = std::shared_ptr<VXMEditorEngine>;
  // The active document's engine at the moment of the call (its PDF engine,
  // else its drawing engine); none without a document.
  using EngineLookup = std::function<Engine()>;
  using Completion = std::function<void(const VXMTextAttrs&)>;

  explicit VXMTextAttrSync(EngineLookup lookup) : lookup_(std::move(lookup)) {}

  // A JSON number's value, or a text that reads whole as a number in the C
  // locale (no white space around it); none otherwise.
  static std::optional<double> readNumber(const nlohmann::json& value);
  // A number other than 0 or a true Boolean; false for anything else (the
  // text "1" too).
  static bool readFlag(const nlohmann::json& value);
  // Six hexadecimal digits (spaces and tabs around them and one "#" in front
  // allowed) as red, green, blue in 0…1; black for anything else.
  static std::array<double, 3> rgbFromHex(std::string_view text);
  // The text fill paint: {"target":"fill","space":"DeviceRGB","comps":[r,g,b],"label":"Fill Color"}.
  static std::string textFillJSON(std::string_view hex);

  // Decodes here, then calls the completion in a later turn of the main queue.
  static void deliver(const nlohmann::json& attributes, Completion completion);

  // The engine's attributes of the selection, delivered; nothing without an engine.
  void requestAttributes(Completion completion) const;
  // The character options go to the engine in a main-queue task; nothing
  // follows (the palette reads again by its own triggers).
  void applyCharacter(const nlohmann::json& options) const;
  // The paragraph options go to the engine in a main-queue task; then the
  // attributes are read again for the completion and the text selection
  // tick moves on once. Without an engine nothing happens at all.
  void applyParagraph(const nlohmann::json& options, Completion completion) const;
  // The PDF text colour: the fill paint for the colour text, then the tick
  // moves on once the engine answered. Only the PDF engine acts on it.
  void applyTextFill(std::string_view hex) const;

 private:
  EngineLookup lookup_;
};

class VXMFontStyleCatalog {
 public:
  using Member = VXMFontStyleMember;
  // The family's installed faces in the PDF engine's face book order
  // (engines/pdf/pdf_face_book.h: by weight, slant and PostScript name; bold
  // a weight of at least fontconfig's bold, italic any slant but roman).
  // A family fontconfig does not know gives one member: the given style
  // name (else "Regular"), the given PostScript name (else the family) and
  // the given flags. Asked anew at every call.
  static std::vector<Member> members(const std::string& family, const std::string& styleName,
                                     const std::string& psName, bool bold, bool italic);
};

}  // namespace vxm::palettes
