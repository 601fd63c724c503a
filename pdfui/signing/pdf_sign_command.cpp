/*
 * Signs a copy of the open PDF and leaves the edited document's file alone. x_sign_document
 * assembles the bytes into a private temporary file and lists the digital IDs on a worker;
 * signWithIdentities then asks for the choices and a destination, has the keys read on a worker,
 * signs on the main thread and reports what a check of the written file says. The stages are
 * chained through readOffMain, so x_sign_document returns before the dialog appears. A shared
 * SignScratch travels along in the callbacks and removes the temporary copy when the last of them
 * lets go.
 */
#include "pdfui/signing/pdf_sign_command.h"

#include <QPointer>
#include <QProgressDialog>
#include <QUuid>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/menu_services.h"
#include "app/controller/pdf_signature_warning.h"
#include "pdfui/signatures/signature_store.h"
#include "app/signing/digital_ids.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdf/sign/facade.h"
#include "pdf/sign/id_store.h"
#include "pdfui/commands/answer_fields.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/signing/pdf_sign_view.h"
#include "platform/core/folders.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

namespace fs = std::filesystem;
using tolvendi::tlog_level;

// The private folder of one run and the assembled copy in it, both removed
// when the run ends, however it ends.
class SignScratch {
 public:
  SignScratch() = default;
  SignScratch(const SignScratch&) = delete;
  SignScratch& operator=(const SignScratch&) = delete;
  ~SignScratch() {
    // The file goes first, because fs::remove takes a folder only when it is empty. Errors are
    // dropped: nothing is left to report them to here. A path still empty means that step of
    // write() was never reached.
    std::error_code ec;
    if (!file_.empty()) fs::remove(file_, ec);
    if (!folder_.empty()) fs::remove(folder_, ec);
  }
  const fs::path& file() const { return file_; }

  // Writes the bytes as "vxm-sign-<UUID>.pdf" (mode 0600) in a new folder
  // of the temporary folder that only this user can enter.
  std::error_code write(const pdfm::SavedBytes& bytes) {
    std::error_code made;
    const std::optional<fs::path> folder = platform::make_private_temp_folder("sign", made);
    if (!folder) return made;
    // Recorded before the file is opened, so the folder is removed even when the open fails. One
    // object serves one write(): a second would replace the paths and the first folder would stay
    // behind.
    folder_ = *folder;
    const std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    const fs::path target = folder_ / ("vxm-sign-" + uuid + ".pdf");
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or go through a
    // link.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {errno, std::generic_category()};
    // Set only once the open has created the file, so the destructor never removes one this object
    // did not make.
    file_ = target;
    std::error_code ec;
    // The head must be written before the tail, as together they form the file. A write may take
    // part of a piece: if 4 of 10 bytes go out, the loop comes round with the other 6. An
    // interrupted call is tried again, and a result of 0 becomes EIO so the loop cannot spin.
    for (std::string_view piece : {bytes.head(), bytes.tail()}) {
      while (!piece.empty() && !ec) {
        const ssize_t n = ::write(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ec = {n < 0 ? errno : EIO, std::generic_category()};
        else piece.remove_prefix(size_t(n));
      }
    }
    // Closing can bring up a late write error, so it counts as a failure too, but it does not
    // replace an earlier one.
    if (::close(fd) != 0 && !ec) ec = {errno, std::generic_category()};
    return ec;
  }

 private:
  fs::path folder_, file_;
};

}  // namespace

// Holds a function that opens the store, so nothing is opened before it is called, and returns it
// by reference so another can be put in its place. x_sign_document copies it on the main thread
// and runs the copy on a worker, so a replacement must be callable there.
std::function<pdfsig::IdStore&()>& signingIdStore() {
  static std::function<pdfsig::IdStore&()> store = []() -> pdfsig::IdStore& { return vxmDigitalIdStore(); };
  return store;
}

// The first record with the chosen fingerprint gives the name; with no match, or a list that is no
// array, the name is empty and signingOptions still passes it on.
std::string signerName(const VXMPdfSignInfo& info, const VXMPdfSignParams& params) {
  if (!info.identities.is_array()) return {};
  for (const nlohmann::json& record : info.identities)
    if (answerText(record, "fingerprint") == params.identityFingerprint) return answerText(record, "name");
  return {};
}

// Empty reason and location are left out altogether. The picture and the two text lines go only
// with a form field: with fieldObject 12 and drawDate set, the options get fieldObject and line2,
// while with fieldObject 0 the same drawDate has no effect.
nlohmann::json signingOptions(const VXMPdfSignInfo& info, const VXMPdfSignParams& params, const std::string& now) {
  const std::string signer = signerName(info, params);
  nlohmann::json options{{"identity", params.identityFingerprint}, {"signerName", signer}};
  if (!params.reason.empty()) options["reason"] = params.reason;
  if (!params.location.empty()) options["location"] = params.location;
  if (params.fieldObject > 0) {
    options["fieldObject"] = params.fieldObject;
    if (params.inkURL) options["imageURL"] = *params.inkURL;
    if (params.drawName) options["line1"] = signer;
    if (params.drawDate) options["line2"] = now;
  }
  return options;
}

