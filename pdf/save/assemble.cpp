#include <cstdio>

#include <qpdf/QUtil.hh>

#include "pdf/core/doc.h"
#include "pdf/save/save.h"
#include "pdf/save/tiers.h"

namespace pdfm {

namespace {

SaveResult refuse(const std::string& why) {
    SaveResult r;
    r.message = "pdf save: " + why;
    return r;
}

bool plain_options(const SaveOptions& o) {
    return o.streams == 0 && o.objectStreams == 0 && !o.recompressImages && !o.rewrite;
}

// How the output of a full rebuild is read back: with the password that
// opens it (or the file key itself, in hex, when the file's own
// encryption was kept).
detail::ReadBack full_read_back(const Doc& doc, const SaveOptions& options) {
    detail::ReadBack how;
    const SecurityState& sec = doc.authored_security;
    if (sec.present) {
        if (sec.encrypt) how.password = sec.owner_password;
    } else if (doc.encrypted_at_open) {
        how.password = QUtil::hex_encode(doc.qpdf->getEncryptionKey());
        how.hex_key = true;
    }
    how.strict = true;
    how.images_recompressed = options.recompressImages;
    return how;
}

const char* const kRedactionNote =
    "redaction forced the full rewrite: an incremental update would keep the un-redacted content stream in the "
    "file";

// The tier an assembly writes as far as it is known before writing, which
// planned_tier answers and the assembly follows: 0 refused before writing
// (`refusal`), 1 the file as opened, 2 a revision appended at `point`, 3
// the full rebuild (`notes` say why a save that could append does not).
struct TierChoice {
    int32_t tier = 0;
    std::string refusal;
    std::vector<std::string> notes;
    detail::AppendPoint point;
};

TierChoice choose_tier(const Doc& doc, int32_t mode, const SaveOptions& options) {
    TierChoice c;
    // (1) Nothing to assemble from.
    if (doc.source().empty() || !doc.qpdf) {
        c.refusal = "refused before writing — the document is not open (no decoded bytes)";
        return c;
    }
    if (mode < 0 || mode > 2) {
        c.refusal = "refused before writing — unknown save mode " + std::to_string(mode);
        return c;
    }
    // (2) The file as opened. A document that was redacted is never kept as
    // it was opened: the file still holds the un-redacted content.
    const bool untouched = Doc::at_original_state(doc);
    const bool verbatim = untouched && (mode != 2 || plain_options(options));
    if (verbatim && !doc.redacted) {
        c.tier = 1;
        return c;
    }
    // (3) Read-only documents.
    if (doc.damaged_encryption) {
        c.refusal =
            "refused before writing — the file's encryption dictionary is damaged, so its content cannot be "
            "decrypted reliably; this document is read-only";
        return c;
    }
    // (4)-(6) An appended revision, or the rebuild and why.
    c.tier = 3;
    if (mode == 2) {
        if (untouched && options.rewrite)
            c.notes.push_back(
                "CO-1571: rewrite requested on an untouched document — the tier-1 verbatim shortcut was skipped "
                "and the output is a re-serialization of the model");
        if (verbatim) c.notes.push_back(kRedactionNote);
    } else if (doc.redacted) {
        c.notes.push_back(kRedactionNote);
    } else {
        c.point = detail::append_point(doc);
        if (c.point.refusal.empty())
            c.tier = 2;
        else
            c.notes.push_back("incremental refused: " + c.point.refusal);
    }
    return c;
}

SaveResult assemble_tiers(Doc& doc, int32_t mode, const SaveOptions& options) {
    TierChoice choice = choose_tier(doc, mode, options);
    if (choice.tier == 0) return refuse(choice.refusal);
    if (choice.tier == 1) {
        SaveResult r;
        r.ok = true;
        r.shared = SavedBytes(doc.shared_source(), std::string());
        r.report.tier = 1;
        return r;
    }
    detail::Plan plan;
    try {
        plan = detail::build_plan(doc);
    } catch (const detail::PrewriteError& e) {
        return refuse(std::string("refused before writing — ") + e.what());
    }
    std::vector<std::string> notes = std::move(choice.notes);
    const SaveOptions full_options = mode == 2 ? options : SaveOptions();
    if (choice.tier == 2) {
        // What only writing finds sends the save to the rebuild: the caller
        // learns it from the report's tier (and its note), not beforehand.
        SaveReport report = plan.report;
        report.tier = 2;
        detail::TierOutput out;
        std::string failure;
        try {
            out = detail::write_incremental(doc, plan, choice.point, report);
            failure = out.ok ? "" : out.error;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (failure.empty()) {
            detail::ReadBack how;
            how.strict = doc.open_warnings().empty();
            std::string v = detail::validate_output(doc, plan.pages, out.bytes, how);
            if (!v.empty()) failure = "the appended revision did not validate: " + v;
        }
        if (failure.empty()) {
            SaveResult r;
            r.ok = true;
            r.shared = std::move(out.bytes);
            r.report = std::move(report);
            return r;
        }
        notes.push_back("incremental fell back to full: " + failure);
    }

    // Tier 3.
    SaveReport report;
    detail::TierOutput out = detail::assemble_full(doc, full_options, report, &plan);
    if (!out.ok) return refuse("refused before writing — " + out.error);
    report.tier = 3;
    notes.insert(notes.end(), report.notes.begin(), report.notes.end());
    report.notes = std::move(notes);
    // (7) The output must read back.
    std::string v = detail::validate_output(doc, plan.pages, out.bytes, full_read_back(doc, full_options));
    if (!v.empty()) return refuse("refused after assembly — the output did not validate: " + v);
    SaveResult r;
    r.ok = true;
    r.shared = std::move(out.bytes);
    r.report = std::move(report);
    return r;
}

}  // namespace

int32_t planned_tier(const Doc& doc, int32_t mode, const SaveOptions& options) {
    try {
        return choose_tier(doc, mode, options).tier;
    } catch (const std::exception&) {
        return 0;  // the assembly refuses as well
    }
}

SaveResult Doc::assemble_shared(Doc& doc, int32_t mode, const SaveOptions& options) {
    try {
        return assemble_tiers(doc, mode, options);
    } catch (const std::exception& e) {
        return refuse(std::string("unexpected failure: ") + e.what());
    }
}

SaveResult Doc::assemble(Doc& doc, int32_t mode, const SaveOptions& options) {
    SaveResult r = assemble_shared(doc, mode, options);
    if (r.ok) {
        try {
            r.bytes = r.shared.str();
        } catch (const std::exception& e) {
            return refuse(std::string("unexpected failure: ") + e.what());
        }
    }
    r.shared = SavedBytes();
    return r;
}

SaveResult Doc::assemble_default(Doc& doc, int32_t mode) { return assemble(doc, mode, SaveOptions()); }

std::string format_save_report(const SaveReport& r) {
    char line[640];
    std::snprintf(line, sizeof line,
                  "tier=%d%s objects_appended=%d pages_reparented=%d pages_content=%d pages_resources=%d "
                  "pages_annots=%d pages_cropped=%d pages_rotated=%d pages_imported=%d objects_minted=%d "
                  "objects_overridden=%d%s",
                  r.tier, r.tier == 2 ? (r.xref_stream ? " xref=stream" : " xref=table") : "", r.objects_appended,
                  r.pages_reparented, r.pages_content, r.pages_resources, r.pages_annots, r.pages_cropped,
                  r.pages_rotated, r.pages_imported, r.objects_minted, r.objects_overridden,
                  r.tree_flattened ? " tree=flattened" : "");
    std::string out = line;
    if (r.outline_items != 0 || r.outline_written != 0) {
        std::snprintf(line, sizeof line, " outline_items=%d outline_written=%d", r.outline_items, r.outline_written);
        out += line;
    }
    if (r.images_seen != 0 || r.images_recompressed != 0 || r.images_skipped != 0) {
        std::snprintf(line, sizeof line, " images_seen=%d images_recompressed=%d images_skipped=%d image_bytes=%lld->%lld",
                      r.images_seen, r.images_recompressed, r.images_skipped,
                      static_cast<long long>(r.image_bytes_before), static_cast<long long>(r.image_bytes_after));
        out += line;
    }
    for (const std::string& note : r.notes) out += "; " + note;
    return out;
}

}  // namespace pdfm
