// The operating-system layer. Every system call of the library goes through here; no other
// folder includes a system header of one OS or tests _WIN32. platform/posix/ and
// platform/win32/ implement it; exactly one of them is compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace osk {
namespace platform {

// A recursive lock (a critical section with a spin count on Windows). Not copyable.
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;
    void lock();
    void unlock();

private:
    alignas(16) unsigned char storage_[64];
};

// Holds a RecursiveLock for one scope.
class ScopedLock {
public:
    explicit ScopedLock(RecursiveLock& lock) : lock_(lock) { lock_.lock(); }
    ~ScopedLock() { lock_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveLock& lock_;
};

// The process-wide log mutex: an unnamed system mutex, waited for without a time limit.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    alignas(16) unsigned char storage_[64];
};

// An auto-reset event, created unsignalled: a wait that succeeds consumes the signal.
class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void set();
    void reset();
    // Waits up to `milliseconds` (negative: without limit); true when the event came.
    bool wait(int milliseconds);

private:
    alignas(16) unsigned char storage_[128];
};

// A real handle of the calling thread (not a pseudo handle); closed with closeThreadHandle.
using ThreadHandle = std::uintptr_t;
ThreadHandle currentThreadHandle();
void closeThreadHandle(ThreadHandle handle);

// The system's debug output (the debugger on Windows; standard error on POSIX when
// OSKLOADER_DEBUG is set to anything but "" or "0", nowhere otherwise).
void systemDebugOutput(const char* text);

// Files with 64-bit positions, opened by UTF-16 name and mode.
std::FILE* openFileWide(const char16_t* name, const char16_t* mode);
bool seek64(std::FILE* file, std::int64_t offset, int origin);  // origin: SEEK_SET/CUR/END
std::int64_t tell64(std::FILE* file);

void sleepMilliseconds(int milliseconds);

// Dynamic libraries, named in UTF-8. A bare file name (no directory) is found by the system's
// library search without the current directory: on Windows the folder of the module that holds
// this code, then the system's default directories (the program's folder, System32); on POSIX
// the dynamic linker's search. A library given with a directory takes its own dependencies
// from that directory first (Windows), never from the current directory.
void* loadLibrary(const char* path);
void* librarySymbol(void* library, const char* name);
void freeLibrary(void* library);
const char* libraryExtension();  // ".so" or ".dll"

// The file of the module that holds this code, in UTF-8: the shared library, or the program
// when the library's objects are linked into it (`isProgram`). Taken from the system (the
// dynamic linker's map and /proc/self/exe, GetModuleFileNameW), never from argv[0] or the
// current directory; links are resolved on POSIX. False when the system cannot tell or the
// name needs `size` bytes or more.
bool thisModulePath(char* out, int size, bool* isProgram);

// The existence test of a file name (access(name, F_OK) / _access(name, 0)).
bool fileExists(const char* path);

enum class PathKind { missing, file, directory };
PathKind pathKind(const char* path);
// True for a device, pipe or socket (POSIX: neither a plain file nor a directory), which a
// file can be written to but not renamed over.
bool isSpecialFile(const char* path);

// Creates one directory level. 0: created; 1: it already exists; -1: failed; -2: failed
// because the name is not a valid one (Windows' ERROR_INVALID_NAME; never on POSIX).
int createDirectory(const char* path);

// Copies a file, replacing an existing target; true on success.
bool copyFile(const char* from, const char* to);
// Moves (renames) a file, replacing an existing target; across file systems it is copied and
// the original removed. True on success.
bool moveFile(const char* from, const char* to);

// Creates `path` as a new file and opens it for binary writing; null when a file of that name
// exists already or the file cannot be made.
std::FILE* createNewFile(const char* path);
// Writes the stream's buffer and has the system put the file's bytes on its device (fsync,
// _commit); true when both succeed.
bool flushToDevice(std::FILE* file);
// Gives the file `from` the name `to` in one step, replacing a file of that name, so that
// whoever opens `to` finds either the old file or the new one whole (rename; MoveFileExW with
// MOVEFILE_REPLACE_EXISTING). Both names in one directory. True on success.
bool replaceFile(const char* from, const char* to);
// Removes a file; true on success.
bool removeFile(const char* path);
// The calling process's id.
unsigned long processId();

// Separator that joins directory and file names on this system.
char pathSeparator();
// True for every separator this system accepts: '/', and on Windows the backslash too.
bool isPathSeparator(char c);
// The length of the root at the start of a path, kept as it is when the levels below it are
// created; 0 for a relative path. POSIX: the leading '/'. Windows (either separator): a drive
// with its separator (C:\ ) or without (C:), a share's two separators and server name with the
// separator after it (\\server\ ), or a single leading separator.
std::size_t pathRootLength(const char* path);
// Paths of this many characters or more are refused by the directory creation of the writer
// (MAX_PATH, 260, on Windows; PATH_MAX on POSIX).
int pathLengthLimit();

// Lists the entries of one directory whose names match `pattern` ('*' any run of characters,
// '?' exactly one), in the order the system returns them, "." and ".." included when they
// match. `visit` returns false to stop. Result: false when the directory cannot be read.
using DirectoryVisitor = bool (*)(const char* name, bool isDirectory, void* context);
bool listDirectory(const char* directory, const char* pattern, DirectoryVisitor visit,
                   void* context);

// Matches a name against a pattern of '*' and '?' as the directory search does.
bool wildcardMatch(const char* pattern, const char* name, bool caseInsensitive);

// The heap of the C run-time that this module allocates from (malloc, new). Two modules of one
// process may release each other's blocks exactly when their values are equal: one shared
// run-time DLL on Windows, the one C library on POSIX.
std::uintptr_t runtimeHeap();

// The number of logical processors: counted from the processor groups' affinity masks when
// `useAffinity` and the system offers that, else the count the system reports.
int processorCount(bool useAffinity);

// Whole pages from the system for one large buffer, for memory that is written once in full
// (decoded channels): aligned to 2 MiB and, where the system offers it (Linux's
// MADV_HUGEPAGE), backed by huge pages, so that first touching it costs one fault per 2 MiB
// rather than per 4 KiB. The memory reads as zero. Null when the system refuses.
void* allocatePages(std::size_t bytes);
// Returns pages of allocatePages (the same byte count) to the system.
void freePages(void* pages, std::size_t bytes);
// A monotonic clock in milliseconds.
std::int64_t monotonicMilliseconds();

// True when the stream is a terminal (the command-line tool draws progress only there).
bool isTerminal(std::FILE* stream);

}  // namespace platform
}  // namespace osk
