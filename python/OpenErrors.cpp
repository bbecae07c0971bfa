#include "python/OpenErrors.h"

#include <cstdio>
#include <cstring>

#include "cachefile/OskReader.h"
#include "foreign/ForeignChannels.h"
#include "foreign/ForeignImport.h"
#include "frame/OskFormat.h"
#include "loader/OpenFailure.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"
#include "python/PlugIns.h"

namespace oskpy {

namespace {

// Whether the file can be opened, and whether it ends with the "OSKA2MRL" marker of a trailer.
bool readable(const std::string& path) {
    std::FILE* f = openFileUtf8(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool endsWithTrailer(const std::string& path) {
    std::FILE* f = openFileUtf8(path.c_str(), "rb");
    if (!f) return false;
    using osk::format::kTrailerMarker;
    char marker[sizeof(kTrailerMarker)];
    bool ok = osk::platform::seek64(f, -osk::format::kTrailerMarkerFromEnd, SEEK_END) &&
              std::fread(marker, 1, sizeof(marker), f) == sizeof(marker) &&
              std::memcmp(marker, kTrailerMarker, sizeof(marker)) == 0;
    std::fclose(f);
    return ok;
}

std::string gridNames(const std::string& path) {
    ChannelList grids;
    listForeignChannels(path.c_str(), grids);
    std::string names;
    for (int i = 0; i < grids.Count(); ++i) names += (i ? ", " : "") + std::string(grids[i].name.text());
    return names;
}

// The kind of a failure, tested in the order the reason was found.
const char* kindOf(const std::string& path, int result, const std::string& words) {
    std::string ext = fileExtension(path.c_str()).text();
    if (ext != "osk" && ext != "vdb" && ext != "f3d") return kind::unknownFormat;
    switch (osk::platform::pathKind(path.c_str())) {
        case osk::platform::PathKind::missing:
            return kind::notFound;
        case osk::platform::PathKind::directory:
            return kind::notAFile;
        case osk::platform::PathKind::file:
            break;
    }
    if (!readable(path)) return words == "no such file" ? kind::notFound : kind::permission;
    if (ext != "osk") {
        if (result == kForeignPlugInNotReady) return kind::plugInMissing;
        if (result == kForeignNoMappings) return kind::noMapping;
        return kind::importFailed;
    }
    if (words.rfind("not a frame", 0) == 0) return kind::unknownFormat;
    if (result == osk::cachefile::kImportBroken && !endsWithTrailer(path)) return kind::truncated;
    return kind::broken;
}

}  // namespace

Failure whyOpenFailed(const std::string& path, const std::string& mapping, int result) {
    std::string words = describeOpenFailure(path.c_str(), result).text();
    const char* k = kindOf(path, result, words);
    if (k == kind::truncated) {
        words += "; it ends before its trailer";
    } else if (k == kind::plugInMissing) {
        words += " (looked in: " + plugInSearchText() + ")";
    } else if (k == kind::noMapping) {
        std::string names = gridNames(path);
        words = mapping.empty() && !names.empty()
                    ? "no grid maps to a channel (its grids: " + names + "); give a mapping"
                    : names.empty() ? "no grid maps to a channel: the file lists no grids"
                                    : words;
    }
    return Failure(k, path, words);
}

}  // namespace oskpy
