// POSIX implementation of the platform layer.
#include <dirent.h>
#include <limits.h>
#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace osk {
namespace platform {

// ---- locks ------------------------------------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= 64, "lock storage too small");

namespace {
// The mutex lives inside the owner's byte array, so the owning object must stay at one address for
// its whole life.
pthread_mutex_t* asMutex(unsigned char* storage) {
    return reinterpret_cast<pthread_mutex_t*>(storage);
}
// Builds the mutex in the caller's storage. The attributes are read during pthread_mutex_init, so
// they can be destroyed straight afterwards.
void initMutex(unsigned char* storage, int type) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, type);
    pthread_mutex_init(new (storage) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}
}  // namespace

RecursiveLock::RecursiveLock() {
    initMutex(storage_, PTHREAD_MUTEX_RECURSIVE);
}
RecursiveLock::~RecursiveLock() {
    pthread_mutex_destroy(asMutex(storage_));
}
void RecursiveLock::lock() {
    pthread_mutex_lock(asMutex(storage_));
}
void RecursiveLock::unlock() {
    pthread_mutex_unlock(asMutex(storage_));
}

Mutex::Mutex() {
    // Unlike RecursiveLock, this type does not nest: a thread that locks it again while holding it
    // deadlocks.
    initMutex(storage_, PTHREAD_MUTEX_NORMAL);
}
Mutex::~Mutex() {
    pthread_mutex_destroy(asMutex(storage_));
}
void Mutex::lock() {
    pthread_mutex_lock(asMutex(storage_));
}
void Mutex::unlock() {
    pthread_mutex_unlock(asMutex(storage_));
}

// ---- events -----------------------------------------------------------------------------------

namespace {
// The flag is the event's real state and, once constructed, is touched only under the mutex. The
// condition merely wakes waiters, so a set() that comes before the wait is not lost.
struct EventState {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool signalled;
};
static_assert(sizeof(EventState) <= 128, "event storage too small");
EventState* asEvent(unsigned char* storage) {
    return reinterpret_cast<EventState*>(storage);
}
}  // namespace

Event::Event() {
    EventState* e = new (storage_) EventState;
    pthread_mutex_init(&e->mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // wait() computes its deadline on the monotonic clock, so the condition has to measure on the
    // same one. Changes to the wall clock then cannot stretch or shorten a timeout.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&e->cond, &attr);
    pthread_condattr_destroy(&attr);
    e->signalled = false;
}

Event::~Event() {
    EventState* e = asEvent(storage_);
    pthread_cond_destroy(&e->cond);
    pthread_mutex_destroy(&e->mutex);
}

void Event::set() {
    EventState* e = asEvent(storage_);
    pthread_mutex_lock(&e->mutex);
    e->signalled = true;
    // Waking one waiter is enough, because the first to see the flag clears it for the others.
    pthread_cond_signal(&e->cond);
    pthread_mutex_unlock(&e->mutex);
}

void Event::reset() {
    EventState* e = asEvent(storage_);
    pthread_mutex_lock(&e->mutex);
    e->signalled = false;
    pthread_mutex_unlock(&e->mutex);
}

bool Event::wait(int milliseconds) {
    EventState* e = asEvent(storage_);
    pthread_mutex_lock(&e->mutex);
    // Both waits loop on the flag, since a waiter can wake spuriously or after another thread has
    // consumed the signal. With 0 milliseconds neither branch runs and the call is a plain poll.
    if (milliseconds < 0) {
        while (!e->signalled) pthread_cond_wait(&e->cond, &e->mutex);
    } else if (!e->signalled && milliseconds > 0) {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        // tv_nsec must stay below one second. At 10.7 s, a wait of 1500 ms gives 11 s and
        // 1200000000 ns, carried over to 12 s and 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        while (!e->signalled) {
            if (pthread_cond_timedwait(&e->cond, &e->mutex, &deadline) == ETIMEDOUT) break;
        }
    }
    // The result comes from the flag and not from the timed wait, so a signal that arrives just as
    // the deadline passes still counts.
    bool came = e->signalled;
    e->signalled = false;
    pthread_mutex_unlock(&e->mutex);
    return came;
}

// ---- threads ----------------------------------------------------------------------------------

ThreadHandle currentThreadHandle() {
    // The handle is the pthread id itself, which holds no resource; that is why closeThreadHandle
    // has nothing to release. The cast needs pthread_t to be an integer type, as it is on Linux.
    return static_cast<ThreadHandle>(pthread_self());
}
void closeThreadHandle(ThreadHandle) {}

