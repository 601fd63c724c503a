// What the Signatures palette shows and does, without widgets: its sections
// and texts for the library and the waiting signing spot, the selection, and
// the actions on the library (adding a made picture, imports, initials from
// a signature, signer profiles, deleting, placing into the waiting spot).
// The dialogs and alerts it needs are hooks the widget fills (tests answer
// them). Main thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/signatures/signature_store.h"

class VXMDocManager;

// The picture of a typed signature or initials and how it was typed.
struct VXMTypedOutcome {
  std::string png;
  std::string text;
  std::string facePostScript;
  std::string faceDisplay;
};

class VXMSignaturesPaletteModel {
 public:
  // The dialogs and alerts of the palette (the widget runs the real ones).
  struct Hooks {
    std::function<std::optional<std::string>(bool initials)> draw;
    std::function<std::optional<VXMTypedOutcome>(bool initials, const std::string& prefill)> type;
    // A photo file's extracted ink (none: cancelled), after the photo dialog.
    std::function<std::optional<std::string>(const std::string& path, bool* unreadable)> photo;
    std::function<void(const std::string& message, const std::string& informative)> alert;
    std::function<std::string()> fullUserName;
  };

  explicit VXMSignaturesPaletteModel(Hooks hooks);

  VXMSignatureStore& store() const { return VXMSignatureStore::shared(); }
  const std::optional<std::string>& selection() const { return selection_; }
  void select(const std::optional<std::string>& id);
  std::optional<VXMSignatureItem> selectedItem() const;

  // A spot waits while its controller exists and its page is 0 or more.
  static bool spotWaiting();
  static std::vector<VXMSignatureAssetKind> sectionOrder();
  static std::string sectionTitle(VXMSignatureAssetKind kind);
  // The text of an empty section; none for signatures (the section is left out).
  static std::optional<std::string> emptySectionText(VXMSignatureAssetKind kind);
  std::string bannerMessage() const;
  std::string footerHint() const;
  std::string tileHelp() const;
  std::string deleteTitle() const;
  bool canMakeInitials() const { return !store().items(VXMSignatureAssetKind::signature).empty(); }
  static std::string emptyLibraryMessage();
  static std::string lastFittedNote(double width);
  static std::string inkTooltip(VXMSignatureInk ink, const std::optional<std::string>& refusal);

  // The actions; each failure shows the "Signature not imported" alert.
  void drawNew(VXMSignatureAssetKind kind);
  void typeNew(VXMSignatureAssetKind kind, const std::string& prefill = {});
  void addPhoto(const std::string& path);
  void importURLs(const std::vector<std::string>& paths);
  void initialsFromSignature();
  void newSignerProfile();
  void deleteSelected();
  void remove(const std::string& id);
  void tileTapped(const VXMSignatureItem& item);
  void cancelSpot();
  void showImportError(const VXMSignatureStore::ImportError& error);

  // A picture the palette made, added as a new item of the store.
  struct Made {
    std::string png;
    std::string name;
    double defaultWidth = 160;
    std::string source;
    std::optional<std::string> kind, typedText, typedFace;
  };
  // The new item; none after the alert.
  std::optional<VXMSignatureItem> addMade(const Made& made, const std::string& failureName);

  // Told when the selection changes.
  std::function<void()> onSelection;

 private:
  Hooks hooks_;
  std::optional<std::string> selection_;
};