void reportSignFailure(const std::string& text) {
  tolvendi::ALog.generic_log("Digital signature: " + text, tlog_level::warning);
  runCommandAlert({CommandAlert::Style::warning, "The document was not signed", text, {"OK"}});
}

void reportSignedCopy(VXMDocManager& doc, const fs::path& file, const nlohmann::json& verdicts) {
  const size_t n = verdicts.is_array() ? verdicts.size() : 0;
  // The last verdict is taken as that of the signature just made. With no verdicts at all the
  // empty object yields no text, and the result becomes "not-checked", which is reported as a
  // warning.
  const nlohmann::json newest = n > 0 ? verdicts.back() : nlohmann::json::object();
  std::string verdict = answerText(newest, "verdict");
  if (verdict.empty()) verdict = "not-checked";
  const std::string summary = answerText(newest, "summary");
  const std::string name = file.filename().string();
  tolvendi::ALog.generic_log("Digital signature: wrote " + name + "; " + std::to_string(n) +
                                 " signature(s), newest verdict=" + verdict,
                             tlog_level::debug);
  const bool checked = verdict == "valid" || verdict == "unknown-signer";
  CommandAlert alert;
  alert.style = checked ? CommandAlert::Style::informational : CommandAlert::Style::warning;
  alert.message = checked ? "Signed \u201C" + name + "\u201D"
                          : "\u201C" + name + "\u201D was written, but its signature did not check out";
  alert.informative = summary.empty() ? std::string("The signature was written and read back.")
                                      : "Checked back on the file just written: " + summary;
  if (verdict == "unknown-signer")
    alert.informative +=
        "\n\nThat is the expected result for a self-signed digital ID, and it is what the person receiving the file "
        "will see until they choose to trust the certificate.";
  if (n > 1) {
    // An earlier signature holds only where the copy kept the bytes it signed.
    size_t failed = 0;
    // Stops short of the last entry, which was reported above: with three verdicts it looks at 0
    // and 1. A missing verdict counts as failed.
    for (size_t i = 0; i + 1 < n; ++i) {
      const std::string earlier = answerText(verdicts[i], "verdict");
      if (earlier != "valid" && earlier != "unknown-signer") ++failed;
    }
    alert.informative += "\n\nThis document now carries " + std::to_string(n) + " signatures; ";
    alert.informative += failed == 0 ? std::string("the earlier ones still cover the bytes they signed.")
                         : failed == 1 ? std::string("1 of the earlier ones does not validate in it.")
                                       : std::to_string(failed) + " of the earlier ones do not validate in it.";
  }
  alert.buttons = {"OK", "Show in File Manager"};
  // The answer is an index into the buttons, so 1 is "Show in File Manager"; keep the two in step.
  if (runCommandAlert(alert) == 1) doc.revealInFinder(file.string());
}

namespace {

// The ID items as the key store gave them on a worker, for the signing on
// the main thread to find its ID in without asking the key store again: the
// listing's answer and, for each account listed, its read's answer.
class KeptIdStore final : public pdfsig::IdStore {
 public:
  // Meant for the worker, since both calls may block. A read that fails is kept with its own
  // status and error and does not stop the others, so the signing later sees the answer the key
  // store gave for that account.
  static std::unique_ptr<KeptIdStore> readFrom(pdfsig::IdStore& store) {
    auto kept = std::make_unique<KeptIdStore>();
    kept->listStatus_ = store.list(kept->accounts_, kept->listError_);
    if (kept->listStatus_ != pdfsig::IdStoreStatus::error)
      for (const std::string& account : kept->accounts_) {
        Item& item = kept->items_.emplace_back();
        item.status = store.get(account, item.secret, item.error);
      }
    return kept;
  }
  pdfsig::IdStoreStatus list(std::vector<std::string>& accounts, std::string& error) override {
    accounts = accounts_;
    error = listError_;
    return listStatus_;
  }
  pdfsig::IdStoreStatus get(const std::string& account, std::string& secret, std::string& error) override {
    // Accounts and items are matched by index. After a failed listing there may be accounts
    // without items, hence both bounds; such an account is answered as not_found.
    for (size_t i = 0; i < items_.size() && i < accounts_.size(); ++i)
      if (accounts_[i] == account) {
        secret = items_[i].secret;
        error = items_[i].error;
        return items_[i].status;
      }
    return pdfsig::IdStoreStatus::not_found;
  }
  // put and remove always refuse: this is a snapshot, and a change made to it would never reach
  // the key store.
  pdfsig::IdStoreStatus put(const std::string&, const std::string&, const std::string&, std::string& error) override {
    error = "the digital IDs read for signing cannot be changed";
    return pdfsig::IdStoreStatus::error;
  }
  pdfsig::IdStoreStatus remove(const std::string&, std::string& error) override {
    error = "the digital IDs read for signing cannot be changed";
    return pdfsig::IdStoreStatus::error;
  }

