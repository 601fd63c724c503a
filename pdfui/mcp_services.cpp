// What the MCP server reaches of this folder headless: the audio decoder of
// the sound dialog and the signature library. Each call hops to the main
// thread, where the library and Qt's decoder live.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/annotations/record_sound_dialog.h"
#include "pdfui/pdfui.h"
#include "pdfui/signatures/signature_store.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace vxm::pdfui {

namespace {

mcp::SignatureLibraryItem mcpLibraryItem(const VXMSignatureItem& item) {
  return {item.name, item.file, item.kindRaw.value_or("signature"), item.defaultWidth};
}

}  // namespace

void installMcpServerServices() {
  mcp::VXMMCPServer& server = mcp::VXMMCPServer::shared();
  server.decodeAudio = [](const std::string& path) {
    std::optional<mcp::DecodedAudio> out;
    mcp::runOnMainQueue([&] {
      if (const auto capture = decodeAudioFileToPCM(path))
        out = mcp::DecodedAudio{capture->pcm, capture->rate, capture->channels, capture->bits, capture->signedPCM};
    });
    return out;
  };
  server.signatureLibrary.items = [] {
    std::vector<mcp::SignatureLibraryItem> items;
    mcp::runOnMainQueue([&] {
      for (const VXMSignatureItem& item : VXMSignatureStore::shared().items()) items.push_back(mcpLibraryItem(item));
    });
    return items;
  };
  server.signatureLibrary.renderedImageData = [](const mcp::SignatureLibraryItem& wanted) {
    std::optional<std::string> bytes;
    mcp::runOnMainQueue([&] {
      VXMSignatureStore& store = VXMSignatureStore::shared();
      for (const VXMSignatureItem& item : store.items())
        if (item.file == wanted.file && item.name == wanted.name) {
          bytes = store.renderedImageData(item);
          break;
        }
    });
    return bytes;
  };
  server.signatureLibrary.libraryDirectory = [] {
    std::optional<std::filesystem::path> folder;
    mcp::runOnMainQueue([&] { folder = VXMSignatureStore::libraryDirectory(); });
    return folder;
  };
}

}  // namespace vxm::pdfui
