// The comparison and Rendering Test windows and the automatic rendering test
// behind the document's launchers: installed at start-up in place of the
// stand-in, which only warns and beeps. Reports from the Rendering Test window
// go out with the feedback settings below. Main thread.
#pragma once

#include <functional>

#include "services/compare/ticket.h"

namespace platform {
class UserDefaults;
}

void vxmInstallCompareWindows();

// The feedback backend a rendering-test ticket goes to, from the feedback
// service's values (app/feedback/feedback_backend.h: the address, the
// ingest key, the device id "VXMDeviceId", none built in: without an address
// nothing is sent), the application's identity, the system and the host,
// and libcurl as the transport. Read on the main thread; the ingest key
// itself is read from the key store on the ticket's queue as it is sent.
VXMTicketSettings vxmFeedbackTicketSettings(platform::UserDefaults& defaults);

// The switch the automatic scan reads for the comparison tools (the
// process's, read once at launch); tests replace it.
std::function<bool()>& vxmAutoScanCompareToolsSwitch();
