/*
 * Collects debug messages through a static hook that gets the object as its context pointer from
 * construction to destruction; one mutex guards the list, and readers get copies made under it.
 */
#include "support/DebugCapture.h"

#include "foundations/Log.h"

namespace osk {
namespace test {

DebugCapture::DebugCapture() {
    setDebugOutputHook(&DebugCapture::hook, this);
}
DebugCapture::~DebugCapture() {
    setDebugOutputHook(nullptr, nullptr);
}

void DebugCapture::hook(const char* text, void* self) {
    auto* capture = static_cast<DebugCapture*>(self);
    std::lock_guard<std::mutex> guard(capture->mutex_);
    // Null text becomes an empty message, because a std::string cannot be built from null.
    capture->messages_.emplace_back(text ? text : "");
}

std::vector<std::string> DebugCapture::messages() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return messages_;
}

std::string DebugCapture::all() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string out;
    for (const auto& m : messages_) out += m;
    return out;
}

void DebugCapture::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    messages_.clear();
}

}  // namespace test
}  // namespace osk
