// The security tools: the state a save would write, encryption with the
// permissions asked (read back by qpdf), the file's signature claims beside
// the real check, and the page comparison against poppler.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdf/pdf_test_tools.h"
#include "pdf/signed_file.h"
#include "services/compare/raster.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

class SecurityTools : public mcptest::ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  // qpdf --show-encryption of the file a save writes.
  std::string savedEncryption(const std::string& password) {
    const std::string out = (dir / "saved.pdf").string();
    EXPECT_FALSE(call("save", {{"path", out}}).isError);
    const std::string report = (dir / "encryption.txt").string();
    pdftest::run({"qpdf", "--show-encryption", "--password=" + password, out}, report);
    return pdftest::read_file(report);
  }
};

TEST_F(SecurityTools, OwnerPasswordIsRequiredBeforeTheModelIsAsked) {
  const std::string owner = "apply_security with `encrypt`:true requires a non-empty `ownerPassword` — the owner "
                            "password is what lets the permissions be changed back.";
  EXPECT_EQ(refusal("apply_security", {{"encrypt", true}, {"ownerPassword", ""}}), owner);
  EXPECT_EQ(refusal("apply_security", {{"encrypt", true}, {"ownerPassword", 7}}),
            "`ownerPassword` must be a string, not 7.");
  // A Boolean is a JSON Boolean: a word or a number is refused, not read.
  EXPECT_EQ(refusal("apply_security", {{"encrypt", "yes"}, {"ownerPassword", "o"}}),
            "`encrypt` must be a Boolean, not \"yes\".");
  // A permission given as something no Boolean reading takes is refused,
  // not left at "allowed".
  EXPECT_EQ(refusal("apply_security", {{"encrypt", true}, {"ownerPassword", "o"}, {"allowCopy", json::array()}}),
            "`allowCopy` must be a Boolean, not [].");
  EXPECT_EQ(refusal("apply_security"),
            "There is nothing to remove — the document is already clear. Nothing was recorded.");
  EXPECT_TRUE(server.model()->atOriginalState());
  EXPECT_EQ(json::parse(ok("security_info"))["encrypted"], false);
}

TEST_F(SecurityTools, PermissionsAskedAreThePermissionsSaved) {
  // What is not given stays allowed.
  const std::string reply = ok("apply_security", {{"encrypt", true},
                                                  {"ownerPassword", "own-secret"},
                                                  {"userPassword", "open-secret"},
                                                  {"allowPrint", false}});
  EXPECT_EQ(reply, "Encryption and permissions authored — one labelled step. The BYTES change only at save, and a "
                   "save from here is a full rebuild (an encryption change has no incremental expression).");
  const json state = json::parse(ok("security_info"));
  EXPECT_EQ(state["allowPrint"], false);
  EXPECT_EQ(state["allowCopy"], true);
  EXPECT_EQ(state["requiresOpenPassword"], true);
  EXPECT_EQ(ok("security_info").find("secret"), std::string::npos);
  const std::string shown = savedEncryption("own-secret");
  EXPECT_NE(shown.find("print low resolution: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify annotations: allowed"), std::string::npos) << shown;
  EXPECT_EQ(ok("apply_security", {{"encrypt", false}}),
            "Encryption removed — one labelled step. The bytes change at save.");
}

TEST_F(SecurityTools, EveryPermissionByDefault) {
  ok("apply_security", {{"encrypt", true}, {"ownerPassword", "o"}});
  const json state = json::parse(ok("security_info"));
  for (const char* key : {"allowPrint", "allowCopy", "allowAssemble", "allowAnnotate", "allowForms"})
    EXPECT_EQ(state[key], true) << key;
  EXPECT_EQ(state["requiresOpenPassword"], false);
  EXPECT_TRUE(saveAndReopen());
}

