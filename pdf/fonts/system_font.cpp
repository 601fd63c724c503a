/*
 * Keeps one process-wide font reader behind a mutex and supplies the default reader, which takes
 * an installed face apart into its tables and reassembles them as a font file.
 * vxm_install_pdf_font_lookup has to run, or another reader be set, before
 * call_font_program_reader can succeed; until then it refuses.
 */
#include "pdf/fonts/system_font.h"

#include <algorithm>
#include <mutex>

#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdf/fonts/sfnt_tables.h"

namespace pdfm {

namespace {

struct Slot {
    std::mutex mutex;
    FontProgramReader reader;
};

Slot& slot()
{
    // Allocated once and never deleted, so the slot stays usable even while other static objects
    // are destroyed at exit.
    static Slot* s = new Slot();
    return *s;
}

}  // namespace

void set_font_program_reader(FontProgramReader reader)
{
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.reader = std::move(reader);
}

bool has_font_program_reader()
{
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<bool>(s.reader);
}

bool call_font_program_reader(const std::string& family, std::string& program, std::string& postscript_name,
                              std::string& refusal)
{
    FontProgramReader reader;
    {
        Slot& s = slot();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The copy lets the reader run with the lock released: a slow lookup holds up no other
        // thread, and a reader that itself touches the slot does not deadlock.
        reader = s.reader;
    }
    if (!reader) {
        refusal = "no font program reader is installed";
        return false;
    }
    return reader(family, program, postscript_name, refusal);
}

gfx::TypefaceRef system_face_for_name(const std::string& name)
{
    return name.empty() ? nullptr : gfx::FontManager::Default().matchName(name);
}

bool system_font_lookup(const std::string& family, std::string& program, std::string& postscript_name,
                        std::string& refusal)
{
    program.clear();
    postscript_name.clear();
    if (family.empty()) {
        refusal = "no font family was named";
        return false;
    }
    gfx::TypefaceRef face = system_face_for_name(family);
    if (!face) {
        refusal = "that font is not installed on this machine under that name";
        return false;
    }
    std::vector<pdff::SfntTable> tables;
    bool cff = false, glyf = false;
    for (uint32_t tag : face->tableTags()) {
        std::vector<uint8_t> data = face->tableData(tag);
        // A table that yields no bytes is left out altogether, so it counts neither as outlines
        // nor as a record.
        if (data.empty())
            continue;
        cff = cff || tag == gfx::fontTableTag('C', 'F', 'F', ' ');
        glyf = glyf || tag == gfx::fontTableTag('g', 'l', 'y', 'f');
        tables.push_back({tag, std::move(data), {}});
    }
    std::sort(tables.begin(), tables.end(), [](const pdff::SfntTable& a, const pdff::SfntTable& b) {
        return a.tag < b.tag;
    });
    if (!tables.empty()) {
        pdff::Bytes sfnt = pdff::assemble_sfnt(cff && !glyf ? 0x4F54544F : 0x00010000, std::move(tables),
                                               pdff::HeadAdjust::Zero);
        program.assign(sfnt.begin(), sfnt.end());
    }
    // Filled even when the refusal below follows, so callers must go by the return value.
    postscript_name = face->postScriptName();
    if (program.empty()) {
        refusal = "the system would not hand over that font's program (the face has no readable tables)";
        return false;
    }
    return true;
}

}  // namespace pdfm

void vxm_install_pdf_font_lookup()
{
    static std::once_flag once;
    // Only the first call writes the slot, so a later one does not undo a reader set in between.
    std::call_once(once, [] { pdfm::set_font_program_reader(pdfm::system_font_lookup); });
}
