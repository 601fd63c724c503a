// The signing group: signature pictures fitted into spots and boxes, what
// signing can use, and signed copies made with IDs of a memory store and
// checked by poppler's pdfsig. The open document never changes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "pdf/sign/facade.h"
#include "pdf/sign/id_store.h"
#include "pdf/signed_file.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

// Passes every call to a memory store; while a key is read (the signing
// moment) it notes the files in the snapshot folder with their modes.
class WatchingIdStore final : public pdfsig::IdStore {
 public:
  pdfsig::IdStoreStatus list(std::vector<std::string>& a, std::string& e) override { return inner->list(a, e); }
  // Noting happens before the call goes on to the inner store, so the list shows the folder as it
  // stood when the key was asked for. The error code form of the iterator makes a missing folder
  // count as an empty one. Entries add up over several reads, since nothing clears them.
  pdfsig::IdStoreStatus get(const std::string& account, std::string& secret, std::string& e) override {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
      // lstat describes a symbolic link itself and not its target, so a link in the folder would
      // fail the regular-file check made on these modes later.
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      // st_mode holds the file type together with the permission bits; the reader takes them apart
      // with S_ISDIR, S_ISREG and a 0777 mask.
      seen.emplace_back(entry.path().filename().string(), st.st_mode);
    }
    return inner->get(account, secret, e);
  }
  pdfsig::IdStoreStatus put(const std::string& a, const std::string& l, const std::string& s, std::string& e) override {
    return inner->put(a, l, s, e);
  }
  pdfsig::IdStoreStatus remove(const std::string& a, std::string& e) override { return inner->remove(a, e); }

  std::unique_ptr<pdfsig::IdStore> inner = pdfsig::make_memory_id_store();
  // Set by SetUp to the folder TMPDIR names, so this watches the place where temporary files go.
  std::filesystem::path folder;
  std::vector<std::pair<std::string, unsigned>> seen;
};

// A picture of one flat colour; the last field is the row length in bytes, 2400 for a width of
// 600. The PNG comes back as a string because the fixture both writes it to disk and hands it out
// as rendered image data.
std::string pngOf(int width, int height) {
  std::vector<uint32_t> px(size_t(width) * size_t(height), 0xFF000000u);
  std::vector<uint8_t> png;
  EXPECT_TRUE(gfx::encodePNG({px.data(), width, height, size_t(width) * 4}, &png));
  return std::string(png.begin(), png.end());
}

