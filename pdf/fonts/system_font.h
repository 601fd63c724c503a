// The font programs of installed fonts, for text the user sets on a PDF
// page: one process-wide reader slot, and the reader the system installs,
// which finds a face by name and rebuilds it as a single-face SFNT program
// from its tables.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace gfx {
class Typeface;
using TypefaceRef = std::shared_ptr<const Typeface>;
}  // namespace gfx

namespace pdfm {

// (family name as UTF-8, out program bytes, out PostScript name, out refusal
// text) -> true when it filled the program; on false only the refusal counts.
using FontProgramReader =
    std::function<bool(const std::string& family, std::string& program, std::string& postscript_name,
                       std::string& refusal)>;

// The reader slot: empty at start, filled by set_font_program_reader.
// Thread-safe.
void set_font_program_reader(FontProgramReader reader);
bool has_font_program_reader();
// Calls the installed reader; false with "no font program reader is
// installed" when the slot is empty.
bool call_font_program_reader(const std::string& family, std::string& program, std::string& postscript_name,
                              std::string& refusal);

// The installed face whose family, PostScript or full name is `name`.
gfx::TypefaceRef system_face_for_name(const std::string& name);

// The system's reader: the face's tables sorted by tag and written as one
// SFNT ('OTTO' for CFF outlines without 'glyf'), checkSumAdjustment 0.
// Refusals: "no font family was named", "that font is not installed on this
// machine under that name", "the system would not hand over that font's
// program (the face has no readable tables)".
bool system_font_lookup(const std::string& family, std::string& program, std::string& postscript_name,
                        std::string& refusal);

}  // namespace pdfm

// Installs pdfm::system_font_lookup into the reader slot, once per process.
void vxm_install_pdf_font_lookup();
