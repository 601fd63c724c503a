// Installed fonts made embeddable for text the user sets on a PDF page:
// the program checked and measured, its WinAnsi character map and widths,
// and the three PDF objects (font file, descriptor, TrueType font
// dictionary) that carry it. The whole program is embedded, never a subset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pdfm {

class Doc;

// Most tables a font's directory may declare.
inline constexpr uint32_t kMaxEmbedTables = 512;
// Code points one character-map subtable may produce (hostile ranges).
inline constexpr size_t kMaxCmapEntries = 1 << 21;

struct EmbeddedFont {
    std::string postScriptName;  // after a successful read, the final BaseFont name
    std::string program;         // the font program to embed
    bool isCff = false;          // an OpenType/CFF program, embedded as /FontFile3
    int32_t firstChar = 32;
    int32_t lastChar = 255;
    std::vector<int32_t> widths;  // codes firstChar..lastChar, 1/1000 em
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // 1000 units per em
    double ascent = 0, descent = 0, capHeight = 0;
    double italicAngle = 0;  // degrees, counter-clockwise from vertical
    double stemV = 80;
    int32_t flags = 32;
    std::map<int32_t, uint16_t> codeToGlyph;  // WinAnsi code -> glyph id, only existing glyphs
};

struct EmbeddedFontResult {
    std::string baseFontName;
    EmbeddedFont font;
};

// Result codes of embeddable_font_for_family.
enum EmbedResult : int32_t { embed_ok = 0, embed_no_reader = 1, embed_reader_refused = 2, embed_refused = 3 };

// Reads the family's program through the reader slot and prepares it. False
// with a code and refusal text: 1 "this build cannot read the font programs
// installed on the machine, so it cannot be embedded", 2 the reader's text,
// 3 the preparation's text. A refused record must not be written.
bool embeddable_font_for_family(const std::string& family, EmbeddedFontResult& out, int32_t& code,
                                std::string& refusal);

// Checks and measures a TrueType or OpenType program into `font` (partly
// filled on failure). Every field is read big-endian and bounds-checked
// against the file. Refusal texts name what is wrong (a collection, no
// outlines, a licence that forbids embedding, damaged tables, no Unicode
// character map, no Latin glyph).
bool prepare_embedded_font(const std::string& bytes, EmbeddedFont& font, std::string& refusal);

// Keeps 0-9, A-Z, a-z, '-', '.', '_'; "VXEmbeddedFont" when nothing remains.
std::string sanitize_font_name(const std::string& name);
// The PostScript name (nameID 6) of a 'name' table at `offset`: the Windows
// record's text when not empty, else the Macintosh one; "" when unreadable.
std::string postscript_name_of(const std::string& bytes, size_t offset);
// The advance of a glyph from 'hmtx' (glyphs past numberOfHMetrics take the
// last entry) times `scale`; 0 past the end of the file.
double scaled_advance(const std::string& bytes, size_t hmtx_offset, uint32_t number_of_hmetrics, double scale,
                      uint32_t glyph);
void put_u32_be(std::string& bytes, size_t position, uint32_t value);

// Decodes a character-map subtable (formats 0, 4, 6, 12) at an absolute
// offset into `map`; later entries replace earlier ones.
void read_cmap_subtable(const std::string& bytes, size_t offset, std::map<uint32_t, uint16_t>& map);
// The code point of a WinAnsi code; 0 for the five undefined codes.
uint32_t winansi_to_unicode(int code);
// The font has a glyph for the WinAnsi code.
bool embedded_font_has_glyph(const EmbeddedFont& font, int code);

// The texts of the three objects: the font file stream's dictionary and
// data, the descriptor (naming the file object) and the /TrueType font
// dictionary with /WinAnsiEncoding (naming the descriptor object). False,
// with every output emptied, for a record that was not prepared (no
// program, or widths that do not cover firstChar..lastChar), so that a font
// that could not be read is never written half.
bool write_embedded_font_objects(const EmbeddedFont& font, const std::string& base_font, int32_t file_object,
                                 int32_t descriptor_object, std::string& stream_dictionary,
                                 std::string& stream_data, std::string& descriptor, std::string& font_dictionary);

// The calling contract of both authors of page text: a live minted font
// dictionary of the same BaseFont with a /FontDescriptor is reused;
// otherwise the stream, the descriptor and the font are minted in that order
// (consecutive numbers). Answers the font dictionary's object number, or 0
// when the record is refused by the writer. `minted_rows` receives the rows
// minted (none when reused): the caller's step activates them.
int32_t mint_embedded_font(Doc& doc, const EmbeddedFontResult& font, std::vector<int32_t>* minted_rows);

}  // namespace pdfm
