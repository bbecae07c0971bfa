#include "platform/Platform.h"

namespace osk {
namespace platform {

namespace {
char fold(char c, bool caseInsensitive) {
    return caseInsensitive && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
}  // namespace

// Iterative matcher with one backtrack point (the last '*'): linear in practice, never
// exponential, whatever the pattern.
bool wildcardMatch(const char* pattern, const char* name, bool caseInsensitive) {
    const char* p = pattern;
    const char* n = name;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p && (*p == '?' || fold(*p, caseInsensitive) == fold(*n, caseInsensitive))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

}  // namespace platform
}  // namespace osk
