// The names of one directory listing (listDirectory), sorted, for comparing with a fixed list.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace osk {
namespace test {

// Empty when the directory cannot be read; `readable` receives listDirectory's result.
inline std::vector<std::string> sortedListing(const std::string& dir, const char* pattern,
                                              bool* readable = nullptr) {
    std::vector<std::string> names;
    bool ok = platform::listDirectory(
        dir.c_str(), pattern,
        [](const char* name, bool, void* ctx) {
            static_cast<std::vector<std::string>*>(ctx)->push_back(name);
            return true;
        },
        &names);
    if (readable) *readable = ok;
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test
}  // namespace osk
