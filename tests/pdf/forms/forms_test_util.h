#pragma once
// Helpers of the form tests; the fixture form and the one-page form file
// come from pdf_test_util.h.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "pdf/pdf_test_util.h"

namespace formtest {

inline std::unique_ptr<pdfm::Doc> open_doc(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    pdfm::OpenResult r = pdfm::Doc::open(*doc, bytes, "");
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

using pdftest::fixture_form;
using pdftest::form_file;

inline const pdfform::Field* field_named(const pdfform::Form& form, const std::string& name)
{
    for (const pdfform::Field& f : form.fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

}  // namespace formtest
