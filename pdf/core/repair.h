#pragma once
// Rebuilding the cross-reference data of a file that qpdf's own repair
// cannot open (a file cut short before its trailer, a trailer without a
// catalog, a table whose objects live in object streams it no longer finds).
//
// The file's bytes are searched for the objects they hold: every "N G obj"
// outside stream data, and every object an object stream lists (of a stream
// whose data is damaged, those that lie wholly before the damage). When a
// number occurs more than once, the definition nearest the end of the file
// stands, as in an update appended to the file. The result is a reading of
// the file: its bytes unchanged, followed by a cross-reference stream that
// names those objects, with a trailer naming a catalog found among them.
// Nothing is invented: a file without a catalog is not rebuilt.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"

namespace pdfm {

struct OpenLimits;

// What the search of a file's bytes found.
class FoundObjects {
public:
    // Object numbers and where their definitions lie.
    struct Entry {
        // 1: stored plainly at `offset`; 2: item `index` of object stream
        // `stream`; 3: item of an object stream that only decodes in part,
        // copied out (copies[index]).
        int type = 1;
        long long offset = 0;
        int generation = 0;
        int stream = 0;
        int index = 0;
        // Where the definition lies in the file (an object stream's item
        // lies where the stream does), deciding which of two stands.
        long long position = 0;
    };
    std::vector<std::pair<int, Entry>> entries;
    // Catalogs found, nearest the end of the file first; then the object a
    // trailer names as the catalog, when it holds a page tree but does not
    // say it is a catalog.
    std::vector<QPDFObjGen> catalogs;
    // Trailer values kept from the file's last readable trailer (or
    // cross-reference stream dictionary): its /Info, /ID and /Encrypt as
    // PDF text, each empty when absent or unusable.
    std::string info, id, encrypt;
    // The file's trailers name an encryption dictionary that could not be
    // kept: a reading without it would show encrypted bytes as they are.
    bool encryption_lost = false;
    // The last object's stream data runs to the end of the file.
    bool open_stream_at_end = false;
    // The text of each item copied out of a damaged object stream.
    std::vector<std::string> copies;
    int compressed = 0;
};

// Searches the bytes for their objects, reading the object streams and the
// trailers through a first reading with the password. Bounded by
// `limits.max_declared_size` (object numbers) and
// `limits.max_decoded_stream` (each object stream's data).
FoundObjects find_objects(const std::string& bytes, const std::string& password, const OpenLimits& limits);

// The reading of the file with `found`'s objects under `root` as its catalog:
// the bytes followed by the cross-reference stream and its trailer.
std::string rebuilt_reading(const std::string& bytes, const FoundObjects& found, QPDFObjGen root);

// The number of that cross-reference stream: one past the objects found, so
// that no object of the file has it. A reference of the file to it names an
// object the file does not hold, which reads as null: a reading of the
// rebuilt data holds null there (Doc does), never the stream.
int rebuilt_xref_number(const FoundObjects& found);

} // namespace pdfm
