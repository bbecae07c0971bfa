// Captures the library's debug output for the life of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace osk {
namespace test {

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> messages() const;
    std::string all() const;  // every message, concatenated
    void clear();

private:
    static void hook(const char* text, void* self);
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

}  // namespace test
}  // namespace osk
