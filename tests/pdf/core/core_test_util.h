#pragma once
// Shared helpers of the document core tests.

#include <string>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"

namespace coretest {

inline pdftest::Options pages(int n)
{
    pdftest::Options o;
    o.pages = n;
    return o;
}

// Opens bytes into doc, failing the test when opening fails.
inline void open_ok(pdfm::Doc& doc, const std::string& bytes, const std::string& password = "")
{
    pdfm::OpenResult r = pdfm::Doc::open(doc, bytes, password);
    ASSERT_TRUE(r.ok) << r.message;
}

} // namespace coretest