// Page 0 declares two empty signature fields, "Approval" (object 6, PDF
// box 100 100 300 200) and "Witness" (object 7, 350 100 550 200); page 1
// declares none.
class SigningTools : public mcptest::ToolFixture {
 protected:
  std::string fixtureBytes() override {
    // References follow the place in this list, counted from 1: the catalogue is 1, the first page
    // 3, the fields 6 and 7. Putting an object in between shifts the later numbers, and the
    // references and the tests that name fields 6 and 7 must then change too.
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> /Annots [6 0 R 7 0 R] >>",
        pdftest::stream_obj("", "BT /F1 12 Tf 72 720 Td (Contract) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /P 3 0 R /Rect [100 100 300 200] /F 4 >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Witness) /P 3 0 R /Rect [350 100 550 200] /F 4 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 9 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        pdftest::stream_obj("", "BT /F1 12 Tf 72 720 Td (Annex) Tj ET"),
    });
  }
  // The environment and the hooks of the server are in place before the document is opened, so
  // each tool call of a test sees the memory store, the test library and the watched folder.
  void SetUp() override {
    ToolFixture::SetUp();
    // A folder of its own below dir: the tests ask whether it is empty after a call, which the
    // PDFs and pictures lying in dir itself would spoil.
    std::filesystem::create_directory(dir / "tmp");
    store.folder = dir / "tmp";
    const char* old = ::getenv("TMPDIR");
    // Copied at once, since the pointer from getenv may no longer hold after setenv. No value
    // means the variable was unset, which differs from set but empty.
    oldTmp = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", store.folder.c_str(), 1);
    server.digitalIdStore = [this]() -> pdfsig::IdStore& { return store; };
    // The member is read anew at each call, so a test may replace or clear the library halfway
    // through and the next tool call sees the change.
    server.signatureLibrary.items = [this] { return library; };
    // Apart from a file named "empty", each item renders to the same 600×200 picture, whatever its
    // file holds.
    server.signatureLibrary.renderedImageData = [this](const SignatureLibraryItem& item) {
      return item.file == "empty" ? std::optional<std::string>() : std::optional<std::string>(picture);
    };
    server.signatureLibrary.libraryDirectory = [this] { return std::optional<std::filesystem::path>(dir); };
    picture = pngOf(600, 200);
    write(dir / "ink.png", picture);
    open();
  }
  // TMPDIR belongs to the whole process, so it is put back, or unset if it was unset, before later
  // tests run.
  void TearDown() override {
    if (oldTmp) ::setenv("TMPDIR", oldTmp->c_str(), 1);
    else ::unsetenv("TMPDIR");
    ToolFixture::TearDown();
  }
  // A self-signed ID in the store; its record.
  json makeId(const std::string& name) {
    std::exception_ptr error;
    return VXMPdfSigning::createSelfSignedIdentityWithName(name, "", "", 30, &error, store);
  }
  // pdfsig's report of a file.
  std::string pdfsigOf(const std::string& file) {
    // The report goes into dir and not into the watched folder, which must stay empty. Each call
    // overwrites the one before.
    const std::string report = (dir / "pdfsig.txt").string();
    pdftest::run({"pdfsig", file}, report);
    return pdftest::read_file(report);
  }

  WatchingIdStore store;
  // Order and kind matter. "Anna" comes after "Anna Smith", which contains it, so an exact match
  // can be told from a first match; "AS" is last but of kind initials, so it must not become the
  // default signature.
  std::vector<SignatureLibraryItem> library = {{"Anna Smith", "ink.png", "signature", 160},
                                               {"Anna", "ink.png", "signature", 160},
                                               {"AS", "ink.png", "initials", 60}};
  std::string picture;
  std::optional<std::string> oldTmp;
};

// The picture is 3:1. In the 100×40 box it becomes 96×32, which leaves 2 points free at each side
// and centres it at (100, 80). In the 300×300 box it stops at 160, the last value of Anna's
// library entry: the height is 160/3 = 53.3, the left edge (300−160)/2 = 70 and the top
// (300−53.3)/2 = 123.3.
TEST_F(SigningTools, PicturesFitTheirBoxWithTheAspectKept) {
  const std::pair<json, std::string> cases[] = {
      {{{"x", 50}, {"y", 60}, {"width", 100}, {"height", 40}}, "[52.0, 64.0, 96.0×32.0]"},
      {{{"x", 0}, {"y", 0}, {"w", 300}, {"h", 300}}, "[70.0, 123.3, 160.0×53.3]"},
      // A box given from its far corner is the same box.
      {{{"x", 150}, {"y", 100}, {"width", -100}, {"height", -40}}, "[52.0, 64.0, 96.0×32.0]"},
  };
  for (const auto& [rect, placed] : cases)
    EXPECT_EQ(ok("signature_appearance", {{"page", 1}, {"rect", rect}, {"signature", "anna"}}),
              "Placed \"Anna\" on page 1 at " + placed +
                  " — one undoable step. A picture of a signature, not a digital signature.")
        << rect;
  const std::string box = "signature_appearance requires `rect` {x,y,width,height} in page-local points (top-left "
                          "origin).";
  // A width of 1 is refused with the same words as a missing box. The 1.5×1.5 box further down
  // passes this check and fails only when the picture is fitted.
  EXPECT_EQ(refusal("signature_appearance", {{"page", 1}, {"rect", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 9}}}}),
            box);
  EXPECT_EQ(refusal("signature_appearance", {{"page", 1}}), box);
  // The box is good here, in its four-number array form, so the refusal is about the missing page
  // alone.
  EXPECT_EQ(refusal("signature_appearance", {{"rect", {0, 0, 9, 9}}}),
            "signature_appearance requires a 0-based `page`.");
  EXPECT_EQ(refusal("signature_appearance", {{"page", 1}, {"rect", {0, 0, 1.5, 1.5}}}),
            "The box on page 1 is too small to hold a signature.");
  const auto saved = saveAndReopen();
  ASSERT_TRUE(saved);
  const auto origin = pageOrigin(*saved, 1);
  // Hit testing takes world coordinates, so the page's origin is added to the page-local point
  // (100, 80), the middle of the picture placed at x 52 to 148, y 64 to 96.
  const auto hit = saved->objectAtWorldX(origin->first + 100, origin->second + 80);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->kind, "ImageXObject");
}

