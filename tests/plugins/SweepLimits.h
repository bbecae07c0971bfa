// Bounds on memory while the damage sweeps of the companion plug-ins hand damaged files to
// OpenVDB and HDF5.
//
// A size that a library believes can make it ask for gigabytes; in these tests that must fail
// there and then, not take the machine's memory. In a normal build the process's address space is
// capped at what it uses plus a headroom for the life of the object (RLIMIT_AS: a large block
// then fails with std::bad_alloc or a null result). Under AddressSanitizer, whose shadow memory
// rules that out, the test program's sanitizer options cap each block and the resident size
// instead (max_allocation_size_mb, hard_rss_limit_mb), and the object does nothing.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace osk {
namespace test {

#if defined(__SANITIZE_ADDRESS__)
#define OSK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSK_TEST_ASAN 1
#endif
#endif

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroomBytes) {
#ifndef OSK_TEST_ASAN
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages == 0 || getrlimit(RLIMIT_AS, &saved_) != 0) return;
        rlimit capped = saved_;
        const std::uint64_t cap =
            pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + headroomBytes;
        if (capped.rlim_cur != RLIM_INFINITY && capped.rlim_cur <= cap) return;
        capped.rlim_cur = static_cast<rlim_t>(cap);
        active_ = setrlimit(RLIMIT_AS, &capped) == 0;
#else
        (void)headroomBytes;
#endif
    }
    ~AddressSpaceLimit() {
        if (active_) setrlimit(RLIMIT_AS, &saved_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit saved_{};
    bool active_ = false;
};

// A damaged file may also place its values far apart and so ask the plug-in itself for a dense
// frame of many cells, which is the plug-in's cell limit to refuse (OSKLOADER_MAX_CELLS). The
// sweeps' frames are small: while the object lives the limit is `cells`.
class FrameCellLimit {
public:
    explicit FrameCellLimit(long long cells) {
        if (const char* v = std::getenv(kVariable)) {
            saved_ = v;
            had_ = true;
        }
        setenv(kVariable, std::to_string(cells).c_str(), 1);
    }
    ~FrameCellLimit() {
        if (had_)
            setenv(kVariable, saved_.c_str(), 1);
        else
            unsetenv(kVariable);
    }
    FrameCellLimit(const FrameCellLimit&) = delete;
    FrameCellLimit& operator=(const FrameCellLimit&) = delete;

private:
    static constexpr const char* kVariable = "OSKLOADER_MAX_CELLS";
    std::string saved_;
    bool had_ = false;
};

}  // namespace test
}  // namespace osk
