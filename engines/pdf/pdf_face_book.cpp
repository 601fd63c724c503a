/*
 * Asks fontconfig for scalable faces by one property at a time and turns the answers into family
 * members, style tables and the face behind a name. Each lookup goes through access_, which lends
 * the configuration to a callback, and the results are copied out before fontconfig's own objects
 * are freed. familyFaces and boxFace build on those listings and remember their answers in two
 * maps, which have no lock of their own. faceName reads the remembered table, while members lists
 * afresh on each call.
 */
#include "engines/pdf/pdf_face_book.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "gfx/font_manager.h"

namespace {

// Destroys the pattern when the scope ends, on early returns too. Keep it as a local and don't
// copy it, since a copy would destroy the same pattern again.
struct FaceBookPattern {
  FcPattern* p = nullptr;
  ~FaceBookPattern() {
    if (p) FcPatternDestroy(p);
  }
};
struct FaceBookSet {
  FcFontSet* s = nullptr;
  ~FaceBookSet() {
    if (s) FcFontSetDestroy(s);
  }
};
struct FaceBookObjects {
  FcObjectSet* o = nullptr;
  ~FaceBookObjects() {
    if (o) FcObjectSetDestroy(o);
  }
};

std::string face_book_string(FcPattern* p, const char* object, int id = 0) {
  FcChar8* s = nullptr;
  // The string still belongs to the pattern, so it is copied here. A missing value and an empty
  // one look the same to the caller.
  if (FcPatternGetString(p, object, id, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

int face_book_int(FcPattern* p, const char* object, int fallback) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

bool face_book_same(const std::string& a, const std::string& b) {
  // The size test comes first because std::equal reads as many bytes from b as a has. The unsigned
  // char parameters keep bytes above 127 in the range std::tolower accepts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string face_book_trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// One listed face with what the book reads of it.
struct FaceBookFace {
  std::vector<std::string> families;
  std::string psName, fullName, style;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  bool bold() const { return weight >= FC_WEIGHT_BOLD; }
  bool italic() const { return slant == FC_SLANT_ITALIC || slant == FC_SLANT_OBLIQUE; }
};

// The scalable faces whose `object` is `value` (fontconfig compares without
// case), one per PostScript name, sorted by weight, slant and PostScript name.
std::vector<FaceBookFace> face_book_list(void* config, const char* object, const std::string& value) {
  std::vector<FaceBookFace> out;
  // fontconfig takes a null configuration to mean the current default one, so without this test a
  // book that has none would list the system's fonts.
  if (!config || value.empty()) return out;
  FaceBookPattern pat{FcPatternCreate()};
  FcPatternAddString(pat.p, object, reinterpret_cast<const FcChar8*>(value.c_str()));
  FcPatternAddBool(pat.p, FC_SCALABLE, FcTrue);
  // Listed patterns carry just the properties named here. Reading another one in the loop below
  // needs its name added to this call, before the closing nullptr.
  FaceBookObjects os{FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_WEIGHT, FC_SLANT,
                                      nullptr)};
  FaceBookSet set{FcFontList(static_cast<FcConfig*>(config), pat.p, os.o)};
  if (!set.s) return out;
  for (int i = 0; i < set.s->nfont; ++i) {
    FcPattern* f = set.s->fonts[i];
    FaceBookFace face;
    // A face can have several family names, for instance one per language. Ids count up from 0
    // until the first missing or empty name.
    for (int id = 0;; ++id) {
      std::string family = face_book_string(f, FC_FAMILY, id);
      if (family.empty()) break;
      face.families.push_back(std::move(family));
    }
    face.psName = face_book_string(f, FC_POSTSCRIPT_NAME);
    face.fullName = face_book_string(f, FC_FULLNAME);
    face.style = face_book_string(f, FC_STYLE);
    face.weight = face_book_int(f, FC_WEIGHT, FC_WEIGHT_REGULAR);
    face.slant = face_book_int(f, FC_SLANT, FC_SLANT_ROMAN);
    if (face.psName.empty()) continue;
    out.push_back(std::move(face));
  }
  std::sort(out.begin(), out.end(), [](const FaceBookFace& a, const FaceBookFace& b) {
    return std::tie(a.weight, a.slant, a.psName) < std::tie(b.weight, b.slant, b.psName);
  });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const FaceBookFace& a, const FaceBookFace& b) { return a.psName == b.psName; }),
            out.end());
  return out;
}

// The same through a book's access to its configuration.
std::vector<FaceBookFace> face_book_list(const std::function<void(const std::function<void(void*)>&)>& access,
                                         const char* object, const std::string& value) {
  std::vector<FaceBookFace> out;
  // The callback writes to a local by reference, so access has to run it before returning. If it
  // is handed null, the list stays empty.
  access([&](void* config) { out = face_book_list(config, object, value); });
  return out;
}

}  // namespace

VXMPdfFaceBook::VXMPdfFaceBook(ConfigAccess access, void* owned) : access_(std::move(access)), owned_(owned) {}

