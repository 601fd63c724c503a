// Ending on a signal without losing what the stores hold. SIGTERM (a session
// ending, a service manager stopping the program), SIGINT and SIGHUP would
// end the process before a user-defaults store wrote its last half second of
// changes. Once this is installed their handler only writes the signal's
// number into a pipe; a thread watching the pipe has the main thread write
// every open store (a queued call on the application object), waits for that
// at most kTerminationFlushWait seconds (a main thread that does not come back
// must not keep the process alive), and then ends the process with the same
// signal, its default action restored, as the sender asked.
#pragma once

namespace platform {

inline constexpr double kTerminationFlushWait = 3.0;

// Once the application object exists, on the main thread; later calls do
// nothing. False when the pipe or the thread cannot be made (the signals then
// keep their default action).
bool installTerminationFlush();

}  // namespace platform
