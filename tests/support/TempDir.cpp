/*
 * Creates and removes uniquely named directories and reads and writes whole files in them; paths
 * are kept as UTF-8 strings and turned into fs::path at each file operation, so names do not
 * depend on the system's narrow encoding.
 */
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace osk {
namespace test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    auto tid = std::hash<std::thread::id>()(std::this_thread::get_id());
    // create_directory returns false for a directory that already exists, so a taken name is never
    // shared: the next round tries again with a higher counter.
    for (;;) {
        std::ostringstream name;
        name << "osktest-" << stamp << "-" << (tid & 0xFFFFFF) << "-" << counter++;
        fs::path p = fs::temp_directory_path() / name.str();
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p.u8string();
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error code, a failed removal does not throw out of the destructor.
    fs::remove_all(fs::u8path(path_), ec);
}

std::string TempDir::file(const std::string& name) const {
    return (fs::u8path(path_) / fs::u8path(name)).u8string();
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string p = file(name);
    std::ofstream out(fs::u8path(p), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

namespace {
// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readWithMode(const std::string& path, std::ios::openmode mode) {
    std::ifstream in(fs::u8path(path), mode);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

std::string readFile(const std::string& path) { return readWithMode(path, std::ios::binary); }

std::string readTextFile(const std::string& path) { return readWithMode(path, std::ios::in); }

}  // namespace test
}  // namespace osk
