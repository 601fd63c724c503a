/*
 * Turns the text of a snapshot into a typed record, or into nothing. The text is parsed without
 * exceptions, then a list of fields binds JSON keys to struct members, and the member's own type
 * says whether a key may be absent. Nested records and arrays are decoded by callbacks that return
 * none on a mismatch, and that failure is carried outwards until the whole decode gives none. No
 * state is kept between calls.
 */
#include "pdfui/docinfo/docinfo_records.h"

#include <nlohmann/json.hpp>

#include "app/controller/strict_json.h"
#include "pdfui/common/strict_fields.h"

namespace vxm::pdfui {

namespace {

// With exceptions turned off, malformed text gives a discarded value instead of a throw. Such a
// value is neither an object nor an array, so the decoders can treat it like any other mismatch.
nlohmann::json docinfo_parse(std::string_view text) { return nlohmann::json::parse(text, nullptr, false); }

template <class T>
using docinfo_maybe = std::optional<T>;

// The overloads of this name are picked by record type inside docinfo_read. A new one must be
// declared above that template: argument-dependent lookup does not reach into an unnamed
// namespace.
void docinfo_fields(VXMStrictFields& f, VXMDocInfoMetaDTO& m) { f("key", m.key)("value", m.value); }

void docinfo_fields(VXMStrictFields& f, VXMDocInfoSizeDTO& s) {
  // Only the crop members are optional here, so a page without a crop box still decodes, while one
  // without "rotate" does not.
  f("w", s.w)("h", s.h)("cropW", s.cropW)("cropH", s.cropH)("rotate", s.rotate)("count", s.count);
  f("firstPage", s.firstPage);
}

void docinfo_fields(VXMStrictFields& f, VXMDocInfoFontDTO& x) {
  f("name", x.name)("family", x.family)("subset", x.subset)("subtype", x.subtype)("cidSubtype", x.cidSubtype);
  f("ordering", x.ordering)("encoding", x.encoding)("embedded", x.embedded)("program", x.program);
  f("programKind", x.programKind)("type3", x.type3)("unreadable", x.unreadable)("inForm", x.inForm)("pages", x.pages);
}

void docinfo_fields(VXMStrictFields& f, VXMDocInfoColorSpaceDTO& c) {
  f("family", c.family)("components", c.components)("detail", c.detail)("pages", c.pages)("fromImage", c.fromImage);
}

void docinfo_fields(VXMStrictFields& f, VXMDocInfoImagesDTO& i) {
  f("count", i.count)("withAlpha", i.withAlpha)("stencilMasks", i.stencilMasks)("maxPixels", i.maxPixels);
  f("bpc", i.bpc)("filters", i.filters)("spaces", i.spaces);
}

void docinfo_fields(VXMStrictFields& f, VXMDocInfoTransparencyDTO& t) {
  f("any", t.any)("pageGroups", t.pageGroups)("softMasks", t.softMasks)("constantAlpha", t.constantAlpha);
  f("blendModes", t.blendModes);
}

// The permission keys lack the "allow" of the members they fill ("print" sets allowPrint), unlike
// the security snapshot, whose keys carry it.
void docinfo_fields(VXMStrictFields& f, VXMDocInfoEncryptionDTO& e) {
  f("R", e.R)("P", e.P)("V", e.V)("streamMethod", e.streamMethod)("stringMethod", e.stringMethod);
  f("print", e.allowPrint)("printHighRes", e.allowPrintHighRes)("extract", e.allowExtract);
  f("accessibility", e.allowAccessibility)("modify", e.allowModify)("annotate", e.allowAnnotate);
  f("fillForms", e.allowFillForms)("assemble", e.allowAssemble);
}

// The record `item` holds, read by its type's fields.
template <class T>
docinfo_maybe<T> docinfo_read(const nlohmann::json& item) {
  return readStrictRecord<T>(item, [](VXMStrictFields& f, T& x) { docinfo_fields(f, x); });
}

// A required or optional member that is one record.
template <class T, class Read>
docinfo_maybe<T> docinfo_record(VXMStrictJSON& r, const char* key, bool required, Read read) {
  const nlohmann::json* value = r.member(key, required);
  // Absence gives none without a failure of its own; whether it fails the snapshot is decided by
  // `required` in the call above.
  if (!value) return std::nullopt;
  docinfo_maybe<T> decoded = read(*value);
  // A member that is present but does not decode fails the whole snapshot even when it is
  // optional. Otherwise a malformed "signatures" would read as a document with no signatures.
  if (!decoded) r.fail();
  return decoded;
}

}  // namespace

std::optional<VXMDocInfoDTO> decodeDocInfo(std::string_view text) {
  return readStrictRecord<VXMDocInfoDTO>(docinfo_parse(text), [](VXMStrictFields& f, VXMDocInfoDTO& d) {
    // Held by reference, so that a failure docinfo_record reports reaches this record's reader and
    // not a copy.
    VXMStrictJSON& r = f.reader;
    f("ok", d.ok)("version", d.version)("headerVersion", d.headerVersion)("catalogVersion", d.catalogVersion);
    f("fileSize", d.fileSize)("objects", d.objects)("pageCount", d.pageCount)("scannedPages", d.scannedPages);
    f("croppedPages", d.croppedPages)("linearized", d.linearized)("xmp", d.xmp)("pdfa", d.pdfa);
    f("tagged", d.tagged)("outline", d.outline)("acroForm", d.acroForm)("attachments", d.attachments);
    d.signatures = docinfo_record<VXMPdfSignatureInfo>(
        r, "signatures", false, [](const nlohmann::json& v) { return vxm_pdf_signature_info(v); });
    f("contentSpacesScanned", d.contentSpacesScanned)("outputIntents", d.outputIntents);
    d.encryption =
        docinfo_record<VXMDocInfoEncryptionDTO>(r, "encryption", false, docinfo_read<VXMDocInfoEncryptionDTO>);
    // An absent "meta" stays none while an empty array becomes an empty list; "sizes", "fonts" and
    // "colorSpaces" have no such distinction and must be there.
    d.meta = r.optionalArray("meta", docinfo_read<VXMDocInfoMetaDTO>);
    d.sizes = r.array("sizes", docinfo_read<VXMDocInfoSizeDTO>);
    f("fontsEmbedded", d.fontsEmbedded)("fontsNotEmbedded", d.fontsNotEmbedded);
    d.fonts = r.array("fonts", docinfo_read<VXMDocInfoFontDTO>);
    d.colorSpaces = r.array("colorSpaces", docinfo_read<VXMDocInfoColorSpaceDTO>);
    // The member is required, so the empty record from value_or only completes the assignment
    // after a failure; it does not stand for a document without images. The same holds for
    // transparency below.
    d.images = docinfo_record<VXMDocInfoImagesDTO>(r, "images", true, docinfo_read<VXMDocInfoImagesDTO>)
                   .value_or(VXMDocInfoImagesDTO());
    d.transparency =
        docinfo_record<VXMDocInfoTransparencyDTO>(r, "transparency", true, docinfo_read<VXMDocInfoTransparencyDTO>)
            .value_or(VXMDocInfoTransparencyDTO());
    f("notes", d.notes);
  });
}

std::optional<VXMDocInfoSubstCensusDTO> decodeSubstCensus(std::string_view text) {
  return readStrictRecord<VXMDocInfoSubstCensusDTO>(
      docinfo_parse(text), [](VXMStrictFields& f, VXMDocInfoSubstCensusDTO& c) {
        // The count is taken as the snapshot states it and is not compared with the length of
        // `fonts`.
        f("count", c.count);
        c.fonts = f.reader.array("fonts", [](const nlohmann::json& item) {
          return readStrictRecord<VXMDocInfoSubstDTO>(item, [](VXMStrictFields& g, VXMDocInfoSubstDTO& s) {
            g("requested", s.requested)("resolved", s.resolved)("pages", s.pages)("type3", s.type3);
            g("unreadable", s.unreadable);
          });
        });
      });
}

std::optional<std::vector<VXMDocInfoInkDTO>> decodeInks(std::string_view text) {
  const nlohmann::json j = docinfo_parse(text);
  // This snapshot is an array at the top level, so its shape is tested by hand; text that did not
  // parse also ends here.
  if (!j.is_array()) return std::nullopt;
  std::vector<VXMDocInfoInkDTO> inks;
  inks.reserve(j.size());
  for (const nlohmann::json& item : j) {
    docinfo_maybe<VXMDocInfoInkDTO> ink = readStrictRecord<VXMDocInfoInkDTO>(
        item, [](VXMStrictFields& f, VXMDocInfoInkDTO& x) { f("name", x.name)("process", x.process); });
    // One bad ink drops them all: of three inks, a second without "process" gives none, not a list
    // of two. An empty array is still a valid, empty list.
    if (!ink) return std::nullopt;
    inks.push_back(std::move(*ink));
  }
  return inks;
}

std::optional<VXMDocInfoSecurity> decodeSecurity(std::string_view text) {
  // No member of this record is optional, so a missing permission makes the snapshot absent
  // instead of reading as denied.
  return readStrictRecord<VXMDocInfoSecurity>(docinfo_parse(text), [](VXMStrictFields& f, VXMDocInfoSecurity& s) {
    f("encrypted", s.encrypted)("authored", s.authored)("R", s.R)("V", s.V)("method", s.method);
    f("requiresOpenPassword", s.requiresOpenPassword)("allowPrint", s.allowPrint)("allowCopy", s.allowCopy);
    f("allowAssemble", s.allowAssemble)("allowAnnotate", s.allowAnnotate)("allowForms", s.allowForms);
  });
}

std::optional<VXMDocInfoFormsDTO> decodeForms(std::string_view text) {
  return readStrictRecord<VXMDocInfoFormsDTO>(docinfo_parse(text), [](VXMStrictFields& f, VXMDocInfoFormsDTO& x) {
    f("acroForm", x.acroForm)("needAppearances", x.needAppearances)("xfa", x.xfa)("calcOrder", x.calcOrder);
    // Each field entry is a strict record too, but the list itself may be absent, which
    // makeDocumentRows treats like an empty one.
    x.fields = f.reader.optionalArray("fields", [](const nlohmann::json& item) {
      using Field = VXMDocInfoFormsDTO::Field;
      return readStrictRecord<Field>(item, [](VXMStrictFields& g, Field& field) {
        g("name", field.name)("kind", field.kind)("value", field.value)("fillable", field.fillable);
        g("refuse", field.refuse)("page", field.page);
      });
    });
    f("notes", x.notes)("std14", x.std14);
  });
}

}  // namespace vxm::pdfui