// ---- debug output -----------------------------------------------------------------------------

void systemDebugOutput(const char* text) {
    // The variable is read once, at the first call; changing it later has no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("OSKLOADER_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (enabled && text) std::fputs(text, stderr);
}

// ---- files ------------------------------------------------------------------------------------

namespace {
// Measures first, then converts into a string that has room for the terminator; the final resize
// drops that extra byte so size() counts text only.
std::string narrow(const char16_t* wide) {
    int bytes = wideToUtf8(wide, nullptr, 0);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    wideToUtf8(wide, &out[0], bytes);
    out.resize(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0));
    return out;
}
}  // namespace

std::FILE* openFileWide(const char16_t* name, const char16_t* mode) {
    if (!name || !mode) return nullptr;
    std::string n = narrow(name);
    std::string m = narrow(mode);
    // POSIX streams have no text mode: 't' is dropped, every other letter kept.
    std::string cleaned;
    for (char c : m)
        if (c != 't') cleaned += c;
    return std::fopen(n.c_str(), cleaned.c_str());
}

bool seek64(std::FILE* file, std::int64_t offset, int origin) {
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t tell64(std::FILE* file) {
    return static_cast<std::int64_t>(ftello(file));
}

void sleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec t;
    t.tv_sec = milliseconds / 1000;
    t.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // nanosleep writes the time still left back into t, so a sleep interrupted by a signal
    // continues with the remainder instead of starting over.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// ---- dynamic libraries ------------------------------------------------------------------------

void* loadLibrary(const char* path) {
    if (!path || !*path) return nullptr;
    // RTLD_NOW makes an unresolved function fail the load here rather than at its first call.
    // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded later.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void freeLibrary(void* library) {
    if (library) dlclose(library);
}

const char* libraryExtension() {
    return ".so";
}

bool thisModulePath(char* out, int size, bool* isProgram) {
    if (!out || size <= 0) return false;
    Dl_info info;
    struct link_map* map = nullptr;
    // Looks up the module by the address of this very function, and asks for its link map to get
    // the name under which the linker loaded it.
    if (!dladdr1(reinterpret_cast<void*>(&thisModulePath), &info, reinterpret_cast<void**>(&map),
                 RTLD_DL_LINKMAP))
        return false;
    // The program's own map has an empty name (dladdr would give argv[0] for it).
    const bool program = !map || !map->l_name || !*map->l_name;
    char resolved[PATH_MAX];
    if (program) {
        // readlink does not terminate its result, so one byte is held back for the zero written
        // below.
        ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return false;
        resolved[n] = '\0';
    } else if (!realpath(map->l_name, resolved)) {
        return false;
    }
    std::size_t length = std::strlen(resolved);
    // The length leaves out the terminator: a path of 10 characters needs a size of 11.
    if (length >= static_cast<std::size_t>(size)) return false;
    std::memcpy(out, resolved, length + 1);
    if (isProgram) *isProgram = program;
    return true;
}

bool fileExists(const char* path) {
    return path && access(path, F_OK) == 0;
}

PathKind pathKind(const char* path) {
    struct stat st;
    // stat follows links, so a link to a directory is reported as a directory and a dangling link
    // as missing, like any other path that stat cannot reach.
    if (!path || stat(path, &st) != 0) return PathKind::missing;
    // Devices, pipes and sockets also come out as file here; isSpecialFile tells them apart.
    return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
}

bool isSpecialFile(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

int createDirectory(const char* path) {
    if (!path || !*path) return -1;
    if (mkdir(path, 0777) == 0) return 0;
    // EEXIST alone is not enough, because a plain file may hold the name; that case is a failure.
    if (errno == EEXIST && pathKind(path) == PathKind::directory) return 1;
    return -1;
}

bool copyFile(const char* from, const char* to) {
    if (!from || !to) return false;
    std::FILE* in = std::fopen(from, "rb");
    if (!in) return false;
    std::FILE* out = std::fopen(to, "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    while (ok) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n && std::fwrite(buffer, 1, n, out) != n) ok = false;
        // A short read means end of file or an error, and ferror tells which. A file of exactly
        // 65536 bytes takes a second round that reads 0 bytes.
        if (n < sizeof buffer) {
            ok = ok && !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    // fclose writes out the last buffered bytes, so a full disk may show up only here.
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
}

bool moveFile(const char* from, const char* to) {
    if (!from || !to) return false;
    if (std::rename(from, to) == 0) return true;
    // rename cannot cross file systems, and only that error leads to the copy. The original is
    // removed after the copy has succeeded, never before.
    if (errno != EXDEV) return false;
    return copyFile(from, to) && std::remove(from) == 0;
}

std::FILE* createNewFile(const char* path) {
    if (!path || !*path) return nullptr;
    // O_EXCL makes the existence test and the creation one step, so two processes cannot both
    // succeed in creating the same file.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    // A successful fdopen hands the descriptor to the stream, whose fclose closes it; after a
    // failure it is still owned here.
    if (!file) close(fd);
    return file;
}

bool flushToDevice(std::FILE* file) {
    // The order matters: fflush passes the stream's buffer to the kernel, and fsync can only force
    // out what the kernel already has.
    return file && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool replaceFile(const char* from, const char* to) {
    // Unlike moveFile, this fails across file systems instead of copying, since a copy would let
    // readers see a half-written target.
    return from && to && std::rename(from, to) == 0;
}

bool removeFile(const char* path) {
    return path && unlink(path) == 0;
}

unsigned long processId() {
    return static_cast<unsigned long>(getpid());
}

char pathSeparator() {
    return '/';
}

bool isPathSeparator(char c) { return c == '/'; }

std::size_t pathRootLength(const char* path) { return path && path[0] == '/' ? 1 : 0; }

int pathLengthLimit() { return PATH_MAX; }

bool listDirectory(const char* directory, const char* pattern, DirectoryVisitor visit,
                   void* context) {
    if (!visit) return false;
    DIR* dir = opendir(directory && *directory ? directory : ".");
    if (!dir) return false;
    std::string base = directory && *directory ? directory : ".";
    if (base.back() != '/') base += '/';
    while (dirent* entry = readdir(dir)) {
        if (pattern && !wildcardMatch(pattern, entry->d_name, false)) continue;
        bool isDir = false;
#ifdef DT_DIR
        // The type from readdir saves a stat call per entry. Links and unknown types still go
        // through pathKind, so a link to a directory counts as one.
        if (entry->d_type == DT_DIR)
            isDir = true;
        else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
#endif
            isDir = pathKind((base + entry->d_name).c_str()) == PathKind::directory;
        // A visitor that stops early ends the walk, but the result is still true.
        if (!visit(entry->d_name, isDir, context)) break;
    }
    closedir(dir);
    return true;
}

// The address of free identifies the C library: modules that resolve it to the same function share
// one heap.
std::uintptr_t runtimeHeap() { return reinterpret_cast<std::uintptr_t>(&std::free); }

int processorCount(bool useAffinity) {
    if (useAffinity) {
        cpu_set_t set;
        CPU_ZERO(&set);
        // Counts the processors this thread may run on, which can be fewer than the machine has.
        // If the call fails, the online count below is used.
        if (sched_getaffinity(0, sizeof(set), &set) == 0) {
            int n = CPU_COUNT(&set);
            if (n > 0) return n;
        }
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

// ---- pages ------------------------------------------------------------------------------------

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}  // namespace

void* allocatePages(std::size_t bytes) {
    // The upper bound keeps the addition below from wrapping around to a small mapping.
    if (bytes == 0 || bytes > SIZE_MAX - kHugePage) return nullptr;
    // Map a huge page more than asked for and cut the ends off, so the buffer starts on a huge
    // page boundary (the kernel backs only aligned 2 MiB stretches with huge pages).
    const std::size_t mapped = bytes + kHugePage;
    void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(at);
    // Rounds up to the next 2 MiB boundary: a start of 0x7F0000123000 becomes 0x7F0000200000,
    // leaving a head of 0xDD000 bytes to unmap. An aligned start stays put and has no head.
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::size_t head = aligned - start;
    const std::size_t tail = mapped - head - bytes;
    if (head) munmap(at, head);
    if (tail) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // advice: may be refused
#endif
    return reinterpret_cast<void*>(aligned);
}

void freePages(void* pages, std::size_t bytes) {
    if (pages && bytes) munmap(pages, bytes);
}

std::int64_t monotonicMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Fractions of a millisecond are cut off: 2 s and 345678901 ns give 2345.
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace platform
}  // namespace osk
