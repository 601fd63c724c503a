// The message vocabulary between the window and the web drawing editor:
// the context-menu state it posts ("update_context_panel"), paint
// assignments, undo and redo counts and colour picks. Keyed JSON coding:
// a required key that is missing, or any value of the wrong type, fails the
// whole decode (std::invalid_argument or nlohmann's parse errors); an
// optional key may be absent, is then left empty and is not written back.
// The paint box itself lives with the selection record
// (engines/panel/paint_box.h). Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Every type's description: its pretty-printed JSON text, or "not convertible"
// when the text cannot be written (a string that is not UTF-8).
std::string vxm_json_description(const nlohmann::json& value);

struct SVGSinglePaintBoxAssignModel {
  std::string type;
  std::string newColor;

  bool operator==(const SVGSinglePaintBoxAssignModel&) const = default;
  static SVGSinglePaintBoxAssignModel fromJSON(const nlohmann::json& value);
  nlohmann::json toJSON() const;
  std::string description() const;
};

struct VXMSingleMenuModel {
  std::string text;
  std::string id;
  int64_t disabled = 0;

  bool operator==(const VXMSingleMenuModel&) const = default;
  // Lenient: strings and an integer where they are, the empty text and 0 elsewhere.
  static VXMSingleMenuModel fromDictionary(const nlohmann::json& dictionary);
  static VXMSingleMenuModel fromJSON(const nlohmann::json& value);
  nlohmann::json toJSON() const;
  std::string description() const;
  // The item's text without its shortcut: cut before the first "⌘", then
  // "⌫", then "+", then "Ctrl"; nothing is trimmed.
  std::string title() const;
};

struct VXMMenuModel {
  std::vector<std::shared_ptr<VXMSingleMenuModel>> menu_items;
  std::map<std::string, std::shared_ptr<VXMSingleMenuModel>> menu_items_dict;
  int64_t wireframe = 0;
  int64_t rulers = 1;

  // The state the web editor posts under "update_context_panel"; empty when
  // its "menu" is missing or not an array of objects. A later item with
  // an id already seen replaces the earlier one in menu_items_dict only.
  static std::optional<VXMMenuModel> fromDictionary(const nlohmann::json& dictionary);
  static VXMMenuModel fromJSON(const nlohmann::json& value);
  static VXMMenuModel fromJSONString(std::string_view text);
  nlohmann::json toJSON() const;
  std::string description() const;
};

struct VXMUndoRedoModel {
  int64_t redo = 0;
  int64_t undo = 0;

  bool operator==(const VXMUndoRedoModel&) const = default;
  static VXMUndoRedoModel fromJSON(const nlohmann::json& value);
  nlohmann::json toJSON() const;
  std::string description() const;
};

struct VXMColorPickModel {
  std::optional<std::string> solidColor;
  std::optional<std::string> type;
  std::optional<int64_t> alpha = 100;  // a decoded pick without "alpha" has none

  bool operator==(const VXMColorPickModel&) const = default;
  static VXMColorPickModel fromJSON(const nlohmann::json& value);
  nlohmann::json toJSON() const;
  std::string description() const;
};

struct VXMColorPickContainerModel {
  std::optional<std::string> newColor;
  std::optional<VXMColorPickModel> paint;
  std::optional<std::string> type;

  bool operator==(const VXMColorPickContainerModel&) const = default;
  static VXMColorPickContainerModel fromJSON(const nlohmann::json& value);
  nlohmann::json toJSON() const;
  std::string description() const;
};

// A menu entry with a link; not part of the coded messages.
struct VXMJMenuModel {
  std::string text;
  std::string href;
  int64_t disabled = 0;
};
