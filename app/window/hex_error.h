// The application's own error enumeration with its texts, and the Base64
// text encoder that hands text to the web editor page. Plain C++.
#pragma once

#include <exception>
#include <string>

class hex_error_throws : public std::exception {
 public:
  enum class Case {
    invalidCharacterFound,  // carries the character
    undeterminedError,
    noName,
    guardReturnNoFileProvider,
    no_data,
    no_url,
    load_url_fail,
    cannot_close_session,
    cannot_save_ace_file_session,
    no_multiple_session,
    no_webview,
    no_file_window,
    no_editor_window,
    no_doc_int_manager,
    update_service_failed,
    no_permission_no_data,
    no_compact_editor,
  };

  explicit hex_error_throws(Case c) : case_(c), description_(describe(c, {})) {}
  static hex_error_throws invalidCharacterFound(std::string character) {
    return hex_error_throws(Case::invalidCharacterFound, std::move(character));
  }

  Case kind() const noexcept { return case_; }
  const std::string& carried() const noexcept { return carried_; }
  // The user-facing description (failure reason, suggestion and help anchor are none).
  const std::string& errorDescription() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  static std::string describe(Case c, const std::string& carried);

 private:
  hex_error_throws(Case c, std::string carried)
      : case_(c), carried_(std::move(carried)), description_(describe(c, carried_)) {}
  Case case_;
  std::string carried_;
  std::string description_;
};

// The UTF-8 bytes of text as standard Base64 (RFC 4648, padded, no line breaks).
std::string base64OfUTF8(const std::string& text);
