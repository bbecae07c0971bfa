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

// What the reader was reading when it logged each of its messages.
struct ReaderMessage {
    const char* message;
    const char* reading;
};
constexpr ReaderMessage kReaderMessages[] = {
    {"Failed to seek to EOF!", "the trailer"},
    {"Failed while seeking to oska2 magic!", "the trailer"},
    {"Failed reading oska2 magic!", "the trailer"},
    {"Failed to seek to oska2 version!", "the trailer"},
    {"Failed reading oska2 version!", "the trailer"},
    {"Failed seeking to marker chunk!", "the trailer"},
    {"Failed reading oska2 data offset!", "the trailer"},
    {"Failed reading chunk id!", "the chunk area"},
    {"Failed reading chunk size!", "the chunk area"},
    {"Failed to load compressed particle data!", "the particle data"},
    {"0", "the tag stream, which has no end"},
    {"1", "the channel mask"},
    {"2", "the grid transform"},
    {"3", "the grid resolution"},
    {"4", "the grid header or the frame number"},
    {"x41", "the grid records"},
    {"6", "a transform"},
    {"7", "the step time"},
    {"20", "the frame time"},
    {"21", "the frame information"},
    {"22", "the frame information"},
    {"24", "the frame time"},
    {"25", "the frame time"},
    {"11", "the transforms or the particle groups"},
    {"x111", "the frame information"},
    {"12", "the frame information or a particle group"},
    {"x121", "the frame information"},
    {"9", "the particle block"},
    {"13", "the particle values"},
    {"x91", "the particle values"},
    {"14", "a particle group"},
    {"15", "a particle group"},
    {"16", "a particle group's IDs"},
    {"x161", "a particle group's IDs"},
    {"x162", "a particle group's IDs"},
    {"18", "a particle group"},
};

std::string lowerFirst(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string readFirstBytes(const std::string& path, std::size_t n) {
    std::string bytes(n, '\0');
    std::FILE* f = openFileUtf8(path.c_str(), "rb");
    if (!f) return "";
    bytes.resize(std::fread(&bytes[0], 1, n, f));
    std::fclose(f);
    return bytes;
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

std::string oskReadFailure(const std::string& path, int result) {
    std::string reason = describeOpenFailure(path.c_str(), result).text();
    std::string message = osk::cachefile::importFailureMessage();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    if (reason.rfind("broken file", 0) != 0) return reason;
    std::error_code ec;
    auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    const std::string bytes = ec ? "?" : std::to_string(size);
    for (const ReaderMessage& m : kReaderMessages) {
        if (message != m.message) continue;
        // In the chunk area the reader goes where sizes and the trailer send it: the bytes it
        // wanted may lie beyond the end because one of them is wrong.
        if (std::strcmp(m.reading, "the chunk area") == 0)
            return "broken: the chunk area does not fit the file of " + bytes +
                   " bytes (a chunk size or the trailer's data offset is wrong, or the file is "
                   "cut short) [" +
                   message + "]";
        return "truncated at byte " + bytes + ": it ends inside " + m.reading + " [" + message +
               "]";
    }
    if (message.empty())
        return "broken: the chunk area does not fit the file of " + bytes +
               " bytes (a chunk size or the trailer's data offset is wrong, or the file is cut "
               "short)";
    if (message == "MirelanFrameData::ImportOsk bad comprDataSzInts!")
        return "broken: the grid record block has a negative length [" + message + "]";
    if (message == "19") return "broken: a particle group holds a record of unknown type [19]";
    return reason;
}

std::string foreignImportFailure(const std::string& path, int result) {
    return describeOpenFailure(path.c_str(), result).text();
}

std::string noMappingReason(const std::string& path, const std::vector<std::string>& grids) {
    std::string ext = fileExtension(path.c_str()).text();
    if (grids.empty()) {
        std::string head = readFirstBytes(path, 8);
        if (ext == "f3d") {
            const char* container = head.rfind("Ogawa", 0) == 0                   ? "Ogawa"
                                    : head == std::string("\x89HDF\r\n\x1a\n", 8) ? "HDF5"
                                                                                  : nullptr;
            if (!container) return "not a Field3D file (neither an HDF5 nor an Ogawa container)";
            return std::string("f3dlink finds no layer it can read in this Field3D file (") +
                   container + " container)";
        }
        if (ext == "vdb" && head.rfind(std::string("\x20\x42\x44\x56", 4), 0) != 0)
            return "not an OpenVDB file (no OpenVDB signature)";
        return "the plug-in finds no grid it can import in the file";
    }
    std::string names;
    for (const std::string& g : grids) names += (names.empty() ? "" : ", ") + g;
    return "no grid of this file maps to a channel (its grids: " + names +
           "); name one with --mapping, such as --mapping \"2," + grids.front() + ";\"";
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
    const std::string probe = path + ".osk-probe";
    errno = 0;
    std::FILE* f = openFileUtf8(probe.c_str(), "wb");
    if (!f) return "cannot be written: " + lowerFirst(std::strerror(errno ? errno : EIO));
    std::fclose(f);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(probe), ec);
    return "cannot be written (writer result " + std::to_string(result) + ")";
}

}  // namespace osktool
