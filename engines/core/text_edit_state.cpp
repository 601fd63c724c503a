/*
 * Holds the text-editing facts that palettes follow, and turns script results into text. Setters
 * go through announce() before storing, so a subscriber reading the state during the call still
 * sees the old value. Only the subscriber list is locked; the values themselves are not.
 */
#include "engines/core/text_edit_state.h"

#include <nlohmann/json.hpp>

VXMTextEditState& VXMTextEditState::shared() {
  static VXMTextEditState* state = new VXMTextEditState();  // thread-safe once, never destroyed
  return *state;
}

// Calls a copy outside the lock, so a subscriber may subscribe or unsubscribe from inside its
// call; one removed meanwhile still gets this announcement.
void VXMTextEditState::announce(Property p) {
  std::vector<Subscriber> copy;
  {
    std::lock_guard<std::mutex> lock(subscribers_mu_);
    copy.reserve(subscribers_.size());
    for (const auto& entry : subscribers_) copy.push_back(entry.second);
  }
  for (const Subscriber& s : copy) s(p);
}

int VXMTextEditState::subscribe(Subscriber subscriber) {
  std::lock_guard<std::mutex> lock(subscribers_mu_);
  // Tokens start at 1 and are not reused.
  const int token = next_token_++;
  subscribers_.emplace_back(token, std::move(subscriber));
  return token;
}

void VXMTextEditState::unsubscribe(int token) {
  std::lock_guard<std::mutex> lock(subscribers_mu_);
  std::erase_if(subscribers_, [token](const auto& entry) { return entry.first == token; });
}

// Like the other setters, announces even when the new value equals the old one.
void VXMTextEditState::set_is_text_editing(bool v) {
  announce(Property::is_text_editing);
  is_text_editing_ = v;
}
void VXMTextEditState::set_text_has_selection(bool v) {
  announce(Property::text_has_selection);
  text_has_selection_ = v;
}
void VXMTextEditState::set_text_length(int64_t v) {
  announce(Property::text_length);
  text_length_ = v;
}
void VXMTextEditState::set_text_sel_tick(int64_t v) {
  announce(Property::text_sel_tick);
  text_sel_tick_ = v;
}
void VXMTextEditState::set_applied_para_ref(std::string v) {
  announce(Property::applied_para_ref);
  applied_para_ref_ = std::move(v);
}
void VXMTextEditState::set_applied_char_ref(std::string v) {
  announce(Property::applied_char_ref);
  applied_char_ref_ = std::move(v);
}
void VXMTextEditState::set_para_has_override(bool v) {
  announce(Property::para_has_override);
  para_has_override_ = v;
}
void VXMTextEditState::set_char_has_override(bool v) {
  announce(Property::char_has_override);
  char_has_override_ = v;
}
void VXMTextEditState::set_paint_family(std::string v) {
  announce(Property::paint_family);
  paint_family_ = std::move(v);
}

void VXMTextEditState::reset() {
  set_text_has_selection(false);
  set_text_length(0);
  set_applied_para_ref("");
  set_applied_char_ref("");
  set_para_has_override(false);
  set_char_has_override(false);
  // The tick goes last, so a subscriber woken by it finds the other facts already cleared.
  set_text_sel_tick(text_sel_tick_ + 1);
}

std::optional<std::string> scriptValueText(const std::optional<nlohmann::json>& value) {
  if (!value || value->is_null() || value->is_discarded()) return std::nullopt;
  // Returned without quotes or escapes, unlike strings inside an object or array.
  if (value->is_string()) return value->get<std::string>();
  try {
    if (value->is_object() || value->is_array()) return value->dump();
    // Dumped inside an array and stripped of its brackets: 42 becomes "[42]", then "42". dump()
    // throws on invalid UTF-8, which leads to the replacing dump at the end.
    const std::string wrapped = nlohmann::json::array({*value}).dump();
    if (wrapped.size() > 1) return wrapped.substr(1, wrapped.size() - 2);
  } catch (const nlohmann::json::exception&) {
  }
  // Text that is not UTF-8 somewhere inside: its description with the bad bytes replaced.
  return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
