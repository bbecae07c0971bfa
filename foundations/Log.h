// The diagnostic log.
//
// logMessage appends one message to the log file (when a log path is set) and copies messages
// whose format begins with '#' to the debug output; whole messages are serialised on one
// process-wide lock. debugPrint writes to the debug output only. Logging never changes the
// outcome of an operation and never reports a failure of its own.
#pragma once

#if defined(__GNUC__)
#define OSK_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define OSK_PRINTF(fmtIndex, firstArg)
#endif

void logMessage(const char* format, ...) OSK_PRINTF(1, 2);
void debugPrint(const char* format, ...) OSK_PRINTF(1, 2);

// Sets the log file (cut to 511 characters); with `truncate`, creates or empties it. Returns the
// log path now in force. An empty path writes no file.
const char* setLogPath(const char* path, bool truncate);

namespace osk {

// Where debug output goes instead of the default sink (standard error when OSKLOADER_DEBUG is
// set to anything but "" or "0"; nothing otherwise). Tests capture it this way; null restores
// the default. The hook is called with the finished text, under no lock of the log's.
using DebugOutputHook = void (*)(const char* text, void* context);
void setDebugOutputHook(DebugOutputHook hook, void* context);

// Sends finished text to the debug output (the hook, or the default sink).
void debugOutput(const char* text);

// True once the first message has created the log lock.
bool logLockCreated();

}  // namespace osk