TEST_F(SecurityTools, SignaturesOfAnUnsignedFileAndOfBytesWithoutAPath) {
  const json reply = json::parse(ok("signatures"));
  EXPECT_EQ(reply["declared"], json::object());
  EXPECT_EQ(reply["verified"], json::array());
  EXPECT_EQ(reply["verifiedFrom"], path());
  EXPECT_TRUE(reply["note"].get<std::string>().starts_with("`declared` is the FILE's own claim"));
  server.stdioClient().document->path.clear();
  const json noPath = json::parse(ok("signatures"));
  EXPECT_FALSE(noPath.contains("verified"));
  EXPECT_FALSE(noPath.contains("verifiedFrom"));
  EXPECT_EQ(noPath["note"], "No path is known for this document, so nothing could be re-verified from disk: "
                            "`declared` is the file's own claim, not a validation.");
}

// A file with only an owner password opens with none: its security is
// changed by naming the owner password, and a refusal says why.
TEST_F(SecurityTools, AFileWithOnlyAnOwnerPassword) {
  ok("apply_security", {{"encrypt", true}, {"ownerPassword", "own-secret"}});
  const std::string locked = (dir / "owner-only.pdf").string();
  ok("save", {{"path", locked}});
  ok("open_pdf", {{"path", locked}});
  ASSERT_EQ(json::parse(ok("security_info"))["encrypted"], true);

  const std::string needed = "The security change was refused: The owner password is required to change the "
                             "security of this document. Give the file's owner password as `currentOwnerPassword`. "
                             "Nothing was recorded.";
  EXPECT_EQ(refusal("apply_security"), needed);
  EXPECT_EQ(refusal("apply_security", {{"encrypt", true}, {"ownerPassword", "another"}}), needed);
  EXPECT_EQ(refusal("apply_security", {{"currentOwnerPassword", "wrong"}}),
            "The security change was refused: The owner password is required to change the security of this "
            "document. Nothing was recorded.");
  EXPECT_TRUE(server.model()->atOriginalState());

  // The file's own owner password, asked for again, is the owner's.
  ok("apply_security", {{"encrypt", true}, {"ownerPassword", "own-secret"}, {"allowCopy", false}});
  EXPECT_EQ(json::parse(ok("security_info"))["allowCopy"], false);
  ok("undo");
  EXPECT_EQ(ok("apply_security", {{"currentOwnerPassword", "own-secret"}}),
            "Encryption removed — one labelled step. The bytes change at save.");
  const std::string clear = (dir / "clear.pdf").string();
  ok("save", {{"path", clear}});
  EXPECT_EQ(pdftest::run({"qpdf", "--is-encrypted", clear}), 2);  // 2: not encrypted
  // Nothing of the passwords comes back in a reply.
  EXPECT_EQ(ok("security_info").find("secret"), std::string::npos);
}

// Two pages; the first carries the signature field "Sig1" signed by "Ada",
// whose byte range covers the file's first bytes, over [10 10 60 30].
class SignedDocument : public mcptest::ToolFixture {
 protected:
  std::string fixtureBytes() override {
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
        pdftest::stream_obj("", "0 0 m 100 100 l S"),
        "<< /FT /Sig /T (Sig1) /V 6 0 R /Type /Annot /Subtype /Widget /Rect [10 10 60 30] /F 4 /P 3 0 R >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Ada) /ByteRange [0 10 20 10] "
        "/Contents <00> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 8 0 R >>",
        pdftest::stream_obj("", "0 0 m 50 50 l S"),
    });
  }
  static bool names(const std::string& reply, const std::string& lead) {
    return reply.find(" " + lead + " (1): “Sig1” (signed by “Ada”)") != std::string::npos;
  }
};

