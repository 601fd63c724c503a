/*
 * Opens every PDF of a shared corpus folder, loads each font its pages and their forms refer to,
 * and holds the totals to fixed bounds. The test lists the files and gathers each page's font and
 * XObject tables into one resources dictionary; walk follows that through nested forms, and
 * load_font sorts each font into the counters. A set of object numbers, new for each file, keeps
 * shared fonts from being counted twice. Without the corpus the test is skipped.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "gfx/data.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/font_names.h"
#include "pdf/fonts/type1_cff.h"

namespace {

// Set by the test before each file is walked and read only by the verbose line in load_font, which
// has no file name of its own.
std::string current_file;

// The numbers overlap. Each font ends in exactly one of loaded, substituted, unmatched or type3,
// unless an exception cuts it short. Converted is a part of loaded, and a refused font is counted
// again as substituted or unmatched.
struct Counts {
    int files = 0, fonts = 0, loaded = 0, converted = 0, refused = 0, substituted = 0, unmatched = 0, type3 = 0;
};

bool is_type3(QPDFObjectHandle font)
{
    // A font that is not a dictionary, or has no /Subtype, yields null and so is not taken for
    // Type 3.
    QPDFObjectHandle s = font.isDictionary() ? font.getKey("/Subtype") : QPDFObjectHandle::newNull();
    return s.isName() && s.getName() == "/Type3";
}

void load_font(pdfm::Doc& doc, QPDFObjectHandle font, Counts& c)
{
    ++c.fonts;
    // Type 3 glyphs are content streams, so there is no program to load and no substitute to look
    // for.
    if (is_type3(font)) {
        ++c.type3;
        return;
    }
    auto entry = pdff::font_entry_for(doc, font);
    pdff::prepare_draw_typeface(*entry, font, &gfx::FontManager::Default());
    if (entry->typeface) {
        ++c.loaded;
        // Adds 1 for a Type 1 program and 0 for the others.
        c.converted += entry->data->type1;
        return;
    }
    // Refused means that a program is embedded but gave no typeface. A font without any program
    // skips this block and goes straight to substitution.
    if (entry->data->found) {
        ++c.refused;
        if (std::getenv("VXM_FONT_CORPUS_VERBOSE")) {
            QPDFObjectHandle b = font.getKey("/BaseFont");
            std::string why = entry->data->loaded ? "" : "not decoded";
            // For Type 1 the converter's own message replaces the general reason.
            if (entry->data->type1)
                why = pdff::load_type1_program(entry->data->bytes)->error;
            std::printf("refused %s %s %s %zu bytes: %s\n", current_file.c_str(), b.isName() ? b.getName().c_str() : "?",
                        entry->data->key.c_str(), entry->data->bytes.size(), why.c_str());
        }
    }
    // A composite font keeps its descriptor in its descendant, while the name is taken from the
    // font itself.
    QPDFObjectHandle d = pdff::descendant_font(font);
    QPDFObjectHandle base = font.isDictionary() ? font.getKey("/BaseFont") : QPDFObjectHandle::newNull();
    gfx::TypefaceRef sub = pdfi::detail::match_system_typeface(base.isName() ? base.getName() : "",
                                                               d.isDictionary() ? d.getKey("/FontDescriptor")
                                                                                : QPDFObjectHandle::newNull());
    ++(sub ? c.substituted : c.unmatched);
}

// Fonts of a resources dictionary and of the forms it names, each object once.
void walk(pdfm::Doc& doc, QPDFObjectHandle resources, std::set<QPDFObjGen>& seen, Counts& c, int depth)
{
    // Forms can nest, so recursion ends after depth 8; a missing /Resources ends it here as well.
    if (!resources.isDictionary() || depth > 8)
        return;
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (fonts.isDictionary())
        for (const std::string& k : fonts.getKeys()) {
            QPDFObjectHandle f = fonts.getKey(k);
            // Only indirect fonts have an object number to remember. A direct font is loaded each
            // time it is met.
            if (f.isIndirect() && !seen.insert(f.getObjGen()).second)
                continue;
            load_font(doc, f, c);
        }
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (xobjects.isDictionary())
        for (const std::string& k : xobjects.getKeys()) {
            QPDFObjectHandle x = xobjects.getKey(k);
            // A stream is always an indirect object, so its number can be recorded without the
            // check used for fonts. Marking a form before descending also stops one that names
            // itself.
            if (!x.isStream() || !seen.insert(x.getObjGen()).second)
                continue;
            // An image is a stream too, but normally has no /Resources, so the call returns at
            // once.
            walk(doc, x.getDict().getKey("/Resources"), seen, c, depth + 1);
        }
}

TEST(FontCorpus, EveryFileLoadsItsFonts)
{
    const std::string dir = std::string(VXM_SHARED_DIR) + "/corpora/pdf";
    DIR* d = opendir(dir.c_str());
    if (!d)
        GTEST_SKIP() << "no corpus at " << dir;
    std::vector<std::string> files;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // The length test comes first so that the subtraction cannot wrap on short names; a file
        // called just ".pdf" is left out.
        if (n.size() > 4 && n.substr(n.size() - 4) == ".pdf")
            files.push_back(n);
    }
    closedir(d);
    // readdir returns names in no fixed order; sorting keeps the output comparable between runs.
    std::sort(files.begin(), files.end());
    Counts c;
    for (const std::string& name : files) {
        gfx::DataRef data = gfx::Data::MakeFromFileName(dir + "/" + name);
        if (!data)
            continue;
        pdfm::Doc doc;
        // Files that do not open are passed over without a failure. The lower bound on c.files
        // catches too many of them.
        if (!pdfm::Doc::open(doc, std::string(reinterpret_cast<const char*>(data->bytes()), data->size()), "").ok)
            continue;
        ++c.files;
        current_file = name;
        // Object numbers repeat from file to file, so the set must not outlive one document, but
        // it does span all its pages.
        std::set<QPDFObjGen> seen;
        // An exception fails the test for this file and drops its remaining pages, but the other
        // files still run.
        try {
            for (int32_t row : doc.page_order) {
                // page_order can hold values that are no index into rows; these are skipped before
                // the cast is used to index.
                if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
                    continue;
                // The page's inherited resource tables, then what its forms name.
                const pdfm::PageNameTables& names = doc.rows[static_cast<size_t>(row)].names;
                // walk expects a resources dictionary, so one is built from the page's tables. The
                // entries stay references to the original objects, which lets seen recognise them
                // on later pages.
                QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
                QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary(), xobjects = QPDFObjectHandle::newDictionary();
                for (const auto& [key, entry] : names.font)
                    fonts.replaceKey(key, entry.object);
                for (const auto& [key, entry] : names.xobject)
                    xobjects.replaceKey(key, entry.object);
                resources.replaceKey("/Font", fonts);
                resources.replaceKey("/XObject", xobjects);
                walk(doc, resources, seen, c, 0);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
        }
    }
    std::printf("font corpus: %d files, %d fonts: %d loaded (%d Type 1 converted), %d refused, %d substituted, "
                "%d without substitute, %d Type 3\n",
                c.files, c.fonts, c.loaded, c.converted, c.refused, c.substituted, c.unmatched, c.type3);
    // Floors from the corpus as it is: the refusals are programs whose streams
    // do not decode or whose data is damaged (other readers fail on them too).
    EXPECT_GE(c.files, 170);
    EXPECT_GE(c.loaded, 290);
    EXPECT_LE(c.refused, 31);
    // Every font without a usable program of its own must still find an installed substitute.
    EXPECT_EQ(c.unmatched, 0);
}

}  // namespace
