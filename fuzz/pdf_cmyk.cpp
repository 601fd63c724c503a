// The CMYK rewrite over any PDF bytes, with a fixed swatch library: the
// answer is the input unchanged when nothing was replaced; otherwise it is a
// file whose cross-reference table has one 20-byte entry per object pointing
// at that object's number, and whose startxref names the table. Any bytes as
// one content stream rewrite only when some colour matched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/engine/cmyk.h"
#include "fuzz/check.h"

namespace {

const char* kSvg =
    "<svg xmlns:se=\"urn:se\" se:swatches=\"[{&quot;name&quot;:&quot;A&quot;,&quot;hex&quot;:&quot;#336699&quot;,"
    "&quot;id&quot;:&quot;a&quot;,&quot;c&quot;:80,&quot;m&quot;:40,&quot;y&quot;:0,&quot;k&quot;:40},"
    "{&quot;name&quot;:&quot;G&quot;,&quot;hex&quot;:&quot;#808080&quot;,&quot;id&quot;:&quot;g&quot;,"
    "&quot;c&quot;:0,&quot;m&quot;:0,&quot;y&quot;:0,&quot;k&quot;:50}]\"/>";

bool pdf_white(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Whether "n 0 obj" begins at offset, as an object copied unchanged may
// spell it: leading zeros, and any run of PDF white space (NUL included)
// between its words.
bool object_header_at(const std::string& out, size_t offset, size_t n) {
  size_t p = offset;
  while (p < out.size() && out[p] == '0') ++p;
  const std::string number = std::to_string(n);
  if (out.compare(p, number.size(), number) != 0) return false;
  p += number.size();
  if (p < out.size() && out[p] >= '0' && out[p] <= '9') return false;
  for (const char* word : {"0", "obj"}) {
    const size_t spaced = p;
    while (p < out.size() && pdf_white(out[p])) ++p;
    if (p == spaced || out.compare(p, std::char_traits<char>::length(word), word) != 0) return false;
    p += std::char_traits<char>::length(word);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> pdf(data, data + size);
  const svg_export::CmykResult r = svg_export::convert_pdf_to_cmyk(pdf, kSvg);
  if (r.replaced == 0) {
    FUZZ_CHECK_MSG(r.bytes == pdf, "nothing replaced but the bytes changed");
  } else {
    const std::string out(r.bytes.begin(), r.bytes.end());
    FUZZ_CHECK(out.starts_with("%PDF-"));
    // The table is where startxref says: the trailer dictionary, copied as
    // the input had it, may hold any text.
    const size_t startxref = out.rfind("startxref\n");
    FUZZ_CHECK(startxref != std::string::npos);
    const size_t xref = std::stoull(out.substr(startxref + 10));
    FUZZ_CHECK(xref < startxref && out.compare(xref, 7, "xref\n0 ") == 0);
    const size_t count = std::stoull(out.substr(xref + 7));
    size_t entry = out.find('\n', xref + 7) + 1 + 20;
    for (size_t n = 1; n < count; ++n, entry += 20) {
      FUZZ_CHECK(entry + 20 <= out.size() && out.compare(entry + 10, 10, " 00000 n \n") == 0);
      const size_t offset = std::stoull(out.substr(entry, 10));
      FUZZ_CHECK_MSG(object_header_at(out, offset, n), "an entry misses its object");
    }
  }
  std::string converted;
  int count = 0;
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  if (svg_export::convert_content_stream(content, svg_export::read_swatch_cmyk_map(kSvg), converted, count))
    FUZZ_CHECK(count > 0);
  return 0;
}
