/*
 * Passes the plug-in folders to the library, or null for none.
 */
#include "tools/osk/PlugIns.h"

#include "oskloader/oskloader.h"

namespace osktool {

void usePlugIns(const std::string& directories) {
    initalizeOskaLoader(directories.empty() ? nullptr : directories.c_str(), nullptr, 0);
}

}  // namespace osktool
