// Opening the original of a linked image: the reference comes from the
// document and may be hostile, so it is checked before anything is opened.
//
// A "file:" URL or an absolute path is taken as it stands; a relative
// reference resolves against the document's folder only (none without a
// saved document); any other scheme is refused. Only an existing regular file
// (links followed) that is not executable and whose content decodes as an
// image is opened, in its default application. Folders, missing files,
// scripts, ".desktop" files and executables are refused.
#pragma once

#include <functional>
#include <string>

struct VXMLinkedOriginal {
  std::string path;    // the resolved path (the reference itself when it names no path)
  bool openable = false;
  std::string reason;  // why it is not opened
};

VXMLinkedOriginal vxmResolveLinkedOriginal(const std::string& href, const std::string& documentFolder);

// The folder of a file path ("" for a bare name).
std::string vxmFolderOfFile(const std::string& path);

// Opens a checked file in its default application; true when it was handed
// on. The application's opener uses the desktop's services; tests install
// their own.
std::function<bool(const std::string& path)>& vxmLinkedOriginalOpener();
