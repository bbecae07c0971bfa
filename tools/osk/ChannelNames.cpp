/*
 * Turns channel and method numbers into the words osk prints, and finds a grid channel's index
 * again by comparing text with those same words.
 */
#include "tools/osk/ChannelNames.h"

#include <cstdlib>

#include "frame/OskFormat.h"

namespace osktool {

std::string gridChannelName(int k) {
    const char* name = osk::gridChannelName(k);
    return name ? name : "ch" + std::to_string(k);
}

int gridChannelOf(const std::string& text) {
    // strtol reads empty text as 0 with `end` on the terminator, which would select channel 0.
    if (text.empty()) return -1;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // A whole number is settled here: "7" gives 7, and one outside the channel count gives -1
    // without being tried as a name. "7x" goes on to the names.
    if (end && *end == '\0') return n >= 0 && n < osk::kGridChannelCount ? static_cast<int>(n) : -1;
    for (int k = 0; k < osk::kGridChannelCount; ++k)
        if (gridChannelName(k) == text) return k;
    return -1;
}

std::string particleChannelName(int k) {
    const char* name = osk::particleChannelName(k);
    return name ? name : "p" + std::to_string(k);
}

std::string particleMethodName(int method) {
    using namespace osk::format;
    switch (method) {
        case kMethodStored:
            return "raw";
        case kMethodZlib:
            return "zlib";
        case kMethodCodec:
            return "codec";
        case kMethodCodecByComponent:
            return "codec by component";
        case kMethodBitPlanes:
            return "bit planes";
        default:
            return "method " + std::to_string(method);
    }
}

}  // namespace osktool
