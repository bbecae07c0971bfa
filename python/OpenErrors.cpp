/*
 * Turns the result of a failed load into the Failure that Python sees. The library's explanation
 * supplies the reason and a detailed cause; kindOf() reduces the cause to one of the stable words,
 * and whyOpenFailed() adds to the reason what a Python user can do about it.
 */
#include "python/OpenErrors.h"

#include "loader/OpenFailure.h"
#include "naming/PathParts.h"
#include "python/PlugIns.h"

namespace oskpy {

namespace {

// Several causes share a word, and there is no default label, so a compiler can warn about an
// enumerator that is not handled. Running out of memory is reported as broken.
const char* kindOf(OpenFailureKind k) {
    switch (k) {
        case OpenFailureKind::missing:
            return kind::notFound;
        case OpenFailureKind::directory:
            return kind::notAFile;
        case OpenFailureKind::permission:
        case OpenFailureKind::cannotOpen:
            return kind::permission;
        case OpenFailureKind::noFileName:
        case OpenFailureKind::notAFrameFile:
        case OpenFailureKind::notAFrame:
            return kind::unknownFormat;
        case OpenFailureKind::truncated:
            return kind::truncated;
        case OpenFailureKind::plugInMissing:
            return kind::plugInMissing;
        case OpenFailureKind::noMapping:
            return kind::noMapping;
        case OpenFailureKind::importFailed:
            return kind::importFailed;
        case OpenFailureKind::broken:
        case OpenFailureKind::outOfMemory:
            break;
    }
    return kind::broken;
}

}  // namespace

Failure whyOpenFailed(const std::string& path, const std::string& mapping, int result) {
    OpenFailure why = explainOpenFailure(path.c_str(), result);
    std::string words = why.reason.text();
    if (why.kind == OpenFailureKind::plugInMissing) {
        const std::string plugIn = fileExtension(path.c_str()) == "vdb" ? "vdblink" : "f3dlink";
        words = "the " + plugIn + " plug-in is not loaded (looked in: " + plugInSearchText() +
                "; oskloader.load_plugins names its folder)";
    } else if (why.kind == OpenFailureKind::noMapping && mapping.empty() &&
               words.rfind("no grid of this file", 0) == 0) {
        words += "; give a mapping";
    }
    return Failure(kindOf(why.kind), path, words);
}

}  // namespace oskpy
