// Sound annotations: a recorded sound placed on a page as a /Sound
// annotation (the speaker icon, no generated appearance) naming a /Sound
// stream that holds the samples unfiltered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/annot/annot.h"

namespace pdfm {

// One sound annotation of a page.
struct SoundRow {
    bool minted = false;
    // Stored or minted object number; 0 for a direct /Annots entry.
    int32_t obj_num = 0;
    // A stored indirect annotation; (0, 0) otherwise.
    QPDFObjGen annot_ref;
    // /T and /M as UTF-8 ("" when not a string).
    std::string author;
    std::string date;
    AnnotRect rect{0, 0, 0, 0};
};

// What the samples are: channels, bits per sample, samples per second and
// the PDF encoding name ("/Signed", "/Raw", ...; empty means "/Signed").
struct SoundFormat {
    int32_t channels = 1;
    int32_t bits = 16;
    double rate = 44100;
    std::string encoding;
};

std::vector<SoundRow> read_sounds(Doc& doc, int page);
// A dictionary whose /Subtype is the name /Sound.
bool is_sound(QPDFObjectHandle object);
// /T, /M and /Rect of a sound annotation (identity fields at defaults).
SoundRow sound_row(QPDFObjectHandle dict);

// Adds a sound annotation and its sound stream (numbers n + 1 and n, n being
// the next minted number) as one step "Record Sound". Refusals: "pdf: sound
// added to a page that does not exist", "pdf: sound added to a deleted
// page", "pdf: sound on session-added pages is not yet supported (save
// first, then reopen)", "pdf: sound rectangle is degenerate", "pdf: sound
// has no audio samples", "pdf: sound has invalid audio parameters".
AnnotEditResult add_sound(Doc& doc, int page, const AnnotRect& rect, const std::string& author,
                          const std::string& date, std::string samples, const SoundFormat& format);

// The annotation and sound stream dictionary texts.
void sound_texts(int32_t sound_num, const AnnotRect& rect, const std::string& author,
                 const std::string& date, uint64_t sample_bytes, const SoundFormat& format,
                 std::string& annotation, std::string& sound);

} // namespace pdfm
