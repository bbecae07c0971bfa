#include "tools/osk/ChannelNames.h"

#include <cstdlib>

namespace osktool {

namespace {
const char* const kGridNames[22] = {
    "ch0",   "temperature", "smoke",         "speed", "vel.x", "vel.y", "vel.z",   "red",
    "green", "blue",        "fuel",          "ch11",  "ch12",  "ch13",  "wavelet", "adv.x",
    "adv.y", "adv.z",       "packed.colour", "u",     "v",     "w"};
}  // namespace

std::string gridChannelName(int k) {
    if (k >= 0 && k < 22) return kGridNames[k];
    return "ch" + std::to_string(k);
}

int gridChannelOf(const std::string& text) {
    if (text.empty()) return -1;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (end && *end == '\0') return n >= 0 && n < 32 ? static_cast<int>(n) : -1;
    for (int k = 0; k < 32; ++k)
        if (gridChannelName(k) == text) return k;
    return -1;
}

std::string particleChannelName(int k) {
    switch (k) {
        case 0:
            return "position";
        case 1:
            return "velocity";
        case 2:
            return "size";
        case 3:
            return "age";
        case 4:
            return "colour";
        case 10:
            return "id";
        default:
            return "p" + std::to_string(k);
    }
}

std::string particleMethodName(int method) {
    switch (method) {
        case 0:
            return "raw";
        case 1:
            return "zlib";
        case 2:
            return "codec";
        case 3:
            return "codec by component";
        case 4:
            return "bit planes";
        default:
            return "method " + std::to_string(method);
    }
}

}  // namespace osktool
