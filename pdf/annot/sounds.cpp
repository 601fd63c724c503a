/*
 * Reads sound annotations from a page and adds new ones made from raw samples. add_sound checks
 * the page, rectangle and audio format, has sound_texts write the two dictionaries, then mints and
 * lists them as one step. The annotation names its stream by number, so the number is predicted
 * before anything is minted.
 */
#include "pdf/annot/sounds.h"

#include <cmath>

#include "pdf/annot/detail.h"
#include "pdf/annot/writers.h"

namespace pdfm {

using namespace annot_detail;


// The class is compared only after class_of succeeds, because cls has no value until then.
bool is_sound(QPDFObjectHandle object)
{
    AnnotClass cls;
    return class_of(object, cls) && cls == AnnotClass::sound;
}

SoundRow sound_row(QPDFObjectHandle dict)
{
    SoundRow s;
    s.author = text_of(dict.getKey("/T"));
    s.date = text_of(dict.getKey("/M"));
    s.rect = rect_of(dict);
    return s;
}

std::vector<SoundRow> read_sounds(Doc& doc, int page)
{
    std::vector<SoundRow> rows;
    // The body gives the author, date and rectangle; the identity comes from the walk's own
    // record.
    walk_page(doc, page, bit(AnnotClass::sound), "pdfm::sound", [&](const Found& f) {
        SoundRow s = sound_row(f.body);
        set_identity(s, f);
        rows.push_back(std::move(s));
    });
    return rows;
}

void sound_texts(int32_t sound_num, const AnnotRect& r, const std::string& author,
                 const std::string& date, uint64_t sample_bytes, const SoundFormat& format,
                 std::string& annotation, std::string& sound)
{
    // No /Filter is written, so /Length is the plain byte count of the samples. The encoding goes
    // in unescaped, which is why add_sound first requires it to be a single name.
    sound = "<< /Type /Sound /R " + number_text(format.rate) + " /C " +
            std::to_string(format.channels) + " /B " + std::to_string(format.bits) + " /E " +
            (format.encoding.empty() ? std::string("/Signed") : format.encoding) + " /Length " +
            std::to_string(sample_bytes) + " >>";
    annotation = "<< /Type /Annot /Subtype /Sound /Name /Speaker /F 4 /Rect [ " + rect_numbers(r) +
                 " ] /C [ 1 1 0 ]";
    if (!author.empty())
        annotation += " /T " + hex_text_string(author);
    if (!date.empty())
        annotation += " /M " + literal_string(date);
    annotation += " /Sound " + std::to_string(sound_num) + " 0 R >>";
}

AnnotEditResult add_sound(Doc& doc, int page, const AnnotRect& rect, const std::string& author,
                          const std::string& date, std::string samples, const SoundFormat& format)
{
    // Checked before the page number is used as an index into doc.rows.
    if (!row_exists(doc, page))
        return refuse("pdf: sound added to a page that does not exist");
    const PageRow& row = doc.rows[static_cast<size_t>(page)];
    if (row.deleted)
        return refuse("pdf: sound added to a deleted page");
    if (row.added_in_session)
        return refuse(
            "pdf: sound on session-added pages is not yet supported (save first, then reopen)");
    if (!rect_has_area(rect))
        return refuse("pdf: sound rectangle is degenerate");
    if (samples.empty())
        return refuse("pdf: sound has no audio samples");
    // Writing the test as !(rate > 0) also refuses NaN, which rate <= 0 would let through;
    // infinity needs the separate isfinite test. An empty encoding is accepted and becomes
    // /Signed.
    if (!(format.rate > 0) || !std::isfinite(format.rate) || format.channels <= 0 ||
        format.bits <= 0 || (!format.encoding.empty() && !is_one_name(format.encoding)))
        return refuse("pdf: sound has invalid audio parameters");
    try {
        std::string annotation, sound;
        // next_number is the number the stream will get, so the stream has to be the first object
        // minted afterwards. If it is 41, the annotation says /Sound 41 0 R. The size is also read
        // here, before the samples are moved away.
        sound_texts(next_number(doc), rect, author, date, samples.size(), format, annotation,
                    sound);
        return mint_and_list(doc, page, "Record Sound", std::move(sound), std::move(samples),
                             std::move(annotation));
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

} // namespace pdfm
