/*
 * Maps each error case to the English sentence shown for it, and offers a small helper that
 * encodes text as base64.
 */
#include "app/window/hex_error.h"

#include "scene/core/base64.h"

// Only invalidCharacterFound uses the carried text, so "#" yields a message ending in '#' within
// quotes; for the other cases the argument is ignored.
std::string hex_error_throws::describe(Case c, const std::string& carried) {
  switch (c) {
    case Case::invalidCharacterFound:
      return "Your username can't contain the character '" + carried + "'";
    case Case::undeterminedError:
      return "Sorry. Something went wrong. Please try again";
    case Case::noName:
      return "The folder name cannot be blank";
    case Case::guardReturnNoFileProvider:
      return "The service provider could not be connected successfully";
    case Case::no_data:
      return "No data was returned with that action";
    case Case::no_url:
      return "No URL was provided";
    case Case::load_url_fail:
      return "We cannot load that url at the moment";
    case Case::cannot_close_session:
      return "We cannot close the current session";
    case Case::cannot_save_ace_file_session:
      return "We cannot save the current file session.";
    case Case::no_multiple_session:
      return "We cannot save the no_multiple_session.";
    case Case::no_webview:
      return "We cannot find the connected editor window (WK View)";
    case Case::no_file_window:
      return "We cannot find the connected server viewer window";
    case Case::no_editor_window:
      return "We cannot find the connected editor window (EditorView)";
    case Case::no_doc_int_manager:
      return "We cannot find the connected document manager";
    case Case::update_service_failed:
      return "We service provider failed to update. Please try again...";
    case Case::no_permission_no_data:
      return "No data was returned. Please check your login credentials...";
    case Case::no_compact_editor:
      return "No compact editor was found.";
  }
  // Reached only by a value that matches none of the cases above, which gives an empty string.
  // There is no default label, so compilers that check enum switches can point out a case added
  // without a message.
  return {};
}

// The string's bytes are handed on as they are, without checking that they form valid UTF-8.
std::string base64OfUTF8(const std::string& text) { return svgscene::base64_encode(text); }