TEST_F(SigningTools, PictureLookups) {
  const auto placedName = [&](const json& args) {
    json a = args;
    a["page"] = 1;
    a["rect"] = {10, 10, 200, 80};
    const std::string reply = ok("signature_appearance", a);
    // The name starts after the 8 characters of `Placed "`. In `Placed "Anna" on page 1` the
    // closing quote is at 12, so 12 − 8 = 4 characters are taken.
    return reply.substr(8, reply.find("\" on page") - 8);
  };
  // Case is ignored, and the exact name wins over "Anna Smith", which stands earlier in the
  // library.
  EXPECT_EQ(placedName({{"signature", "ANNA"}}), "Anna");
  // `identity` names the picture when `signature` is absent, and a part of a name is enough.
  EXPECT_EQ(placedName({{"identity", "smith"}}), "Anna Smith");
  // An empty `signature` counts as not given. Asked for by name, initials can be placed too.
  EXPECT_EQ(placedName({{"signature", ""}, {"identity", "as"}}), "AS");
  EXPECT_EQ(placedName(json::object()), "Anna");  // the last signature
  // A path wins over a name: "nobody" would be refused if it were looked up, and the reply carries
  // the file's name instead.
  EXPECT_EQ(placedName({{"signature_path", (dir / "ink.png").string()}, {"signature", "nobody"}}), "ink.png");
  const json box = {{"page", 1}, {"rect", {10, 10, 200, 80}}};
  json missing = box;
  missing["signature"] = "nobody";
  // A name that matches nothing is refused; the default signature does not step in.
  EXPECT_EQ(refusal("signature_appearance", missing), "No signature named \"nobody\" in the Signatures library.");
  // Only a regular file is read.
  const std::string fifo = (dir / "sig.png").string();
  // A plain open of a FIFO for reading waits for a writer, and none comes here, so a tool that
  // simply opened the path would hang the test. The .png ending keeps the name from being the
  // reason for the refusal.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir.string()}) {
    json args = box;
    args["signature_path"] = path;
    EXPECT_EQ(refusal("signature_appearance", args),
              "Cannot read " + path + ". In a sandboxed build only /tmp and /private/tmp are reachable headless.");
  }
  // A regular file that can be read but not decoded gets a refusal of its own, which gives the
  // file name without its folder.
  write(dir / "junk.png", "not a picture");
  json junk = box;
  junk["signature_path"] = (dir / "junk.png").string();
  EXPECT_EQ(refusal("signature_appearance", junk), "junk.png is not a PNG/JPEG/PDF picture this lane can place.");
  // With only initials left, the default lookup finds nothing and does not fall back to them.
  library = {{"AS", "ink.png", "initials", 60}};
  EXPECT_EQ(refusal("signature_appearance", box),
            "The Signatures library holds no signature. Library: AS. Nothing was placed.");
  library.clear();
  EXPECT_EQ(refusal("signature_appearance", box),
            "The Signatures library is empty. Add one in the Signatures palette, or pass `signature_path`. Nothing "
            "was placed.");
}

TEST_F(SigningTools, EverySpotGetsThePicture) {
  // The initials name matches nothing, yet the call succeeds: both spots take the default
  // signature. The page texts are only "Contract" and "Annex", so the two spots correspond to the
  // two declared fields.
  EXPECT_EQ(ok("sign_all_spots", {{"initials", "nobody"}}),
            "Placed \"Anna\" into 2 signing spot(s), one undoable step each. These are PICTURES of a signature (page "
            "content), not digital signatures — use sign_document for a certificate-based one.");
  EXPECT_EQ(ok("undo"), "Undid \"Place Image\".");
  // A document without spots is refused before any picture is looked for.
  write(dir / "plain.pdf", pdftest::make_pdf({}));
  ok("open_pdf", {{"path", (dir / "plain.pdf").string()}});
  // The picture file does not exist either, so the words of the refusal show which check comes
  // first.
  EXPECT_EQ(refusal("sign_all_spots", {{"signature_path", (dir / "missing.png").string()}}),
            "No signing spots were found in this document — nothing was placed. (A scanned page has no text, so it "
            "honestly finds none.)");
}

