// The form's JSON text: escaping byte by byte, the document facts, field
// objects in the reader's order and the notes, with no white space.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "models/pdf/form_json.h"
#include "pdf/forms/form.h"

namespace {

TEST(FormJson, EscapesByteByByte) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe2\x80\x94", "\"caf\xc3\xa9 \xe2\x80\x94\""},
      {"\x0b\x0c\x08", "\"\\u000b\\u000c\\u0008\""},
  };
  for (const auto& c : cases) {
    // Starting with "x" shows that the function appends to out and does not overwrite it.
    std::string out = "x";
    vxm_pdfforms::json_escape_into(out, c.text);
    EXPECT_EQ(out, "x" + c.json);
  }
}

// has_fields stays unset, so the flag and the note set here must leave no trace in the output.
TEST(FormJson, NoFormIsOneKey) {
  pdfform::Form form;
  form.need_appearances = true;
  form.notes = {"ignored"};
  EXPECT_EQ(vxm_pdfforms::form_fields_json(form), "{\"acroForm\":false}");
}

TEST(FormJson, FieldsInReaderOrder) {
  pdfform::Form form;
  form.has_fields = true;
  form.has_xfa = true;
  pdfform::Field name;
  name.name = "applicant.name";
  name.kind = pdfform::FieldKind::text;
  name.value = "Ann \"A\"";
  name.has_value = true;
  name.fillable = true;
  // Two widgets on different pages: the field reports the first one's page, 3, not the lowest.
  // Fields without widgets report 0.
  name.widgets.resize(2);
  name.widgets[0].page = 3;
  name.widgets[1].page = 1;
  pdfform::Field sig;
  sig.name = "sig";
  sig.kind = pdfform::FieldKind::signature;
  sig.value = "stale";  // no value present: written empty
  sig.refusal = "signature fields are signed, not filled";
  pdfform::Field odd;
  odd.name = "odd";
  // A value outside the named kinds must be written as "unknown".
  odd.kind = static_cast<pdfform::FieldKind>(42);
  form.fields = {name, sig, odd};
  form.notes = {"line\nbreak"};
  form.std14_notes = {"Helvetica for applicant.name"};
  const std::string json = vxm_pdfforms::form_fields_json(form);
  EXPECT_EQ(json,
            "{\"acroForm\":true,\"needAppearances\":false,\"xfa\":true,\"calcOrder\":false,\"fields\":["
            "{\"name\":\"applicant.name\",\"kind\":\"text\",\"value\":\"Ann \\\"A\\\"\",\"fillable\":true,"
            "\"refuse\":\"\",\"page\":3},"
            "{\"name\":\"sig\",\"kind\":\"signature\",\"value\":\"\",\"fillable\":false,"
            "\"refuse\":\"signature fields are signed, not filled\",\"page\":0},"
            "{\"name\":\"odd\",\"kind\":\"unknown\",\"value\":\"\",\"fillable\":false,\"refuse\":\"\",\"page\":0}],"
            "\"notes\":[\"line\\nbreak\"],\"std14\":[\"Helvetica for applicant.name\"]}");
  // Parsing the text back shows that the escaped quotes return to the original value.
  EXPECT_EQ(nlohmann::json::parse(json)["fields"][0]["value"], "Ann \"A\"");
}

}  // namespace
