// VXMTextEditState: the process's one record of the text being edited on a
// canvas (whether text is edited, its selection and length, the styles at
// the caret) and of the paint family the paint controls target. Each
// assignment first announces the coming change to every subscriber, then
// stores the value; announcements run synchronously on the assigning thread.
// Plain C++: the palettes' Qt side subscribes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class VXMTextEditState {
 public:
  // The properties, in declaration order.
  enum class Property {
    is_text_editing,
    text_has_selection,
    text_length,
    text_sel_tick,
    applied_para_ref,
    applied_char_ref,
    para_has_override,
    char_has_override,
    paint_family,
  };
  using Subscriber = std::function<void(Property)>;

  // The one state of the process, made on first use and never replaced.
  static VXMTextEditState& shared();

  VXMTextEditState() = default;
  VXMTextEditState(const VXMTextEditState&) = delete;
  VXMTextEditState& operator=(const VXMTextEditState&) = delete;

  bool is_text_editing() const { return is_text_editing_; }
  bool text_has_selection() const { return text_has_selection_; }
  int64_t text_length() const { return text_length_; }
  int64_t text_sel_tick() const { return text_sel_tick_; }
  const std::string& applied_para_ref() const { return applied_para_ref_; }
  const std::string& applied_char_ref() const { return applied_char_ref_; }
  bool para_has_override() const { return para_has_override_; }
  bool char_has_override() const { return char_has_override_; }
  const std::string& paint_family() const { return paint_family_; }

  void set_is_text_editing(bool v);
  void set_text_has_selection(bool v);
  void set_text_length(int64_t v);
  void set_text_sel_tick(int64_t v);
  void set_applied_para_ref(std::string v);
  void set_applied_char_ref(std::string v);
  void set_para_has_override(bool v);
  void set_char_has_override(bool v);
  void set_paint_family(std::string v);

  // Clears the facts of the edited text (selection, length, style references
  // and overrides, in that order) and adds one to text_sel_tick; leaves
  // is_text_editing and paint_family alone. Seven announcements.
  void reset();

  // Adds a subscriber; the answer removes it again.
  int subscribe(Subscriber subscriber);
  void unsubscribe(int token);

 private:
  void announce(Property p);

  bool is_text_editing_ = false;
  bool text_has_selection_ = false;
  int64_t text_length_ = 0;
  int64_t text_sel_tick_ = 0;
  std::string applied_para_ref_;
  std::string applied_char_ref_;
  bool para_has_override_ = false;
  bool char_has_override_ = false;
  std::string paint_family_ = "shape";

  std::mutex subscribers_mu_;
  std::vector<std::pair<int, Subscriber>> subscribers_;
  int next_token_ = 1;
};

// The text a script's returned value is shown as: none for nothing or null, a
// text unchanged, an object or array as compact JSON, any other value as its
// JSON text (a number as the number, a Boolean as "true" or "false").
std::optional<std::string> scriptValueText(const std::optional<nlohmann::json>& value);