TEST_F(SigningTools, SigningInfoListsWhatSigningCanUse) {
  makeId("Anna Example");
  const json info = json::parse(ok("signing_info"));
  ASSERT_EQ(info["identities"].size(), 1u);
  EXPECT_EQ(info["identities"][0]["name"], "Anna Example");
  EXPECT_EQ(info["identities"][0]["selfSigned"], true);
  // pdfRect is x, y, width, height, unlike the corner pairs in the file: /Rect [350 100 550 200]
  // becomes 350, 100, 200, 100.
  EXPECT_EQ(info["emptySignatureFields"],
            json::parse(R"([{"name":"Approval","object":6,"page":0,"pdfRect":[100.0,100.0,200.0,100.0]},
                            {"name":"Witness","object":7,"page":0,"pdfRect":[350.0,100.0,200.0,100.0]}])"));
  EXPECT_EQ(info["library"], json::parse(R"([{"kind":"signature","name":"Anna Smith"},{"kind":"signature","name":"Anna"},
                                             {"kind":"initials","name":"AS"}])"));
  EXPECT_EQ(info["signingSpots"].size(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(store.folder));
}

TEST_F(SigningTools, IdentityChoice) {
  // Must run before makeId, while the store is still empty.
  EXPECT_EQ(refusal("sign_document", {{"path", (dir / "s.pdf").string()}, {"identity", "Anna"}}),
            "There is no digital ID in the keyring, so nothing was signed. Create one in File ▸ Digitally Sign… "
            "(\"Create a New Digital ID…\").");
  const json first = makeId("Anna Example");
  // The second name contains the whole first one, which lets the cases below tell exact, shared
  // and unique matches apart.
  makeId("Anna Example (Work)");
  const std::string out = (dir / "s.pdf").string();
  // "anna ex" is part of both names, so it is refused and not settled in favour of the first.
  // "work" further down fits one name only and is accepted.
  const std::pair<json, std::string> cases[] = {
      {{{"identity", "Anna"}}, "sign_document requires `path` (the output .pdf of the signed copy)."},
      {{{"path", out}, {"identity", " \t "}},
       "sign_document requires `identity` — a digital ID's name or fingerprint (see signing_info)."},
      {{{"path", out}, {"identity", "anna ex"}},
       "No digital ID named \"anna ex\" in the keyring, so nothing was signed. Available: Anna Example, Anna Example "
       "(Work)."},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refusal("sign_document", args), message) << args;
  EXPECT_FALSE(std::filesystem::exists(out));
  std::string lowerPrint = first["fingerprint"].get<std::string>();
  // The cast is needed because tolower is undefined for negative char values.
  for (char& c : lowerPrint) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The padded name picks the exact match although the longer name contains it too. All three
  // calls write the same path, so a signed copy may replace an earlier one.
  for (const std::string& identity : {std::string("  Anna Example\t"), lowerPrint, std::string("work")}) {
    const json reply = json::parse(ok("sign_document", {{"path", out}, {"identity", identity}}));
    EXPECT_EQ(reply["signer"], identity == "work" ? "Anna Example (Work)" : "Anna Example") << identity;
  }
}

TEST_F(SigningTools, SignedCopyVerifiesAndTheDocumentStaysAsItWas) {
  makeId("Anna Example");
  // Makes the open document differ from its file, so the test can see that the copy comes from the
  // document in memory.
  ok("add_note", {{"page", 1}, {"text", "unsaved"}});
  const std::string out = (dir / "signed.pdf").string();
  const json reply = json::parse(ok("sign_document", {{"path", out}, {"identity", "Anna Example"}, {"reason", "Approve"},
                                                      {"field", "Witness"}, {"signature", "Anna"}}));
  // `field` and `signature` were given but not `visible`, and without it no mark is drawn.
  EXPECT_EQ(reply["appearance"], "invisible (no mark on any page)");
  EXPECT_EQ(reply["signaturesInFile"], 1);
  // The certificate is self-signed, so the signature can hold while its signer stays unknown.
  EXPECT_EQ(reply["verdict"], "unknown-signer");
  EXPECT_EQ(reply["note"], "Signed a COPY; the open document is unchanged. Signing is not an undo step.");
  // The note is still the last undoable step, so signing added none; the lines below check that
  // the document is still dirty and its file unchanged.
  EXPECT_EQ(server.model()->undoLabel(), "Add Note");
  EXPECT_TRUE(server.model()->isDirty());
  EXPECT_EQ(pdftest::read_file(path()), original);
  // The snapshot, and the folder the signed copy is made in before it is
  // written where asked, were private while they existed, and are gone.
  ASSERT_FALSE(store.seen.empty());
  // Folders and files are both listed, as the walk is recursive. An empty list would pass this
  // loop unseen, hence the assertion before it.
  for (const auto& [name, mode] : store.seen) {
    if (S_ISDIR(mode)) {
      EXPECT_TRUE(name.starts_with("vxm-tmp-") && name.find("-mcp") != std::string::npos) << name;
      EXPECT_EQ(mode & 0777, 0700u) << name;
      continue;
    }
    EXPECT_TRUE(name.starts_with("vxm-mcp-sign-") && name.ends_with(".pdf")) << name;
    EXPECT_TRUE(S_ISREG(mode)) << name;
    EXPECT_EQ(mode & 0777, 0600u) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(store.folder));
  // The unsaved note went into the signed copy, which pdfsig checks.
  VXMPdfModelError error;
  const auto copy = VXMPdfModel::initWithData(pdftest::read_file(out), &error);
  ASSERT_TRUE(copy) << error.description;
  EXPECT_NE(copy->notesJSONForPageIndex(1).find("unsaved"), std::string::npos);
  const std::string checked = pdfsigOf(out);
  EXPECT_NE(checked.find("Signature Validation: Signature is Valid."), std::string::npos) << checked;
  EXPECT_NE(checked.find("Signer Certificate Common Name: Anna Example"), std::string::npos) << checked;
  // The file's claim beside the real check, as the signed copy holds them.
  ok("open_pdf", {{"path", out}});
  // `signatures` reports on the open document, so the signed copy had to be opened first.
  const json sigs = json::parse(ok("signatures"));
  EXPECT_EQ(sigs["declared"]["count"], 1);
  ASSERT_EQ(sigs["verified"].size(), 1u);
  EXPECT_EQ(sigs["verified"][0]["verdict"], "unknown-signer");
  EXPECT_EQ(sigs["verified"][0]["reason"], "Approve");
  EXPECT_EQ(sigs["verified"][0]["coversWholeFile"], true);
  EXPECT_TRUE(sigs["verified"][0]["signingTime"].is_string());
  EXPECT_EQ(sigs["verifiedFrom"], out);
}

// A page signed for real as "Ada Lovelace" into "Approval", then a revision
// of one object and an unsaved note. Where that object is a string left open
// at the end of the file the signed copy rewrites the file: the reply names
// the earlier signature, which pdfsig then fails while the new one holds.
// Where it is closed, the copy appends and names none; both verify.
TEST_F(SigningTools, TheReplyNamesTheEarlierSignaturesTheCopyBreaks) {
  if (!pdftest::have_tool("pdfsig")) GTEST_SKIP() << "no pdfsig";
  makeId("Anna Example");
  std::string error;
  const std::string signedBytes =
      pdftest::really_signed(mcptest::pagesPdf(1, "0 0 m 100 100 l S"), "Approval", "Ada Lovelace", &error);
  ASSERT_FALSE(signedBytes.empty()) << error;
  const std::string valid = "Signature Validation: Signature is Valid.";
  // Both rounds reuse the same two file names, but each revision is built from signedBytes anew,
  // so nothing carries over from the first round.
  for (const bool openEnd : {true, false}) {
    SCOPED_TRACE(openEnd ? "a string left open at the end" : "closed");
    const std::string file = (dir / "case.pdf").string();
    write(file, pdftest::with_revision(signedBytes, {openEnd ? "<< /Note (x) >>(" : "<< /Note (x) >>"}));
    ok("open_pdf", {{"path", file}});
    ok("add_note", {{"page", 0}, {"text", "edit"}});
    const std::string out = (dir / "signed.pdf").string();
    const json reply = json::parse(ok("sign_document", {{"path", out}, {"identity", "Anna Example"}}));
    EXPECT_EQ(reply["signaturesInFile"], 2);
    EXPECT_EQ(reply["verdict"], "unknown-signer");
    const std::string note = "Signed a COPY; the open document is unchanged. Signing is not an undo step.";
    if (openEnd) {
      ASSERT_EQ(reply["brokenSignatures"].size(), 1u) << reply.dump();
      EXPECT_EQ(reply["brokenSignatures"][0]["field"], "Approval");
      EXPECT_EQ(reply["brokenSignatures"][0]["signer"], "Ada Lovelace");
      EXPECT_EQ(reply["note"], note +
                                   " The signed copy rebuilt the file, so these earlier signatures no longer verify in "
                                   "it (1): \u201cApproval\u201d (signed by \u201cAda Lovelace\u201d).");
    } else {
      // The key is present with an empty array, not left out, when no earlier signature breaks.
      EXPECT_EQ(reply["brokenSignatures"], json::array());
      EXPECT_EQ(reply["note"], note);
    }
    const std::string report = pdfsigOf(out);
    // Splits the report: the text before this heading covers the earlier signature, the text from
    // it on the new one. Searching the whole report could take one verdict for the other.
    const size_t second = report.find("Signature #2");
    ASSERT_NE(second, std::string::npos) << report;
    EXPECT_NE(report.find(valid, second), std::string::npos) << "the new signature: " << report;
    // Compares two truth values: with the open string the verdict must be missing from the first
    // part, and with the closed one it must be there.
    EXPECT_EQ(report.substr(0, second).find(valid) == std::string::npos, openEnd) << "the earlier one: " << report;
  }
}

TEST_F(SigningTools, VisibleSignaturesGoIntoADeclaredField) {
  makeId("Anna Example");
  const std::string out = (dir / "v.pdf").string();
  const json base{{"path", out}, {"identity", "Anna Example"}, {"visible", true}};
  const std::string declared = "Declared: \"Approval\" (page 0), \"Witness\" (page 0)";
  // Page 0 has two fields, so the page alone does not decide; page 1 has none. The last case finds
  // its field but not its picture, and that too is refused before a file is written.
  const std::pair<json, std::string> refusals[] = {
      {{{"page", 0}}, "Several declared signature fields match; name one with `field` (or give `page` + `rect`). " +
                          declared + "."},
      {{{"page", 1}}, "No declared signature field on that page. " + declared + ". Nothing was signed."},
      {{{"field", "Boss"}}, "No empty signature field \"Boss\". " + declared + ". Nothing was signed."},
      {{{"field", 6}, {"signature", "nobody"}},
       "No signature named \"nobody\" in the Signatures library. Nothing was signed."},
  };
  for (const auto& [extra, message] : refusals) {
    // A fresh copy for each case, so that keys merged in by update do not leak into the next one.
    json args = base;
    args.update(extra);
    EXPECT_EQ(refusal("sign_document", args), message) << extra;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(std::filesystem::is_empty(store.folder));
  // A field can be given by object number, as a number or as digits in a string, by name, or by a
  // box. The box here, x 400 to 500 and y 600 to 650, lies inside Witness; the page is 792 high,
  // so PDF y 100 to 200 becomes 592 to 692 from the top.
  const std::pair<json, std::string> choices[] = {
      {{{"field", 6}}, "Approval"},
      {{{"field", "7"}}, "Witness"},
      // Page-local: the Witness box is x 350…550, y 592…692.
      {{{"page", 0}, {"rect", {{"x", 400}, {"y", 600}, {"width", 100}, {"height", 50}}}}, "Witness"},
      {{{"field", "Approval"}, {"signature", "anna"}}, "Approval"},
  };
  // "Approval" is signed in the first case and again in the last. That works because each
  // signature goes into a copy and the field in the open document stays empty.
  for (const auto& [extra, field] : choices) {
    json args = base;
    args.update(extra);
    const json reply = json::parse(ok("sign_document", args));
    EXPECT_EQ(reply["appearance"], "visible, in the declared field \"" + field + "\" on page 0") << extra;
    EXPECT_NE(pdfsigOf(out).find("Signature Validation: Signature is Valid."), std::string::npos);
  }
  EXPECT_TRUE(server.model()->atOriginalState());
}

}  // namespace
}  // namespace mcp
