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

// Why a save that could append a revision rebuilds the file instead; ""
// when it can append one.
std::string incremental_refusal(const Doc& doc) {
    if (doc.authored_security.present)
        return "security change: written by the full rebuild (an encryption change has no incremental "
               "expression)";
    if (doc.encrypted_at_open)
        return "encrypted file: incremental append would need the file's encryption keys (P3 uses the full "
               "rebuild instead)";
    if (detail::find_startxref(doc.source()) < 0) return "no parseable startxref in the file tail";
    return "";
}

SaveResult assemble_tiers(Doc& doc, int32_t mode, const SaveOptions& options) {
    // (1) Nothing to assemble from.
    if (doc.source().empty() || !doc.qpdf)
        return refuse("refused before writing — the document is not open (no decoded bytes)");
    if (mode < 0 || mode > 2) return refuse("refused before writing — unknown save mode " + std::to_string(mode));

    // (2) The file as opened. A document that was redacted is never kept as
    // it was opened: the file still holds the un-redacted content.
    const bool untouched = Doc::at_original_state(doc);
    const bool verbatim = untouched && (mode != 2 || plain_options(options));
    if (verbatim && !doc.redacted) {
        SaveResult r;
        r.ok = true;
        r.shared = SavedBytes(doc.shared_source(), std::string());
        r.report.tier = 1;
        return r;
    }

    // (3) Read-only documents and pre-write checks.
    if (doc.damaged_encryption)
        return refuse(
            "refused before writing — the file's encryption dictionary is damaged, so its content cannot be "
            "decrypted reliably; this document is read-only");
    detail::Plan plan;
    try {
        plan = detail::build_plan(doc);
    } catch (const detail::PrewriteError& e) {
        return refuse(std::string("refused before writing — ") + e.what());
    }

    // (4)-(6) Choose the tier.
    std::vector<std::string> notes;
    SaveOptions full_options;  // defaults unless mode 2
    const char* redaction_note =
        "redaction forced the full rewrite: an incremental update would keep the un-redacted content stream in "
        "the file";
    if (mode == 2) {
        full_options = options;
        if (untouched && options.rewrite)
            notes.push_back(
                "CO-1571: rewrite requested on an untouched document — the tier-1 verbatim shortcut was skipped "
                "and the output is a re-serialization of the model");
        if (verbatim) notes.push_back(redaction_note);
    } else if (doc.redacted) {
        notes.push_back(redaction_note);
    } else {
        const std::string reason = incremental_refusal(doc);
        if (!reason.empty()) {
            notes.push_back("incremental refused: " + reason);
        } else {
            SaveReport report = plan.report;
            report.tier = 2;
            detail::TierOutput out;
            std::string failure;
            try {
                out = detail::write_incremental(doc, plan, report);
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
    if (doc.source().empty() || !doc.qpdf || mode < 0 || mode > 2) return 0;
    const bool untouched = Doc::at_original_state(doc);
    if (untouched && (mode != 2 || plain_options(options)) && !doc.redacted) return 1;
    if (doc.damaged_encryption) return 0;  // refused before writing
    if (mode == 2 || doc.redacted || doc.repaired() || !incremental_refusal(doc).empty()) return 3;
    return 2;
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
