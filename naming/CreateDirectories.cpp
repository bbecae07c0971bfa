#include "naming/CreateDirectories.h"

#include <cstring>
#include <string>

#include "platform/Platform.h"

// Levels are created from the root down; a level that exists already, or that cannot be made,
// is passed over (the next one will fail as well, and the caller's open reports it). Where the
// system separator is a backslash, '/' separates too, a drive ("C:\") or a network share
// ("\\server\") is the root, and paths of 260 characters or more are refused, as the system's
// directory call refuses them.
bool createDirectories(const char* path) {
    if (!path || !*path) return true;
    const char separator = osk::platform::pathSeparator();
    const bool backslashSystem = separator == '\\';
    std::string p(path);
    if (backslashSystem) {
        if (p.size() >= 260) return false;
        for (char& c : p)
            if (c == '/') c = '\\';
    }

    std::size_t start = 0;  // first character after the root
    if (backslashSystem && p.size() >= 3 && p[1] == ':' && p[2] == '\\') {
        start = 3;
    } else if (backslashSystem && p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
        std::size_t server = p.find('\\', 2);
        start = server == std::string::npos ? p.size() : server + 1;
    }
    while (start < p.size() && p[start] == separator) ++start;

    for (std::size_t i = start; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != separator) continue;
        if (i > 0 && p[i - 1] == separator) continue;  // doubled separator
        osk::platform::createDirectory(p.substr(0, i).c_str());
    }
    return osk::platform::pathKind(p.c_str()) == osk::platform::PathKind::directory;
}
