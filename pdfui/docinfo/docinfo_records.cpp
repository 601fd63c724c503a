#include "pdfui/docinfo/docinfo_records.h"

#include <nlohmann/json.hpp>

#include "app/controller/strict_json.h"

namespace vxm::pdfui {

namespace {

nlohmann::json docinfo_parse(std::string_view text) { return nlohmann::json::parse(text, nullptr, false); }

template <class T>
using docinfo_maybe = std::optional<T>;

docinfo_maybe<VXMDocInfoMetaDTO> docinfo_meta(const nlohmann::json& item) {
  VXMStrictJSON r(item);
  VXMDocInfoMetaDTO m{r.text("key"), r.text("value")};
  if (!r.ok()) return std::nullopt;
  return m;
}

docinfo_maybe<VXMDocInfoSizeDTO> docinfo_size(const nlohmann::json& item) {
  VXMStrictJSON r(item);
  VXMDocInfoSizeDTO s;
  s.w = r.number("w");
  s.h = r.number("h");
  s.cropW = r.optionalNumber("cropW");
  s.cropH = r.optionalNumber("cropH");
  s.rotate = r.integer("rotate");
  s.count = r.integer("count");
  s.firstPage = r.integer("firstPage");
  if (!r.ok()) return std::nullopt;
  return s;
}

docinfo_maybe<VXMDocInfoFontDTO> docinfo_font(const nlohmann::json& item) {
  VXMStrictJSON r(item);
  VXMDocInfoFontDTO f;
  f.name = r.optionalText("name");
  f.family = r.optionalText("family");
  f.subset = r.boolean("subset");
  f.subtype = r.optionalText("subtype");
  f.cidSubtype = r.optionalText("cidSubtype");
  f.ordering = r.optionalText("ordering");
  f.encoding = r.optionalText("encoding");
  f.embedded = r.boolean("embedded");
  f.program = r.optionalText("program");
  f.programKind = r.optionalText("programKind");
  f.type3 = r.boolean("type3");
  f.unreadable = r.boolean("unreadable");
  f.inForm = r.boolean("inForm");
  f.pages = r.integer("pages");
  if (!r.ok()) return std::nullopt;
  return f;
}

docinfo_maybe<VXMDocInfoColorSpaceDTO> docinfo_color_space(const nlohmann::json& item) {
  VXMStrictJSON r(item);
  VXMDocInfoColorSpaceDTO c;
  c.family = r.optionalText("family");
  c.components = r.integer("components");
  c.detail = r.optionalText("detail");
  c.pages = r.integer("pages");
  c.fromImage = r.boolean("fromImage");
  if (!r.ok()) return std::nullopt;
  return c;
}

docinfo_maybe<VXMDocInfoImagesDTO> docinfo_images(const nlohmann::json& item) {
  VXMStrictJSON r(item);
  VXMDocInfoImagesDTO i;
  i.count = r.integer("count");
  i.withAlpha = r.integer("withAlpha");
  i.stencilMasks = r.integer("stencilMasks");
  i.maxPixels = r.integer("maxPixels");
  i.bpc = r.array("bpc", vxm_strict_integer);
  i.filters = r.array("filters", vxm_strict_text);
  i.spaces = r.array("spaces", vxm_strict_text);
  if (!r.ok()) return std::nullopt;
  return i;
}

docinfo_maybe<VXMDocInfoTransparencyDTO> docinfo_transparency(const nlohmann::json& item) {
  VXMStrictJSON r(item);
  VXMDocInfoTransparencyDTO t;
  t.any = r.boolean("any");
  t.pageGroups = r.integer("pageGroups");
  t.softMasks = r.integer("softMasks");
  t.constantAlpha = r.integer("constantAlpha");
  t.blendModes = r.array("blendModes", vxm_strict_text);
  if (!r.ok()) return std::nullopt;
  return t;
}

docinfo_maybe<VXMDocInfoEncryptionDTO> docinfo_encryption(const nlohmann::json& item) {
  VXMStrictJSON r(item);
  VXMDocInfoEncryptionDTO e;
  e.R = r.integer("R");
  e.P = r.integer("P");
  e.V = r.integer("V");
  e.streamMethod = r.optionalText("streamMethod");
  e.stringMethod = r.optionalText("stringMethod");
  e.allowPrint = r.boolean("print");
  e.allowPrintHighRes = r.boolean("printHighRes");
  e.allowExtract = r.boolean("extract");
  e.allowAccessibility = r.boolean("accessibility");
  e.allowModify = r.boolean("modify");
  e.allowAnnotate = r.boolean("annotate");
  e.allowFillForms = r.boolean("fillForms");
  e.allowAssemble = r.boolean("assemble");
  if (!r.ok()) return std::nullopt;
  return e;
}

// A required or optional member that is one record.
template <class T, class Read>
docinfo_maybe<T> docinfo_record(VXMStrictJSON& r, const char* key, bool required, Read read) {
  const nlohmann::json* value = r.member(key, required);
  if (!value) return std::nullopt;
  docinfo_maybe<T> decoded = read(*value);
  if (!decoded) r.fail();
  return decoded;
}

}  // namespace

std::optional<VXMDocInfoDTO> decodeDocInfo(std::string_view text) {
  const nlohmann::json j = docinfo_parse(text);
  VXMStrictJSON r(j);
  VXMDocInfoDTO d;
  d.ok = r.boolean("ok");
  d.version = r.optionalText("version");
  d.headerVersion = r.optionalText("headerVersion");
  d.catalogVersion = r.optionalText("catalogVersion");
  d.fileSize = r.integer("fileSize");
  d.objects = r.integer("objects");
  d.pageCount = r.integer("pageCount");
  d.scannedPages = r.integer("scannedPages");
  d.croppedPages = r.integer("croppedPages");
  d.linearized = r.boolean("linearized");
  d.xmp = r.boolean("xmp");
  d.pdfa = r.optionalText("pdfa");
  d.tagged = r.optionalBoolean("tagged");
  d.outline = r.boolean("outline");
  d.acroForm = r.boolean("acroForm");
  d.attachments = r.boolean("attachments");
  d.signatures = docinfo_record<VXMPdfSignatureInfo>(
      r, "signatures", false, [](const nlohmann::json& v) { return vxm_pdf_signature_info(v); });
  d.contentSpacesScanned = r.boolean("contentSpacesScanned");
  d.outputIntents = r.optionalArray("outputIntents", vxm_strict_text);
  d.encryption = docinfo_record<VXMDocInfoEncryptionDTO>(r, "encryption", false, docinfo_encryption);
  d.meta = r.optionalArray("meta", docinfo_meta);
  d.sizes = r.array("sizes", docinfo_size);
  d.fontsEmbedded = r.integer("fontsEmbedded");
  d.fontsNotEmbedded = r.integer("fontsNotEmbedded");
  d.fonts = r.array("fonts", docinfo_font);
  d.colorSpaces = r.array("colorSpaces", docinfo_color_space);
  d.images = docinfo_record<VXMDocInfoImagesDTO>(r, "images", true, docinfo_images).value_or(VXMDocInfoImagesDTO());
  d.transparency = docinfo_record<VXMDocInfoTransparencyDTO>(r, "transparency", true, docinfo_transparency)
                       .value_or(VXMDocInfoTransparencyDTO());
  d.notes = r.array("notes", vxm_strict_text);
  if (!r.ok()) return std::nullopt;
  return d;
}

std::optional<VXMDocInfoSubstCensusDTO> decodeSubstCensus(std::string_view text) {
  const nlohmann::json j = docinfo_parse(text);
  VXMStrictJSON r(j);
  VXMDocInfoSubstCensusDTO c;
  c.count = r.integer("count");
  c.fonts = r.array("fonts", [](const nlohmann::json& item) -> docinfo_maybe<VXMDocInfoSubstDTO> {
    VXMStrictJSON f(item);
    VXMDocInfoSubstDTO s;
    s.requested = f.text("requested");
    s.resolved = f.optionalText("resolved");
    s.pages = f.integer("pages");
    s.type3 = f.optionalBoolean("type3");
    s.unreadable = f.optionalBoolean("unreadable");
    if (!f.ok()) return std::nullopt;
    return s;
  });
  if (!r.ok()) return std::nullopt;
  return c;
}

std::optional<std::vector<VXMDocInfoInkDTO>> decodeInks(std::string_view text) {
  const nlohmann::json j = docinfo_parse(text);
  if (!j.is_array()) return std::nullopt;
  std::vector<VXMDocInfoInkDTO> inks;
  inks.reserve(j.size());
  for (const nlohmann::json& item : j) {
    VXMStrictJSON r(item);
    VXMDocInfoInkDTO ink{r.text("name"), r.boolean("process")};
    if (!r.ok()) return std::nullopt;
    inks.push_back(std::move(ink));
  }
  return inks;
}

std::optional<VXMDocInfoSecurity> decodeSecurity(std::string_view text) {
  const nlohmann::json j = docinfo_parse(text);
  VXMStrictJSON r(j);
  VXMDocInfoSecurity s;
  s.encrypted = r.boolean("encrypted");
  s.authored = r.boolean("authored");
  s.R = r.integer("R");
  s.V = r.integer("V");
  s.method = r.text("method");
  s.requiresOpenPassword = r.boolean("requiresOpenPassword");
  s.allowPrint = r.boolean("allowPrint");
  s.allowCopy = r.boolean("allowCopy");
  s.allowAssemble = r.boolean("allowAssemble");
  s.allowAnnotate = r.boolean("allowAnnotate");
  s.allowForms = r.boolean("allowForms");
  if (!r.ok()) return std::nullopt;
  return s;
}

std::optional<VXMDocInfoFormsDTO> decodeForms(std::string_view text) {
  const nlohmann::json j = docinfo_parse(text);
  VXMStrictJSON r(j);
  VXMDocInfoFormsDTO f;
  f.acroForm = r.boolean("acroForm");
  f.needAppearances = r.optionalBoolean("needAppearances");
  f.xfa = r.optionalBoolean("xfa");
  f.calcOrder = r.optionalBoolean("calcOrder");
  f.fields = r.optionalArray("fields", [](const nlohmann::json& item) -> docinfo_maybe<VXMDocInfoFormsDTO::Field> {
    VXMStrictJSON x(item);
    VXMDocInfoFormsDTO::Field field;
    field.name = x.text("name");
    field.kind = x.text("kind");
    field.value = x.text("value");
    field.fillable = x.boolean("fillable");
    field.refuse = x.text("refuse");
    field.page = x.integer("page");
    if (!x.ok()) return std::nullopt;
    return field;
  });
  f.notes = r.optionalArray("notes", vxm_strict_text);
  f.std14 = r.optionalArray("std14", vxm_strict_text);
  if (!r.ok()) return std::nullopt;
  return f;
}

}  // namespace vxm::pdfui