TEST_F(SignedDocument, WritesThatBreakTheSignatureNameIt) {
  open();
  const std::string rebuilt = "The save rebuilt the file, so these earlier signatures no longer verify";
  // A save that appends keeps the signed bytes: nothing to name.
  ok("add_note", {{"page", 1}, {"text", "appended"}});
  const std::string appended = ok("save", {{"path", (dir / "appended.pdf").string()}});
  EXPECT_EQ(appended.find("signature"), std::string::npos) << appended;

  const std::string copy = "The copy is rebuilt, so these earlier signatures do not verify in it";
  const std::string exported = ok("export_pdf", {{"path", (dir / "export.pdf").string()}});
  EXPECT_TRUE(names(exported, copy)) << exported;
  const std::string optimised =
      ok("export_optimized", {{"path", (dir / "small.pdf").string()}, {"preset", "lossless"}});
  EXPECT_TRUE(names(optimised, copy)) << optimised;
  const std::string extracted = ok("extract_pages", {{"pages", {1}}, {"path", (dir / "one.pdf").string()}});
  EXPECT_TRUE(names(extracted, "The new file does not keep these signatures (its pages are numbered anew)"))
      << extracted;

  ok("apply_security", {{"encrypt", true}, {"ownerPassword", "o"}});
  const std::string encrypted = ok("save", {{"path", (dir / "encrypted.pdf").string()}});
  EXPECT_TRUE(names(encrypted, rebuilt)) << encrypted;
  ok("undo");

  // A redaction over the widget: named, with the widget it takes away.
  ok("mark_redaction", {{"page", 0}, {"x", 0}, {"y", 0}, {"width", 200}, {"height", 200}});
  const std::string redacted = ok("apply_redactions");
  EXPECT_NE(
      redacted.find("will no longer verify (1): “Sig1” (signed by “Ada”), whose widget the redaction removes."),
      std::string::npos)
      << redacted;
  EXPECT_TRUE(names(ok("save", {{"path", (dir / "redacted.pdf").string()}}), rebuilt));
}

// A page signed for real as "Ada Lovelace" into the field "Approval", then a
// revision of one object: closed; a string left open at the end of the file
// (a revision appended would extend it, so the save rebuilds the file); or
// closed, under a trailer whose /ID holds a control byte (an odd value the
// reader repairs, which a revision leaves where it is).
class ReallySignedDocument : public mcptest::ToolFixture {
 protected:
  std::string fixtureBytes() override {
    std::string error;
    signedBytes = pdftest::really_signed(mcptest::pagesPdf(1, "0 0 m 100 100 l S"), "Approval", "Ada Lovelace", &error);
    EXPECT_FALSE(signedBytes.empty()) << error;
    return signedBytes;
  }
  std::string signedBytes;
};