 private:
  struct Item {
    pdfsig::IdStoreStatus status = pdfsig::IdStoreStatus::error;
    std::string secret, error;
  };
  pdfsig::IdStoreStatus listStatus_ = pdfsig::IdStoreStatus::error;
  std::string listError_;
  std::vector<std::string> accounts_;
  std::vector<Item> items_;
};

// The key store may hold a call for as long as a locked keyring's prompt is
// open (or stall): `read` runs on a worker while a window-modal sheet on the
// document's window ("signwait") shows `text`, and `then` gets its answer on
// a later main-thread turn. The answer is dropped when the sheet was
// dismissed or went with its window, or the document closed, meanwhile.
template <class Answer>
void readOffMain(VXMDocManager& doc, const char* text, std::function<Answer()> read,
                 std::function<void(VXMDocManager&, Answer)> then) {
  // The null button text leaves out the Cancel button, and the range 0 to 0 shows a busy bar
  // without progress.
  auto* wait = new QProgressDialog(QString::fromUtf8(text), QString(), 0, 0, documentWindow(doc));
  wait->setObjectName(QStringLiteral("signwait"));
  wait->setWindowTitle(QStringLiteral("Digitally Sign"));
  wait->setWindowModality(Qt::WindowModal);
  wait->setAutoReset(false);
  wait->setAutoClose(false);
  wait->setAttribute(Qt::WA_DeleteOnClose);
  // Shared with the callbacks because the sheet deletes itself on close and cannot be asked
  // afterwards.
  auto dismissed = std::make_shared<bool>(false);
  QObject::connect(wait, &QDialog::finished, wait, [dismissed] { *dismissed = true; });
  wait->show();
  QPointer<QProgressDialog> sheet(wait);
  // The worker does not keep the document alive. The document must itself be owned by a
  // shared_ptr, or this pointer is empty and the answer is dropped.
  std::weak_ptr<VXMDocManager> alive = doc.weak_from_this();
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([sheet, dismissed, alive, read = std::move(read), then = std::move(then)]() mutable {
        // `read` runs off the main thread, so it must not touch widgets or the document. The
        // shared_ptr lets the posted closure be copied without copying the answer.
        auto answer = std::make_shared<Answer>(read());
        platform::MainQueue::shared().post([sheet, dismissed, alive, answer, then = std::move(then)] {
          // Taken before the close below, which hides the sheet and would make this false every
          // time.
          const bool waited = sheet && !*dismissed && sheet->isVisible();
          if (sheet) {
            // Disconnected first, so that closing the sheet here does not pass for a dismissal.
            QObject::disconnect(sheet.data(), &QDialog::finished, nullptr, nullptr);
            sheet->close();
          }
          const std::shared_ptr<VXMDocManager> doc = alive.lock();
          if (!waited || !doc) return;
          // Runs after the sheet is closed, so a dialog opened by `then` is not blocked by it.
          then(*doc, std::move(*answer));
        });
      });
}

// The dialog, the save panel and the signing, once the IDs are listed.
void signWithIdentities(VXMDocManager& doc, std::shared_ptr<SignScratch> scratch, pdfsig::IdStore& store,
                        nlohmann::json identities) {
  VXMPdfSignInfo info;
  info.identities = identities.is_array() ? std::move(identities) : nlohmann::json::array();
  // Read from the assembled copy, the same file that is signed later, so a chosen field's object
  // number fits that file.
  info.fields = VXMPdfSigning::emptySignatureFieldsInFileAtURL(scratch->file());
  info.signatures = VXMSignatureStore::shared().items();
  if (const auto& folder = VXMSignatureStore::shared().folder()) info.libraryFolder = folder->string();
  info.documentName = doc.documentFileURL();
  info.signerDefaultName = userFullName();

  const std::optional<VXMPdfSignParams> params = presentSignDialog(info, store);
  // A cancelled dialog, or one answered without an ID, ends the run with no alert, as does a
  // cancelled save panel.
  if (!params || params->identityFingerprint.empty()) return;

  CommandSavePanel panel;
  panel.proposedName = info.documentName + " (signed).pdf";
  panel.nameFilter = "PDF Document (*.pdf)";
  panel.defaultSuffix = "pdf";
  panel.message = "Save the signed copy. The document you are editing is not changed.";
  const std::optional<std::string> chosen = runCommandSavePanel(doc, panel);
  if (!chosen) return;
  const fs::path destination(*chosen);

  // The ID's private key is read from the key store on a worker; the
  // signature is made here with what it gave.
  nlohmann::json options = signingOptions(info, *params, mediumDateShortTime(std::time(nullptr)));
  // The options above are already built, so the drawn date is the moment the destination was
  // chosen, however long the key store takes. The store is captured by address and must outlive
  // the worker's read. Secrets of all listed accounts are read, not just the chosen one.
  readOffMain<std::shared_ptr<KeptIdStore>>(
      doc, kSignReadingKey, [store = &store] { return std::shared_ptr<KeptIdStore>(KeptIdStore::readFrom(*store)); },
      [scratch, destination, options = std::move(options)](VXMDocManager& doc, std::shared_ptr<KeptIdStore> kept) {
        std::exception_ptr failure;
        if (!VXMPdfSigning::signFileAtURL(scratch->file(), destination, options, &failure, *kept))
          return reportSignFailure("The document was NOT signed, and \u201C" + destination.filename().string() +
                                   "\u201D was not changed. " + tolvendi::describe(failure));
        // Checks the destination rather than the temporary copy, so the report speaks of the file
        // the user keeps.
        reportSignedCopy(doc, destination, VXMPdfSigning::verifySignaturesInFileAtURL(destination));
      });
}

// True means go on. It reads the report of the last assembly, so it has to be called after
// assembleSaveData, as x_sign_document does. No question is asked when there is no signature
// information, no earlier signature, or documentLevel is unset.
bool confirmSignaturesKept(VXMPdfControllerCalls& model) {
  // The signature is appended to the assembled copy; the copy itself keeps
  // the earlier signatures' bytes only when the assembly appended the edits.
  if (model.lastSaveReport().find("tier=3") == std::string::npos) return true;
  const std::optional<VXMPdfSignatureInfo> info = vxm_pdf_signature_info(model.documentSignaturesJSON());
  if (!info || info->count <= 0 || !info->documentLevel) return true;
  // The question a Save that rebuilds the file asks: signing writes that same rebuild.
  const VXMPdfSignatureWarningTexts texts = vxm_pdf_signature_save_texts(*info);
  tolvendi::ALog.generic_log("Digital signature: the signed copy must rebuild a file with " +
                                 std::to_string(info->count) + " earlier signature(s); asking first",
                             tlog_level::warning);
  // Only index 1, the proceed button, goes on; any other answer stops the signing.
  return runCommandAlert({CommandAlert::Style::warning, texts.title, texts.informative, {"Cancel", texts.proceed}}) == 1;
}

}  // namespace

