/*
 * Formats messages and sends them to a log file, the debug output or both. logMessage holds one
 * process-wide lock while it opens the file, appends and closes it again, so messages from several
 * threads do not mix. Formats starting with '#' also pass through debugOutput, which picks the
 * installed hook or the platform's sink; debugPrint goes there directly, without the lock or the
 * file.
 */
#include "foundations/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace {

char gLogPath[512] = "";

std::atomic<osk::DebugOutputHook> gHook{nullptr};
std::atomic<void*> gHookContext{nullptr};

std::atomic<bool> gLockCreated{false};

// The log lock: created by the first message, exactly once even when several threads log their
// first message together, and never destroyed (messages may still be logged while the process
// ends).
osk::platform::Mutex& logLock() {
    // The initialiser of a function-local static runs once even under concurrent first calls, and
    // the mutex is left on the heap so that no exit-time destructor takes it away.
    static osk::platform::Mutex* lock = [] {
        auto* m = new osk::platform::Mutex;
        gLockCreated.store(true, std::memory_order_release);
        return m;
    }();
    return *lock;
}

// OSKLOADER_LOG names a log file for the whole run; read once when the library is loaded.
struct LogPathFromEnvironment {
    LogPathFromEnvironment() {
        const char* path = std::getenv("OSKLOADER_LOG");
        if (path && *path) setLogPath(path, false);
    }
} gLogPathFromEnvironment;

}  // namespace

namespace osk {

void setDebugOutputHook(DebugOutputHook hook, void* context) {
    // The context goes in first and the hook is released after it, so a thread that acquires the
    // new hook also sees its context.
    gHookContext.store(context, std::memory_order_relaxed);
    gHook.store(hook, std::memory_order_release);
}

void debugOutput(const char* text) {
    if (DebugOutputHook hook = gHook.load(std::memory_order_acquire))
        hook(text, gHookContext.load(std::memory_order_relaxed));
    else
        platform::systemDebugOutput(text);
}

bool logLockCreated() {
    return gLockCreated.load(std::memory_order_acquire);
}

}  // namespace osk

const char* setLogPath(const char* path, bool truncate) {
    if (!path) path = "";
    std::strncpy(gLogPath, path, sizeof(gLogPath) - 1);
    // strncpy writes no terminator when the path fills the 511 characters it may copy.
    gLogPath[sizeof(gLogPath) - 1] = '\0';
    if (truncate && gLogPath[0]) {
        if (std::FILE* f = openFileUtf8(gLogPath, "wt")) std::fclose(f);
    }
    return gLogPath;
}

void logMessage(const char* format, ...) {
    if (!format) return;
    osk::platform::Mutex& lock = logLock();
    lock.lock();

    std::FILE* file = gLogPath[0] ? openFileUtf8(gLogPath, "at") : nullptr;
    va_list args;
    va_start(args, format);
    if (format[0] == '#') {
        char buffer[1024];
        va_list copy;
        // The file output below still needs args, so the debug text is formatted from a copy. It
        // is cut to 1023 characters and keeps its '#'; the file gets the message in full without
        // it.
        va_copy(copy, args);
        std::vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        buffer[sizeof(buffer) - 1] = '\0';
        osk::debugOutput(buffer);
    }
    if (file) {
        std::vfprintf(file, format[0] == '#' ? format + 1 : format, args);
        std::fclose(file);
    }
    va_end(args);
    lock.unlock();
}

void debugPrint(const char* format, ...) {
    if (!format) return;
    char buffer[4096];
    std::memset(buffer, 0, sizeof(buffer));
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    buffer[sizeof(buffer) - 1] = '\0';
    osk::debugOutput(buffer);
}
