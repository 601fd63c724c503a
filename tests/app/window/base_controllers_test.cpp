// The error enumeration's texts, Base64 text, and the base view controller.
#include <gtest/gtest.h>

#include "app/window/base_vc.h"
#include "app/window/hex_error.h"
#include "canvas/view/view_test_support.h"

namespace {

TEST(HexError, DescriptionsOfEveryCase) {
  using C = hex_error_throws::Case;
  // The enum is reached through the alias C because this local row type takes the name Case.
  // invalidCharacterFound has no row: its text depends on the character it is given, so it is
  // checked on its own below.
  struct Case {
    C c;
    const char* text;
  } const cases[] = {
      {C::undeterminedError, "Sorry. Something went wrong. Please try again"},
      {C::noName, "The folder name cannot be blank"},
      {C::guardReturnNoFileProvider, "The service provider could not be connected successfully"},
      {C::no_data, "No data was returned with that action"},
      {C::no_url, "No URL was provided"},
      {C::load_url_fail, "We cannot load that url at the moment"},
      {C::cannot_close_session, "We cannot close the current session"},
      {C::cannot_save_ace_file_session, "We cannot save the current file session."},
      {C::no_multiple_session, "We cannot save the no_multiple_session."},
      {C::no_webview, "We cannot find the connected editor window (WK View)"},
      {C::no_file_window, "We cannot find the connected server viewer window"},
      {C::no_editor_window, "We cannot find the connected editor window (EditorView)"},
      {C::no_doc_int_manager, "We cannot find the connected document manager"},
      {C::update_service_failed, "We service provider failed to update. Please try again..."},
      {C::no_permission_no_data, "No data was returned. Please check your login credentials..."},
      {C::no_compact_editor, "No compact editor was found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The temporary error lives until the comparison ends, which keeps the pointer from what()
    // valid; the characters are compared, not the pointers.
    EXPECT_STREQ(hex_error_throws(c.c).what(), c.text);
  }
  const hex_error_throws e = hex_error_throws::invalidCharacterFound("/");
  EXPECT_EQ(e.errorDescription(), "Your username can't contain the character '/'");
  EXPECT_EQ(e.kind(), C::invalidCharacterFound);
}

TEST(Base64Text, EncodesUtf8Bytes) {
  struct Case {
    const char* text;
    const char* base64;
  } const cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"é", "w6k="}, {"€→", "4oKs4oaS"}};
  for (const Case& c : cases) EXPECT_EQ(base64OfUTF8(c.text), c.base64) << c.text;
}

TEST(BaseViewController, PresentsErrorsButNotNone) {
  vxmTestApp();
  std::vector<std::string> shown;
  // The presenter is shared by the whole class and the replacement captures a local list, so the
  // saved one has to be put back before this function ends. The checks in between are non-fatal,
  // so a failed one still reaches that line.
  auto saved = VXMBaseVC::errorPresenter();
  VXMBaseVC::errorPresenter() = [&](const std::string& d, QWidget*) { shown.push_back(d); };
  VXMBaseVC vc;
  // This has to come before the call to view(), which creates the view on demand.
  EXPECT_FALSE(vc.isViewLoaded());
  EXPECT_TRUE(qobject_cast<VXMBaseView*>(vc.view()));
  EXPECT_TRUE(vc.gui_delegatex.isNull());
  // A null exception pointer means there is no error, and the presenter must not be called for it.
  vc.presentError(nullptr);
  EXPECT_TRUE(shown.empty());
  vc.presentError(std::make_exception_ptr(hex_error_throws(hex_error_throws::Case::no_webview)));
  EXPECT_EQ(shown, (std::vector<std::string>{"We cannot find the connected editor window (WK View)"}));
  VXMBaseVC::errorPresenter() = saved;
}

}  // namespace