// Only a configuration the book was given to own is destroyed; the shared book passes null and
// leaves its configuration to the font manager.
VXMPdfFaceBook::~VXMPdfFaceBook() {
  if (owned_) FcConfigDestroy(static_cast<FcConfig*>(owned_));
}

std::shared_ptr<VXMPdfFaceBook> VXMPdfFaceBook::shared() {
  // The font lookup's configuration: the same system fonts, loaded once.
  static const std::shared_ptr<VXMPdfFaceBook> book(new VXMPdfFaceBook(
      [](const std::function<void(void*)>& use) { gfx::FontManager::Default().withConfig(use); }, nullptr));
  return book;
}

std::shared_ptr<VXMPdfFaceBook> VXMPdfFaceBook::fromConfigFile(const std::string& path) {
  FcConfig* config = FcConfigCreate();
  // Parsing only reads the settings; FcConfigBuildFonts then scans for the fonts they name. If
  // either fails, the half-loaded configuration is dropped for a new empty one, so no partial font
  // list is used.
  if (config && !(FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) &&
                  FcConfigBuildFonts(config))) {
    FcConfigDestroy(config);
    config = FcConfigCreate();
  }
  return std::shared_ptr<VXMPdfFaceBook>(
      new VXMPdfFaceBook([config](const std::function<void(void*)>& use) { use(config); }, config));
}

std::vector<VXMPdfFaceBook::Member> VXMPdfFaceBook::members(const std::string& family) const {
  std::vector<Member> out;
  for (const FaceBookFace& f : face_book_list(access_, FC_FAMILY, family))
    out.push_back({f.psName, f.style, f.bold(), f.italic()});
  return out;
}

const std::map<int, std::string>& VXMPdfFaceBook::familyFaces(const std::string& family) {
  auto it = families_.find(family);
  if (it != families_.end()) return it->second;
  std::map<int, std::string> table;
  // A bold italic member gets 1 + 2 = 3. emplace leaves a taken code alone: with Bold at weight
  // 200 and Black at 210, both code 1, Bold is listed first and stays.
  for (const Member& m : members(family)) table.emplace((m.bold ? 1 : 0) + (m.italic ? 2 : 0), m.psName);
  // An empty table is remembered as well. The returned reference stays valid while other families
  // are added, because std::map doesn't move its entries.
  return families_.emplace(family, std::move(table)).first->second;
}

std::optional<std::string> VXMPdfFaceBook::faceName(const std::string& family, bool bold, bool italic) {
  const std::map<int, std::string>& table = familyFaces(family);
  auto it = table.find((bold ? 1 : 0) + (italic ? 2 : 0));
  // There is no fallback to a near style: asking for italic alone looks up code 2 and nothing
  // else.
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<VXMPdfFaceBook::BoxFace> VXMPdfFaceBook::boxFace(const std::string& name) {
  const std::string trimmed = face_book_trim(name);
  if (trimmed.empty()) return std::nullopt;
  auto cached = boxFaces_.find(trimmed);
  if (cached != boxFaces_.end()) return cached->second;

  // The face the name names: by PostScript name, by full name, else the
  // family's regular member (the upright face nearest the regular weight).
  std::optional<FaceBookFace> found;
  // Each listed face is compared again, so a match means equal text apart from case, whatever the
  // listing let through.
  for (const FaceBookFace& f : face_book_list(access_, FC_POSTSCRIPT_NAME, trimmed))
    if (face_book_same(f.psName, trimmed)) {
      found = f;
      break;
    }
  if (!found)
    for (const FaceBookFace& f : face_book_list(access_, FC_FULLNAME, trimmed))
      if (face_book_same(f.fullName, trimmed)) {
        found = f;
        break;
      }
  std::string family;
  if (!found) {
    for (const FaceBookFace& f : face_book_list(access_, FC_FAMILY, trimmed)) {
      auto named = std::find_if(f.families.begin(), f.families.end(),
                                [&](const std::string& x) { return face_book_same(x, trimmed); });
      if (named == f.families.end()) continue;
      // Italic costs 1000, more than any gap between fontconfig weights. With regular at 80, an
      // upright bold at 200 scores 120 and a regular italic 1000, so the upright bold wins. On a
      // tie the face listed earlier stays.
      auto distance = [](const FaceBookFace& x) { return (x.italic() ? 1000 : 0) + std::abs(x.weight - FC_WEIGHT_REGULAR); };
      if (!found || distance(f) < distance(*found)) {
        found = f;
        family = *named;
      }
    }
  }
  if (!found || found->families.empty()) return std::nullopt;
  BoxFace face;
  // family is set only by the family search and holds the font's own spelling, not the caller's. A
  // face found by PostScript or full name takes its first family name.
  face.family = family.empty() ? found->families.front() : family;
  face.psName = found->psName;
  face.bold = found->bold();
  face.italic = found->italic();
  for (const Member& m : members(face.family))
    if (face_book_same(m.psName, face.psName)) {
      face.style = m.style;
      face.bold = m.bold;
      face.italic = m.italic;
      break;
    }
  // Only successes get here. The key is the trimmed name with its case kept, so two spellings of
  // one name are stored separately.
  return boxFaces_.emplace(trimmed, face).first->second;
}
