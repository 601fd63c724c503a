// The application's own link schemes. "tq-quirnel" reaches the application
// from anywhere on the desktop: host "account" opens Settings at Account,
// host "update" sends checkForUpdates: along the responder chain (the
// updater answers it), any other host (or none) only brings the application
// forward. "quirnel-newsletter" is the web sign-in's return scheme: host
// "done" is taken silently, any other brings the application forward. Only
// the scheme and the host are read; paths, queries and fragments are ignored.
// Main thread only.
#pragma once

#include <string>

class QUrl;

// True when the URL is one of the two schemes (whatever its host) and was
// taken; false for any other URL (the caller goes on with it). The Settings
// and update actions run on a later main-queue turn.
bool handleOpenScheme(const QUrl& url);
// The same for a command-line argument or a handed-over text; a plain path is never taken.
bool handleOpenScheme(const std::string& pathOrURI);

// The application comes forward: with no document window visible or
// minimised the welcome window is presented (shown automatically when it was
// not up), otherwise the main document window is activated.
void bringAppForward();
