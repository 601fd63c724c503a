/*
 * Runs kinds of errors through the free functions code, domain and describe, which take a
 * std::exception_ptr and so accept project errors, standard exceptions, thrown values of other
 * types and null. A second test reads payloads directly from TLGenericError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/tolvendi/error.h"
#include "platform/tolvendi/jsonable.h"

namespace tolvendi {
namespace {

TEST(ErrorModel, CodeDomainAndDescriptionOfEachKindOfError) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    // For TLGenericError this tells which factory made the error, not the number it carries: "bad
    // page" with 42 gives 1. A std::system_error gives its own error number instead, such as
    // ENOSPC.
    long code;
    std::string domain;
    // Left empty, the text is not compared, as for the file system error, whose what() wording is
    // up to the standard library.
    std::string description;
  } cases[] = {
      {"message", std::make_exception_ptr(TLGenericError::errorWithMessage("missing url")), 0, "TLGenericError",
       "missing url"},
      {"message and code", std::make_exception_ptr(TLGenericError::errorWithMessageAndCode("bad page", 42)), 1,
       "TLGenericError", "bad page"},
      {"wrapped", std::make_exception_ptr(TLGenericError::errorWithNSError(std::make_error_code(std::errc::io_error))),
       2, "TLGenericError", std::make_error_code(std::errc::io_error).message()},
      {"system error", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "write")), ENOSPC,
       "generic", "write: No space left on device"},
      {"file system error",
       std::make_exception_ptr(std::filesystem::filesystem_error("copy", std::error_code(EACCES, std::system_category()))),
       EACCES, "system", ""},
      {"json", std::make_exception_ptr(tjsonable_error(tjsonable_error::json_serialize)), 1, "tjsonable_error", ""},
      {"other", std::make_exception_ptr(std::out_of_range("index")), 1, "std::out_of_range", "index"},
      {"not an exception", std::make_exception_ptr(7), 1, "unknown", "unknown error"},
      {"none", nullptr, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(code(c.error), c.code);
    EXPECT_EQ(domain(c.error), c.domain);
    if (!c.description.empty()) {
      EXPECT_EQ(describe(c.error), c.description);
    }
  }
}

TEST(ErrorModel, GenericErrorKeepsItsPayloads) {
  // The caller's number comes back through messageCode(), negative values included; code() does
  // not report it.
  const auto e = TLGenericError::errorWithMessageAndCode("bad page", -3);
  EXPECT_EQ(e.kind(), TLGenericError::Case::errorWithMessageAndCode);
  EXPECT_EQ(e.messageCode(), -3);
  EXPECT_EQ(e.errorDescription(), "bad page");
  const auto w = TLGenericError::errorWithNSError(std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(w.wrapped(), std::errc::permission_denied);
  EXPECT_STREQ(w.what(), w.errorDescription().c_str());
}

}  // namespace
}  // namespace tolvendi
