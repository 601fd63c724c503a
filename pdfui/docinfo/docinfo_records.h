// The records of the Document Info palette: the five JSON snapshots the PDF
// model writes of an open document (document information, substituted
// fonts, inks, security, form fields), decoded strictly. A required member
// that is missing or null, or any member of another type, fails the whole
// snapshot, which then counts as absent; optional members missing or null
// are none; members a record does not name are ignored. Nothing has a
// default value. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/controller/pdf_signature_warning.h"

namespace vxm::pdfui {

struct VXMDocInfoMetaDTO {
  std::string key, value;
  bool operator==(const VXMDocInfoMetaDTO&) const = default;
};

// One distinct page geometry in points (the crop box only when cropped).
struct VXMDocInfoSizeDTO {
  double w = 0, h = 0;
  std::optional<double> cropW, cropH;
  int64_t rotate = 0, count = 0, firstPage = 0;
  bool operator==(const VXMDocInfoSizeDTO&) const = default;
};

struct VXMDocInfoFontDTO {
  std::optional<std::string> name, family;
  bool subset = false;
  std::optional<std::string> subtype, cidSubtype, ordering, encoding;
  bool embedded = false;
  std::optional<std::string> program, programKind;
  bool type3 = false, unreadable = false, inForm = false;
  int64_t pages = 0;
  bool operator==(const VXMDocInfoFontDTO&) const = default;
};

struct VXMDocInfoColorSpaceDTO {
  std::optional<std::string> family;
  int64_t components = 0;
  std::optional<std::string> detail;
  int64_t pages = 0;
  bool fromImage = false;
  bool operator==(const VXMDocInfoColorSpaceDTO&) const = default;
};

struct VXMDocInfoImagesDTO {
  int64_t count = 0, withAlpha = 0, stencilMasks = 0, maxPixels = 0;
  std::vector<int64_t> bpc;
  std::vector<std::string> filters, spaces;
  bool operator==(const VXMDocInfoImagesDTO&) const = default;
};

struct VXMDocInfoTransparencyDTO {
  bool any = false;
  int64_t pageGroups = 0, softMasks = 0, constantAlpha = 0;
  std::vector<std::string> blendModes;
  bool operator==(const VXMDocInfoTransparencyDTO&) const = default;
};

// The encryption parameters; its JSON keys are "R", "P", "V",
// "streamMethod", "stringMethod", "print", "printHighRes", "extract",
// "accessibility", "modify", "annotate", "fillForms" and "assemble".
struct VXMDocInfoEncryptionDTO {
  int64_t R = 0, P = 0, V = 0;
  std::optional<std::string> streamMethod, stringMethod;
  bool allowPrint = false, allowPrintHighRes = false, allowExtract = false, allowAccessibility = false,
       allowModify = false, allowAnnotate = false, allowFillForms = false, allowAssemble = false;
  bool operator==(const VXMDocInfoEncryptionDTO&) const = default;
};

// The document information snapshot (documentInfoJSON).
struct VXMDocInfoDTO {
  bool ok = false;
  std::optional<std::string> version, headerVersion, catalogVersion;
  int64_t fileSize = 0, objects = 0, pageCount = 0, scannedPages = 0, croppedPages = 0;
  bool linearized = false, xmp = false;
  std::optional<std::string> pdfa;
  std::optional<bool> tagged;
  bool outline = false, acroForm = false, attachments = false;
  std::optional<VXMPdfSignatureInfo> signatures;
  bool contentSpacesScanned = false;
  std::optional<std::vector<std::string>> outputIntents;
  std::optional<VXMDocInfoEncryptionDTO> encryption;
  std::optional<std::vector<VXMDocInfoMetaDTO>> meta;
  std::vector<VXMDocInfoSizeDTO> sizes;
  int64_t fontsEmbedded = 0, fontsNotEmbedded = 0;
  std::vector<VXMDocInfoFontDTO> fonts;
  std::vector<VXMDocInfoColorSpaceDTO> colorSpaces;
  VXMDocInfoImagesDTO images;
  VXMDocInfoTransparencyDTO transparency;
  std::vector<std::string> notes;
  bool operator==(const VXMDocInfoDTO&) const = default;
};

// The substituted-fonts snapshot (substitutedFontsJSON).
struct VXMDocInfoSubstDTO {
  std::string requested;
  std::optional<std::string> resolved;
  int64_t pages = 0;
  std::optional<bool> type3, unreadable;
  bool operator==(const VXMDocInfoSubstDTO&) const = default;
};
struct VXMDocInfoSubstCensusDTO {
  int64_t count = 0;
  std::vector<VXMDocInfoSubstDTO> fonts;
  bool operator==(const VXMDocInfoSubstCensusDTO&) const = default;
};

// One ink of documentInksJSON (an array of them).
struct VXMDocInfoInkDTO {
  std::string name;
  bool process = false;
  bool operator==(const VXMDocInfoInkDTO&) const = default;
};

// The security snapshot (securityInfoJSON); every member required.
struct VXMDocInfoSecurity {
  bool encrypted = false;
  bool authored = false;  // the settings in effect come from an unsaved change
  int64_t R = 0, V = 0;
  std::string method;
  bool requiresOpenPassword = false;
  bool allowPrint = false, allowCopy = false, allowAssemble = false, allowAnnotate = false, allowForms = false;
  bool operator==(const VXMDocInfoSecurity&) const = default;
};

// The forms snapshot (formFieldsJSON).
struct VXMDocInfoFormsDTO {
  struct Field {
    std::string name, kind, value;
    bool fillable = false;
    std::string refuse;
    int64_t page = 0;
    bool operator==(const Field&) const = default;
  };
  bool acroForm = false;
  std::optional<bool> needAppearances, xfa, calcOrder;
  std::optional<std::vector<Field>> fields;
  std::optional<std::vector<std::string>> notes, std14;
  bool operator==(const VXMDocInfoFormsDTO&) const = default;
};

// Each decodes the UTF-8 text of its snapshot; none when it does not decode.
std::optional<VXMDocInfoDTO> decodeDocInfo(std::string_view text);
std::optional<VXMDocInfoSubstCensusDTO> decodeSubstCensus(std::string_view text);
std::optional<std::vector<VXMDocInfoInkDTO>> decodeInks(std::string_view text);
std::optional<VXMDocInfoSecurity> decodeSecurity(std::string_view text);
std::optional<VXMDocInfoFormsDTO> decodeForms(std::string_view text);

}  // namespace vxm::pdfui
