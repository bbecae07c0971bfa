#include "tools/osk/FailureWords.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cachefile/OskReader.h"
#include "foreign/PlugInLoader.h"
#include "foreign/PlugInResults.h"
#include "foreign/PlugInSearch.h"
#include "loader/OpenFailure.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace osktool {

namespace {

std::string lowerFirst(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

std::string fileProblem(const std::string& path) {
    switch (osk::platform::pathKind(path.c_str())) {
        case osk::platform::PathKind::missing:
            return "no such file";
        case osk::platform::PathKind::directory:
            return "is a directory";
        case osk::platform::PathKind::file:
            break;
    }
    std::FILE* f = openFileUtf8(path.c_str(), "rb");
    if (!f) return describeOpenFailure(path.c_str(), 3).text();
    std::fclose(f);
    return "";
}

std::string noMappingReason(const std::string& path, const std::vector<std::string>& grids) {
    std::string why = describeNoMapping(path.c_str()).text();
    if (!grids.empty())
        why += "; name one with --mapping, such as --mapping \"2," + grids.front() + ";\"";
    return why;
}

std::string plugInMissing(const std::string& plugIn, const std::string& directories) {
    char found[1024];
    if (directories.empty()) {
        // Where the library looks by itself: a full name when one of its places holds the file.
        defaultPlugInPath(plugIn.c_str(), nullptr, found, sizeof found);
        if (std::strpbrk(found, "/\\"))
            return "plug-in " + plugIn + " at " + found + " could not be loaded or initialised";
        return "plug-in " + plugIn +
               " not found in $OSKLOADER_PLUGINS, the plug-in folder next to the library or the "
               "build tree (--plugins DIRS names its folder)";
    }
    if (findPlugInPath(plugIn.c_str(), directories.c_str(), nullptr, found, sizeof found))
        return "plug-in " + plugIn + " at " + found + " could not be loaded or initialised";
    return "plug-in " + plugIn + " not found in " + directories;
}

std::string saveFailure(const std::string& path, int result) {
    if (fileExtension(path.c_str()) == "vdb") {
        if (result == 10) return "the vdblink plug-in is not loaded or cannot export (result 10)";
        return std::string(describePlugInResult(PlugInKind::vdb, result)) + " (vdblink result " +
               std::to_string(result) + ")";
    }
    // The writer says no more than that it failed: see whether a file can be made there at all
    // (a probe of its own name, removed again, so that an existing frame is not touched).
    namespace fs = std::filesystem;
    std::error_code ec;
    // The writer makes the folders a name needs: the first one missing may be what cannot be
    // made (a probe, removed again).
    fs::path folder = fs::u8path(path).parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        while (folder.has_parent_path() && folder.parent_path() != folder &&
               !fs::exists(folder.parent_path(), ec))
            folder = folder.parent_path();
        if (!fs::create_directory(folder, ec) && ec)
            return "cannot be written: the folder " + folder.u8string() +
                   " cannot be made: " + lowerFirst(ec.message());
        fs::remove(folder, ec);
    }
    const std::string probe = path + ".osk-probe";
    errno = 0;
    std::FILE* f = openFileUtf8(probe.c_str(), "wb");
    if (!f) return "cannot be written: " + lowerFirst(std::strerror(errno ? errno : EIO));
    std::fclose(f);
    fs::remove(fs::u8path(probe), ec);
    return "cannot be written (writer result " + std::to_string(result) + ")";
}

}  // namespace osktool