TEST_F(ReallySignedDocument, SaveNamesTheSignatureExactlyWhenItBreaksIt) {
  ASSERT_FALSE(signedBytes.empty());
  const std::string named =
      " The save rebuilt the file, so these earlier signatures no longer verify (1): “Approval” (signed by “Ada "
      "Lovelace”).";
  const std::string valid = "Signature Validation: Signature is Valid.";
  struct Case {
    const char* what;
    std::string object, trailerExtra;
    bool kept;
  };
  const Case cases[] = {
      {"closed", "<< /Note (x) >>", "", true},
      {"a string left open at the end", "<< /Note (x) >>(", "", false},
      {"an /ID holding a control byte", "<< /Note (x) >>", "/ID [<0011\x01" "22> <33445566>]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = pdftest::with_revision(signedBytes, {c.object}, c.trailerExtra);
    const std::string file = (dir / "case.pdf").string();
    write(file, bytes);
    ok("open_pdf", {{"path", file}});
    ok("add_note", {{"page", 0}, {"text", "edit"}});
    // What the save breaks is known before it runs.
    const std::string planned = server.model()->signaturesBrokenBySaveJSON(1, nullptr);
    EXPECT_EQ(planned.find("Approval") != std::string::npos, !c.kept) << planned;
    const std::string out = (dir / "saved.pdf").string();
    const std::string reply = ok("save", {{"path", out}});
    const std::string saved = pdftest::read_file(out);
    EXPECT_EQ(reply, "Saved " + std::to_string(saved.size()) + " byte(s) to " + out + "." + (c.kept ? "" : named));
    if (c.kept) {
      EXPECT_EQ(saved.compare(0, bytes.size(), bytes), 0) << "the signed bytes were rewritten";
    } else if (pdftest::have_tool("qpdf")) {
      EXPECT_EQ(pdftest::qpdf_check(saved), 0);
    }
    if (pdftest::have_tool("pdfsig")) {
      EXPECT_NE(pdftest::pdfsig_of(bytes).find(valid), std::string::npos);
      const std::string report = pdftest::pdfsig_of(saved);
      EXPECT_EQ(report.find(valid) != std::string::npos, c.kept) << report;
    }
  }
}

class ComparePage : public mcptest::ToolFixture {
 protected:
  // A page turned a quarter and cropped, with filled boxes only (no text, so
  // both renderers agree to the pixel when they draw the same box and turn).
  std::string fixtureBytes() override {
    return mcptest::pagesPdf(2, "q 0 0 1 rg 100 100 200 300 re f 1 0 0 rg 300 500 100 100 re f Q", 90,
                             "[50 60 560 740]");
  }
};

TEST_F(ComparePage, OffUnlessTheSettingIsOn) {
  const std::string off = "compare_page is disabled: the rendering comparison tools are off in this build. Turn on "
                          "Settings ▸ Debug ▸ \"Enable rendering comparison tools\" (UserDefaults "
                          "vxm_render_compare_tools) and restart the app.";
  EXPECT_EQ(refusal("compare_page", {{"page", 0}}), off);
  server.renderCompareToolsEnabled = [] { return false; };
  EXPECT_EQ(refusal("compare_page"), off);
  server.renderCompareToolsEnabled = [] { return true; };
  EXPECT_EQ(refusal("compare_page"), "No PDF is open. Call open_pdf first.");
  open();
  EXPECT_EQ(refusal("compare_page"), "compare_page requires a 0-based `page`.");
  EXPECT_EQ(refusal("compare_page", {{"page", 2}}), "page 2 is out of range (document has 2 page(s)).");
  ok("page_add", {{"after", 1}});
  EXPECT_EQ(refusal("compare_page", {{"page", 2}}), "The poppler referee could not render page 2.");
}

// The reference shows the same box with the same turn as the model does: a
// turned, cropped page matches itself.
TEST_F(ComparePage, ATurnedCroppedPageMatchesItself) {
  server.renderCompareToolsEnabled = [] { return true; };
  open();
  const std::string outDir = (dir / "cmp" / "deeper").string();
  const json reply = json::parse(ok("compare_page", {{"page", 1}, {"dpi", "72"}, {"out_dir", outDir}}));
  EXPECT_EQ(reply["width"], 680);  // the crop box's height, shown across
  EXPECT_EQ(reply["height"], 510);
  EXPECT_EQ(reply["dpi"], 72.0);
  EXPECT_LT(reply["MAD"].get<double>(), 0.5) << reply;
  EXPECT_LT(reply["FRAC32"].get<double>(), 0.005) << reply;
  EXPECT_EQ(reply["wrote"], json::parse(R"(["compare_p1_ours.png","compare_p1_ref.png","compare_p1_heatmap.png"])"));
  const Raster ref = decode_raster(pdftest::read_file(outDir + "/compare_p1_ref.png"));
  EXPECT_EQ(ref.width, 680);
  EXPECT_EQ(std::filesystem::file_size(outDir + "/compare_p1_ours.png"),
            server.model()->pageExportPNG(1, 72)->size());
  const json bare = json::parse(ok("compare_page", {{"page", 0}, {"out_dir", ""}}));
  EXPECT_EQ(bare["dpi"], 144.0);
  EXPECT_FALSE(bare.contains("wrote"));
  EXPECT_FALSE(server.model()->isDirty());
}

}  // namespace
}  // namespace mcp
