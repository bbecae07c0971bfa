// Windows implementation of the platform layer (64-bit, MinGW-w64 or MSVC).
//
// Names arrive in UTF-8 and go to the wide-character calls as UTF-16 (utf8ToWide); names the
// system returns come back through wideToUtf8. Bytes that are not UTF-8 travel through both
// conversions unchanged, so a name listed by listDirectory opens again with openFileUtf8.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "platform/Platform.h"
#include "platform/Utf8.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected on Windows");

namespace osk {
namespace platform {

namespace {

// A UTF-8 text converted to UTF-16 for one system call: on the stack when it is short, else in
// a block of its own. `text()` is null when the name was null or the block could not be had.
class WideText {
public:
    explicit WideText(const char* utf8) {
        if (!utf8) return;
        int units = utf8ToWide(utf8, nullptr, 0);
        if (units <= 0) return;
        char16_t* out = small_;
        if (units > kSmall) {
            heap_ = new (std::nothrow) char16_t[static_cast<std::size_t>(units)];
            if (!heap_) return;
            out = heap_;
        }
        utf8ToWide(utf8, out, units);
        units_ = out;
    }
    ~WideText() { delete[] heap_; }
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    const wchar_t* text() const { return reinterpret_cast<const wchar_t*>(units_); }
    // Turns every '/' into the backslash, for calls that read '/' as part of a name.
    void useBackslashes() {
        for (char16_t* u = units_; u && *u; ++u)
            if (*u == u'/') *u = u'\\';
    }

private:
    static constexpr int kSmall = 520;
    char16_t small_[kSmall];
    char16_t* heap_ = nullptr;
    char16_t* units_ = nullptr;
};

const wchar_t* asWide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

bool isAscii(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

template <typename T>
T* in(unsigned char* storage) {
    return reinterpret_cast<T*>(storage);
}

}  // namespace

// ---- locks ------------------------------------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= 64, "lock storage too small");

// A short spin before the wait: the locks guard a channel decode or an array append, and are
// usually free again within a few hundred cycles.
constexpr DWORD kCriticalSectionSpinCount = 2000;

RecursiveLock::RecursiveLock() {
    InitializeCriticalSectionAndSpinCount(new (storage_) CRITICAL_SECTION,
                                          kCriticalSectionSpinCount);
}
RecursiveLock::~RecursiveLock() {
    DeleteCriticalSection(in<CRITICAL_SECTION>(storage_));
}
void RecursiveLock::lock() {
    EnterCriticalSection(in<CRITICAL_SECTION>(storage_));
}
void RecursiveLock::unlock() {
    LeaveCriticalSection(in<CRITICAL_SECTION>(storage_));
}

Mutex::Mutex() {
    *new (storage_) HANDLE = CreateMutexW(nullptr, FALSE, nullptr);
}
Mutex::~Mutex() {
    HANDLE h = *in<HANDLE>(storage_);
    if (h) CloseHandle(h);
}
void Mutex::lock() {
    HANDLE h = *in<HANDLE>(storage_);
    if (h) WaitForSingleObject(h, INFINITE);
}
void Mutex::unlock() {
    HANDLE h = *in<HANDLE>(storage_);
    if (h) ReleaseMutex(h);
}

// ---- events -----------------------------------------------------------------------------------

Event::Event() {
    *new (storage_) HANDLE = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}
Event::~Event() {
    HANDLE h = *in<HANDLE>(storage_);
    if (h) CloseHandle(h);
}
void Event::set() {
    HANDLE h = *in<HANDLE>(storage_);
    if (h) SetEvent(h);
}
void Event::reset() {
    HANDLE h = *in<HANDLE>(storage_);
    if (h) ResetEvent(h);
}
bool Event::wait(int milliseconds) {
    HANDLE h = *in<HANDLE>(storage_);
    if (!h) return false;
    DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    return WaitForSingleObject(h, limit) == WAIT_OBJECT_0;
}

// ---- threads ----------------------------------------------------------------------------------

ThreadHandle currentThreadHandle() {
    HANDLE real = nullptr;
    HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetCurrentThread(), process, &real, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return 0;
    return reinterpret_cast<ThreadHandle>(real);
}

void closeThreadHandle(ThreadHandle handle) {
    if (handle) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// ---- debug output -----------------------------------------------------------------------------

void systemDebugOutput(const char* text) {
    if (text) OutputDebugStringA(text);
}

// ---- files ------------------------------------------------------------------------------------

std::FILE* openFileWide(const char16_t* name, const char16_t* mode) {
    if (!name || !mode) return nullptr;
    return _wfopen(asWide(name), asWide(mode));
}

bool seek64(std::FILE* file, std::int64_t offset, int origin) {
    return _fseeki64(file, offset, origin) == 0;
}

std::int64_t tell64(std::FILE* file) {
    return _ftelli64(file);
}

void sleepMilliseconds(int milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

bool isTerminal(std::FILE* stream) {
    return stream && _isatty(_fileno(stream)) != 0;
}

// ---- dynamic libraries ------------------------------------------------------------------------

namespace {

bool hasDirectory(const wchar_t* name) {
    for (; *name; ++name)
        if (*name == L'\\' || *name == L'/' || *name == L':') return true;
    return false;
}

// The module that holds this code and its file name (UTF-16, null when it cannot be had).
HMODULE thisModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&thisModule), &module))
        return nullptr;
    return module;
}

constexpr DWORD kLongPath = 32768;

// A module's file name into a block of kLongPath units; false when it does not fit.
bool moduleFileName(HMODULE module, wchar_t* out) {
    DWORD n = GetModuleFileNameW(module, out, kLongPath);
    return n > 0 && n < kLongPath;
}

HMODULE loadWithFlags(const wchar_t* name, DWORD flags) {
    // A plug-in whose dependencies are missing fails quietly instead of showing the system's
    // error box inside the host.
    DWORD previous = 0;
    BOOL modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module = LoadLibraryExW(name, nullptr, flags);
    if (modeSet) SetThreadErrorMode(previous, nullptr);
    return module;
}

// A full name: the library's folder first for its dependencies, then the default directories.
HMODULE loadFullName(const wchar_t* name) {
    return loadWithFlags(name, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace

// LoadLibraryW would search the current directory, where a folder of frames may carry a DLL of
// the same name. A bare name is looked for in the folder of this module (oskloader.dll, or the
// program that links the library) and then in the system's default directories only; a name
// with a directory is made absolute (as the plain load would read it) and loaded as it is.
void* loadLibrary(const char* path) {
    if (!path || !*path) return nullptr;
    WideText name(path);
    if (!name.text()) return nullptr;
    // The system's loader wants paths with backslashes; with '/' it may take a relative path
    // for a module name to search for.
    name.useBackslashes();
    std::unique_ptr<wchar_t[]> full(new (std::nothrow) wchar_t[kLongPath]);
    if (!full) return nullptr;
    HMODULE module = nullptr;
    if (hasDirectory(name.text())) {
        DWORD n = GetFullPathNameW(name.text(), kLongPath, full.get(), nullptr);
        if (n == 0 || n >= kLongPath) return nullptr;
        module = loadFullName(full.get());
    } else {
        HMODULE self = thisModule();
        if (self && moduleFileName(self, full.get())) {
            wchar_t* slash = std::wcsrchr(full.get(), L'\\');
            std::size_t dir = slash ? static_cast<std::size_t>(slash - full.get()) + 1 : 0;
            std::size_t length = std::wcslen(name.text());
            if (slash && dir + length < kLongPath) {
                std::memcpy(full.get() + dir, name.text(), (length + 1) * sizeof(wchar_t));
                if (GetFileAttributesW(full.get()) != INVALID_FILE_ATTRIBUTES)
                    module = loadFullName(full.get());
            }
        }
        if (!module) module = loadWithFlags(name.text(), LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    }
    return reinterpret_cast<void*>(module);
}

bool thisModulePath(char* out, int size, bool* isProgram) {
    if (!out || size <= 0) return false;
    HMODULE self = thisModule();
    std::unique_ptr<wchar_t[]> name(new (std::nothrow) wchar_t[kLongPath]);
    if (!self || !name || !moduleFileName(self, name.get())) return false;
    const char16_t* wide = reinterpret_cast<const char16_t*>(name.get());
    int bytes = wideToUtf8(wide, nullptr, 0);
    if (bytes <= 0 || bytes > size) return false;
    wideToUtf8(wide, out, size);
    if (isProgram) *isProgram = self == GetModuleHandleW(nullptr);
    return true;
}

void* librarySymbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    FARPROC entry = GetProcAddress(static_cast<HMODULE>(library), name);
    return reinterpret_cast<void*>(entry);
}

void freeLibrary(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

const char* libraryExtension() {
    return ".dll";
}

// The run-time library's existence test. A name of plain ASCII goes as it is; any other is
// tested in its UTF-16 form, as loadLibrary opens it, so that the test and the load agree on
// every name (the narrow call would read UTF-8 in the ANSI code page).
bool fileExists(const char* path) {
    if (!path) return false;
    if (isAscii(path)) return _access(path, 0) == 0;
    WideText name(path);
    return name.text() && _waccess(name.text(), 0) == 0;
}

PathKind pathKind(const char* path) {
    WideText name(path);
    if (!name.text()) return PathKind::missing;
    DWORD attributes = GetFileAttributesW(name.text());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::directory : PathKind::file;
}

// Devices (NUL, CON) are names, not files in a directory: nothing is renamed over them.
bool isSpecialFile(const char* path) {
    WideText name(path);
    if (!name.text()) return false;
    HANDLE file =
        CreateFileW(name.text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

int createDirectory(const char* path) {
    if (!path || !*path) return -1;
    WideText name(path);
    if (!name.text()) return -1;
    if (CreateDirectoryW(name.text(), nullptr)) return 0;
    DWORD error = GetLastError();
    if (error == ERROR_INVALID_NAME) return -2;
    if (error == ERROR_ALREADY_EXISTS && pathKind(path) == PathKind::directory) return 1;
    return -1;
}

bool copyFile(const char* from, const char* to) {
    WideText source(from), target(to);
    return source.text() && target.text() && CopyFileW(source.text(), target.text(), FALSE);
}

bool moveFile(const char* from, const char* to) {
    WideText source(from), target(to);
    return source.text() && target.text() &&
           MoveFileExW(source.text(), target.text(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}

std::FILE* createNewFile(const char* path) {
    WideText name(path);
    if (!name.text() || !*name.text()) return nullptr;
    int fd = _wopen(name.text(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) _close(fd);
    return file;
}

bool flushToDevice(std::FILE* file) {
    return file && std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

// Without MOVEFILE_COPY_ALLOWED: a copy would not be one step. The write-through flag returns
// only once the new name is on the device.
bool replaceFile(const char* from, const char* to) {
    WideText source(from), target(to);
    return source.text() && target.text() &&
           MoveFileExW(source.text(), target.text(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool removeFile(const char* path) {
    WideText name(path);
    return name.text() && DeleteFileW(name.text());
}

unsigned long processId() {
    return static_cast<unsigned long>(GetCurrentProcessId());
}

char pathSeparator() {
    return '\\';
}

bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// "C:\" (a drive), "\\server\" (a share), or "\" (the root of the current drive).
std::size_t pathRootLength(const char* path) {
    if (!path || !*path) return 0;
    char first = path[0];
    bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (letter && path[1] == ':') return isPathSeparator(path[2]) ? 3 : 2;
    if (isPathSeparator(first) && isPathSeparator(path[1])) {
        std::size_t n = 2;
        while (path[n] && !isPathSeparator(path[n])) ++n;
        return path[n] ? n + 1 : n;
    }
    return isPathSeparator(first) ? 1 : 0;
}

int pathLengthLimit() {
    return MAX_PATH;
}

bool listDirectory(const char* directory, const char* pattern, DirectoryVisitor visit,
                   void* context) {
    if (!visit) return false;
    if (!pattern) pattern = "*";
    const char* dir = directory ? directory : "";
    std::size_t dirLength = std::strlen(dir);
    std::size_t patternLength = std::strlen(pattern);
    char* search = new (std::nothrow) char[dirLength + patternLength + 2];
    if (!search) return false;
    std::memcpy(search, dir, dirLength);
    std::size_t at = dirLength;
    if (at > 0 && !isPathSeparator(dir[at - 1]) && dir[at - 1] != ':') search[at++] = '\\';
    std::memcpy(search + at, pattern, patternLength + 1);
    WideText wideSearch(search);
    delete[] search;
    if (!wideSearch.text()) return false;

    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(wideSearch.text(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        // Nothing matched in a directory that exists: an empty listing, not a failure.
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND &&
               (dirLength == 0 || pathKind(dir) == PathKind::directory);
    }
    // A UTF-16 name of at most MAX_PATH units takes at most 3 bytes a unit in UTF-8.
    char name[MAX_PATH * 3 + 8];
    do {
        entry.cFileName[MAX_PATH - 1] = L'\0';
        wideToUtf8(reinterpret_cast<const char16_t*>(entry.cFileName), name, sizeof(name));
        // The system also matches the short (8.3) names; the long name must match as well.
        if (!wildcardMatch(pattern, name, true)) continue;
        bool isDir = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!visit(name, isDir, context)) break;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return true;
}

std::uintptr_t runtimeHeap() {
    return static_cast<std::uintptr_t>(_get_heap_handle());
}

// ---- processors -------------------------------------------------------------------------------

namespace {

using ProcessorInformationEx = BOOL(WINAPI*)(LOGICAL_PROCESSOR_RELATIONSHIP,
                                             PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, PDWORD);

int bitCount(KAFFINITY mask) {
    int n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// The processors of every NUMA node's affinity mask; 0 when the query is missing or fails.
int numaProcessorCount() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return 0;
    FARPROC entry = GetProcAddress(kernel, "GetLogicalProcessorInformationEx");
    if (!entry) return 0;
    ProcessorInformationEx query;
    static_assert(sizeof(query) == sizeof(entry), "function pointer sizes differ");
    std::memcpy(&query, &entry, sizeof(query));

    DWORD length = 0;
    if (query(RelationNumaNode, nullptr, &length) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        length == 0)
        return 0;
    unsigned char* buffer = new (std::nothrow) unsigned char[length];
    if (!buffer) return 0;
    int count = 0;
    if (query(RelationNumaNode, reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer),
              &length)) {
        DWORD offset = 0;
        const DWORD header = offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, NumaNode);
        while (offset + header <= length) {
            auto* record =
                reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer + offset);
            if (record->Size == 0 || record->Size > length - offset) break;
            if (record->Relationship == RelationNumaNode &&
                record->Size >= header + sizeof(NUMA_NODE_RELATIONSHIP))
                count += bitCount(record->NumaNode.GroupMask.Mask);
            offset += record->Size;
        }
    }
    delete[] buffer;
    return count;
}

}  // namespace

int processorCount(bool useAffinity) {
    if (useAffinity) {
        int n = numaProcessorCount();
        if (n > 0) return n;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// ---- pages ------------------------------------------------------------------------------------

// Large pages need a privilege that hosts rarely hold: plain committed pages (64 KiB aligned).
void* allocatePages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freePages(void* pages, std::size_t) {
    if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}

std::int64_t monotonicMilliseconds() {
    return std::int64_t(GetTickCount64());
}

}  // namespace platform
}  // namespace osk
