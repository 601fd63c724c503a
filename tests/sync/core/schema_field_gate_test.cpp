/*
 * These tests follow a schema refusal through SchemaFieldGate: refusedFields reads the field names
 * out of a server's text, close remembers them and logs advice, and populate then leaves them out
 * of the records it fills. A regular expression serves as the reference for the gate's scanner on
 * short random texts, while very long texts go to the scanner alone. Most tests pass no log sink;
 * the one about advice lines collects them in GateLog. Closed fields build up inside one gate, so
 * the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "sync/core/schema_field_gate.h"

namespace {

using Field = vsync::SchemaFieldGate::Field;

struct GateLog {
  std::mutex mu;
  std::vector<std::string> lines;
  // The returned function holds a pointer to this object, so the log must outlive the gate that
  // uses it. The test declares the log first, which means it is destroyed last.
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& s) {
      std::lock_guard lock(mu);
      lines.push_back(s);
    };
  }
};

// Closed fields are taken out of these two record types; a record of another type keeps them, as
// the filling test shows.
vsync::SchemaFieldGate::Configuration gateDocs() {
  vsync::SchemaFieldGate::Configuration c;
  c.strippableRecordTypes = {"QDDocument", "QDDocumentBytes"};
  return c;
}

TEST(SchemaFieldGate, RefusalTextsNameTheirFields) {
  vsync::SchemaFieldGate gate(gateDocs(), nullptr);
  struct Case {
    std::string text;
    // Results are compared as vectors, so order counts. An empty list means the text is not read
    // as a refusal, as with the all-capitals wording or the empty-list wording without its
    // "(field" part.
    std::vector<Field> want;
  } cases[] = {
      {"Server said: Unknown field 'thumb'", {Field(std::nullopt, "thumb")}},
      {"cannot create or modify field companionOf in record type QDDocument", {Field("QDDocument", "companionOf")}},
      {"CANNOT CREATE OR MODIFY FIELD companionOf in record type QDDocument", {}},
      {"Cannot use an empty list to initialize a new field (field tags)", {Field(std::nullopt, "tags")}},
      {"Cannot use an empty list to initialize a new field tags", {}},
      {"Unknown field \"size\" in record 'QDDocumentBytes'", {Field("QDDocumentBytes", "size")}},
      {"Cannot create or modify field 'thumb' in record type 'QDDocument'", {Field("QDDocument", "thumb")}},
      {"nothing refused here", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(gate.refusedFields(c.text), c.want) << c.text;
}

// The refusal words as the server's own pattern reads them, for texts short
// enough for a backtracking matcher: the scanner finds the same fields.
std::vector<Field> gateTestByPattern(const std::string& text) {
  // Group 1 is the field and group 2 the optional record type. Quotes are optional on each side
  // and need not match. The object is static so that the pattern is compiled once and not in each
  // of the 20000 rounds.
  static const std::regex pattern(
      R"((?:[Cc]annot create or modify field|[Uu]nknown field|[Cc]annot use an empty list to initialize a new field\s*\(field)\s+['"]?([A-Za-z0-9_]+)['"]?(?:\s+in\s+record(?:\s+type)?\s+['"]?([A-Za-z0-9_]+)['"]?)?)");
  std::vector<Field> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    const auto& m = *it;
    Field f(m[2].matched && m[2].length() > 0 ? std::optional<std::string>(m[2].str()) : std::nullopt, m[1].str());
    // A field found again is dropped and the first position is kept, because the scanner's result
    // is compared in order.
    if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(std::move(f));
  }
  return found;
}

TEST(SchemaFieldGate, TheScannerReadsRefusalsAsTheServersPatternDoes) {
  vsync::SchemaFieldGate gate(gateDocs(), nullptr);
  // Texts of the words the refusals are made of, in random order and
  // spacing: every near miss of the pattern's pieces comes up.
  const std::vector<std::string> words = {
      "Cannot create or modify field", "cannot create or modify field", "Unknown field", "unknown field",
      "Cannot use an empty list to initialize a new field", "(field", "in", "record", "type", "'", "\"", "thumb",
      "QDDocument", "a_1", "x", "UNKNOWN FIELD", "field", ",", "in record", "record type"};
  // The empty gap lets words run together: "Unknown field" followed directly by "thumb" lacks the
  // blank the pattern demands. The quote gaps produce unpaired quotes.
  const std::vector<std::string> gaps = {"", " ", "  ", "\t", "\n", "'", "\""};
  // The fixed seed makes a build go through the same texts on each run, so a failure can be
  // repeated.
  std::mt19937 random(170);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < n; ++i) text += words[random() % words.size()] + gaps[random() % gaps.size()];
    // The marks around the text make leading and trailing blanks visible, and the first mismatch
    // ends the test.
    ASSERT_EQ(gate.refusedFields(text), gateTestByPattern(text)) << "«" << text << "»";
  }
}

TEST(SchemaFieldGate, AMegabyteOfOneCharacterTakesNoStackAndLittleTime) {
  vsync::SchemaFieldGate gate(gateDocs(), nullptr);
  const std::string mega(1 << 20, 'a');
  const std::string blanks(1 << 20, ' ');
  // A field name of a megabyte, blanks of a megabyte where the pattern takes
  // them, and a megabyte of the opening's first letter.
  EXPECT_EQ(gate.refusedFields("Unknown field '" + mega + "'"), (std::vector<Field>{Field(std::nullopt, mega)}));
  // The long blank runs sit before the field name and before the record type, two places where the
  // pattern accepts blanks of any length.
  EXPECT_EQ(gate.refusedFields("Unknown field" + blanks + "thumb in record type" + blanks + "QDDocument"),
            (std::vector<Field>{Field("QDDocument", "thumb")}));
  // Each letter could begin "Unknown field", so the scanner has to give up quickly at about a
  // million starting points.
  EXPECT_TRUE(gate.refusedFields(std::string(1 << 20, 'U')).empty());
  EXPECT_TRUE(gate.refusedFields(blanks).empty());
  std::string repeated;
  while (repeated.size() < (1u << 20)) repeated += "Unknown field ";
  // After the first "Unknown field " the next word, "Unknown", is taken as the field name.
  // Scanning goes on behind it and finds the same name again and again, which collapses to one
  // entry.
  EXPECT_EQ(gate.refusedFields(repeated), (std::vector<Field>{Field(std::nullopt, "Unknown")}));
  // The refusal a server sent that ended the program under the old matcher.
  const std::filesystem::path finding = std::filesystem::path(VXM_SHARED_DIR) / "findings" / "sync-refusal-long-field.txt";
  std::ifstream in(finding, std::ios::binary);
  // The checks above have already run by now; without this file only the last part is skipped.
  if (!in) GTEST_SKIP() << "no " << finding;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto fields = gate.refusedFields(text);
  // This has to be an ASSERT, since the next line indexes the first element.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_GT(fields[0].name.size(), 30000u);
}

TEST(SchemaFieldGate, RepeatedRefusalAcrossPartsOfAnErrorIsOneField) {
  vsync::SchemaFieldGate gate(gateDocs(), nullptr);
  cloud::CloudError e = cloud::CloudError::make(cloud::ErrorCode::partialFailure,
                                                "Cannot create or modify field 'thumb' in record type 'QDDocument'");
  e.partialErrorsByItemID.emplace_back(
      "doc-1", cloud::CloudError::make(cloud::ErrorCode::serverRejectedRequest,
                                       "Cannot create or modify field 'thumb' in record type 'QDDocument'"));
  e.partialErrorsByItemID.emplace_back(
      "doc-2", cloud::CloudError::make(cloud::ErrorCode::serverRejectedRequest, "Unknown field 'appBuild'"));
  // The outer message and the part for doc-1 refuse the same field of the same record type, so
  // they give one entry; the part for doc-2 adds the second.
  EXPECT_EQ(gate.refusedFields(e), (std::vector<Field>{Field("QDDocument", "thumb"), Field(std::nullopt, "appBuild")}));
}

TEST(SchemaFieldGate, GroupsCloseTogether) {
  auto config = gateDocs();
  config.fieldGroups = {{"QDDocument", {"a", "b"}}, {"", {"x", "y"}}};
  vsync::SchemaFieldGate gate(config, nullptr);
  // The refusal names no record type, so it stays in the result as read and also pulls in the
  // whole QDDocument group that contains "a".
  EXPECT_EQ(gate.refusedFields("Unknown field 'a'"),
            (std::vector<Field>{Field(std::nullopt, "a"), Field("QDDocument", "a"), Field("QDDocument", "b")}));
  // With another record type named, the QDDocument group does not apply and "b" is left alone.
  EXPECT_EQ(gate.refusedFields("Unknown field 'a' in record type QDDocumentBytes"),
            (std::vector<Field>{Field("QDDocumentBytes", "a")}));
  // The refused field comes first and the rest of its group after it, whatever order the group
  // lists them in.
  EXPECT_EQ(gate.refusedFields("Unknown field 'y'"), (std::vector<Field>{Field(std::nullopt, "y"), Field(std::nullopt, "x")}));
}

TEST(SchemaFieldGate, ClosingWritesOneAdviceLinePerRecordTypeOnce) {
  GateLog log;
  vsync::SchemaFieldGate gate(gateDocs(), log.sink());
  const std::vector<Field> fields{Field("QDDocument", "b"), Field("QDDocument", "a"), Field(std::nullopt, "thumb"),
                                  Field("Another", "c")};
  // close returns the fields that were newly closed, in the order given.
  EXPECT_EQ(gate.close(fields), fields);
  // Four fields make three lines because "a" and "b" share a record type. The line without a type
  // comes first, then Another, then QDDocument, and the names within a line are sorted although
  // "b" was passed before "a".
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0],
            "the Production schema does not have field \u00ABthumb\u00BB of record ? yet \u2014 removing it from the "
            "record and sending again (the rest of the sync goes on). Deploy them on the server "
            "(cloud.deployed_fields), record ?: thumb");
  EXPECT_NE(log.lines[1].find("field \u00ABc\u00BB of record Another"), std::string::npos);
  EXPECT_NE(log.lines[2].find("fields \u00ABa\u00BB, \u00ABb\u00BB of record QDDocument yet"), std::string::npos);
  EXPECT_TRUE(log.lines[2].ends_with(": a, b"));
  // Closing the same fields again returns nothing and logs nothing, so a refusal repeated on later
  // sends does not repeat the advice.
  EXPECT_TRUE(gate.close(fields).empty());
  EXPECT_EQ(log.lines.size(), 3u);
  // A field closed without a record type counts for every type asked about, even one the gate has
  // not met. QDDocument gets its own two fields as well as that one.
  EXPECT_EQ(gate.closedNames("Whatever"), (std::set<std::string>{"thumb"}));
  EXPECT_EQ(gate.closedNames("QDDocument"), (std::set<std::string>{"a", "b", "thumb"}));
  gate.reopenAll();
  EXPECT_TRUE(gate.isAllOpen());
}

// Sets two fields on whatever record it is given. The stored address is for comparison, to tell
// whether the gate passed on the caller's record or a different one; do not read through it after
// the call.
class GateSource : public vsync::SyncRecordSource {
 public:
  int calls = 0;
  cloud::Record* lastGiven = nullptr;
  std::optional<std::string> recordType(const cloud::RecordID&) override { return "QDDocument"; }
  vsync::SyncRecordPopulation populate(cloud::Record& r) override {
    ++calls;
    lastGiven = &r;
    r.set("name", std::string("Report"));
    r.set("thumb", std::string("png"));
    return vsync::SyncRecordPopulation::ready;
  }
};

TEST(SchemaFieldGate, FillingLeavesClosedFieldsOutOfStrippableRecordsOnly) {
  vsync::SchemaFieldGate gate(gateDocs(), nullptr);
  GateSource source;
  // Starts as nothingToSend so that a later ready must have come from the source.
  vsync::SyncRecordPopulation population = vsync::SyncRecordPopulation::nothingToSend;

  cloud::Record open("QDDocument", {"doc-1", {"z"}});
  EXPECT_TRUE(gate.populate(open, source, population).empty());
  // With nothing closed, the source fills the caller's record directly.
  EXPECT_EQ(source.lastGiven, &open);
  EXPECT_EQ(population, vsync::SyncRecordPopulation::ready);

  gate.close({Field(std::nullopt, "thumb")});
  cloud::Record doc("QDDocument", {"doc-1", {"z"}});
  doc.set("kept", std::string("as it was"));
  EXPECT_EQ(gate.populate(doc, source, population), (std::vector<std::string>{"thumb"}));
  EXPECT_EQ(source.calls, 2);
  // Once a field is closed the source fills a separate record, and what remains is carried over to
  // the caller's. "thumb" thus never reaches doc, while "kept", set beforehand, survives.
  EXPECT_NE(source.lastGiven, &doc);
  EXPECT_EQ(doc.get("thumb"), nullptr);
  ASSERT_NE(doc.get("name"), nullptr);
  EXPECT_EQ(std::get<std::string>(*doc.get("name")), "Report");
  EXPECT_NE(doc.get("kept"), nullptr);

  cloud::Record other("Other", {"x", {"z"}});
  EXPECT_TRUE(gate.populate(other, source, population).empty());
  // "Other" is not among the strippable types, so it keeps "thumb" although that field is closed.
  EXPECT_NE(other.get("thumb"), nullptr);

  cloud::Record untouched("QDDocument", {"doc-2", {"z"}});
  // The result names the fields that were actually left out, not all closed ones: this filler does
  // not set "thumb", so the list is empty.
  EXPECT_TRUE(gate.populate(untouched, [](cloud::Record& r) { r.set("name", std::string("n")); }).empty());
}

}  // namespace