void x_sign_document(VXMDocManager& doc) {
  if (doc.refuseSaveWithoutPdfModel("Digitally Sign")) return;
  if (!doc.pdf_model || doc.pdf_model->pageCount() < 1)
    return reportSignFailure("This PDF document is not open, so there is nothing to sign.");
  const char* const prepareFailed = "This document could not be prepared for signing, so nothing was signed. ";
  std::exception_ptr error;
  const std::optional<pdfm::SavedBytes> bytes = doc.pdf_model->assembleSaveData(&error);
  if (!bytes) return reportSignFailure(prepareFailed + tolvendi::describe(error));
  // Asked before anything is written, so a refusal leaves no temporary file.
  if (!confirmSignaturesKept(*doc.pdf_model)) return;
  auto scratch = std::make_shared<SignScratch>();
  if (const std::error_code ec = scratch->write(*bytes)) return reportSignFailure(prepareFailed + ec.message());

  // The IDs live in the key store: they are listed on a worker under a sheet;
  // the assembled copy goes with the last holder.
  struct Listed {
    // Handed on with the list, so the keys are later read from the very store that listed them.
    pdfsig::IdStore* store = nullptr;
    nlohmann::json identities;
  };
  readOffMain<Listed>(
      doc, kSignReadingIds,
      [opener = signingIdStore()] {
        // Opened here on the worker too, so a slow opening does not hold up the main thread.
        pdfsig::IdStore& store = opener();
        std::exception_ptr unreadable;
        return Listed{&store, VXMPdfSigning::availableIdentitiesWithError(&unreadable, store)};
      },
      [scratch](VXMDocManager& doc, Listed listed) {
        signWithIdentities(doc, scratch, *listed.store, std::move(listed.identities));
      });
}

void registerSignCommands() { VXMDocManager::registerMenuAction("x_sign_document", x_sign_document); }

}  // namespace vxm::pdfui
