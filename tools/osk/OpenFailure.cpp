/*
 * Turns a failed open or read into a short phrase for the user. fileProblem tests whether the path
 * opens at all; oskReadFailure weighs the file's size and first bytes against the reader's result
 * and logged message; noMappingReason goes by extension, signature and grid names; plugInMissing
 * searches the folders again. They return text and print nothing, and only fileProblem can return
 * an empty string, which means that the file opens.
 */
#include "tools/osk/OpenFailure.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foreign/PlugInLoader.h"
#include "foundations/Utf8.h"
#include "loader/FrameLoading.h"
#include "platform/Platform.h"
#include "tools/osk/ResultWords.h"

namespace osktool {

namespace {

// What the reader was reading when it logged each of its messages.
struct ReaderMessage {
    // Compared as a whole with the logged text, so "1" does not match "11".
    const char* message;
    // Put into "it ends inside ...", so it has to read well there.
    const char* reading;
};
// The wording "the chunk area" is also a marker: oskReadFailure compares it to choose a different
// sentence, so a change here must be made there too.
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
    // The cast matters: std::tolower is undefined for negative values, which a plain char may
    // hold.
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Returns fewer than n bytes for a short file and "" for one that does not open. Resizing to the
// count read keeps padding zeros out of the callers' signature tests.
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
    // A call that succeeds need not reset errno, so an old code left in it could be reported as
    // the reason for this failure.
    errno = 0;
    std::FILE* f = openFileUtf8(path.c_str(), "rb");
    if (!f) return errno ? lowerFirst(std::strerror(errno)) : "cannot be opened";
    std::fclose(f);
    return "";
}

// The tests run from the file itself to the log: an empty file or wrong first bytes decide the
// answer before the reader's result or message is looked at. The order matters, because the later
// tests assume a file that begins with the magic.
std::string oskReadFailure(const std::string& path, int result, const std::string& readerMessage) {
    std::error_code ec;
    auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    // With -1 an unknown size is not mistaken for an empty file.
    std::int64_t fileSize = ec ? -1 : static_cast<std::int64_t>(size);
    // Must come before the magic test, which an empty file would fail too, with a less exact
    // answer.
    if (fileSize == 0) return "empty file, not an osk frame";
    // Whatever the reader met first (it reads the trailer before the magic), a file that does
    // not begin with the magic is no frame of ours.
    if (readerMessage == "no hdr" || readFirstBytes(path, 4) != "OSKA")
        return "not an osk frame (it does not begin with \"OSKA\")";
    if (result == 3)
        return "its trailer holds a negative data offset (" +
               resultInWords(ResultSource::oskReader, result) + ")";
    if (readerMessage == "MirelanFrameData::ImportOsk bad comprDataSzInts!")
        return "broken: the grid record block has a negative length [" + readerMessage + "]";
    if (readerMessage == "19")
        return "broken: a particle group holds a record of unknown type [19]";
    // Searching back from position 0 can match only there, so this is a test for a prefix.
    if (readerMessage.rfind("[ERROR]", 0) == 0)
        return "out of memory reading it [" + readerMessage + "]";
    for (const ReaderMessage& m : kReaderMessages) {
        if (readerMessage != m.message) continue;
        // In the chunk area the reader goes where sizes and the trailer send it: the bytes it
        // wanted may lie beyond the end because one of them is wrong.
        if (std::strcmp(m.reading, "the chunk area") == 0)
            return "broken: the chunk area does not fit the file of " + std::to_string(fileSize) +
                   " bytes (a chunk size or the trailer's data offset is wrong, or the file is "
                   "cut short) [" +
                   readerMessage + "]";
        // For a file of 500 bytes and the message "7" this gives "truncated at byte 500: it ends
        // inside the step time [7]".
        return "truncated at byte " + std::to_string(fileSize) + ": it ends inside " + m.reading +
               " [" + readerMessage + "]";
    }
    if (readerMessage.empty())
        return "broken: the chunk area does not fit the file of " + std::to_string(fileSize) +
               " bytes (a chunk size or the trailer's data offset is wrong, or the file is cut "
               "short)";
    // A message that is not in the table is still passed on, so the user sees what the reader
    // logged.
    return "broken [" + readerMessage + "]";
}

// An empty list of grids leads to a look at the file's signature; otherwise the file was readable
// and only the names failed to map.
std::string noMappingReason(const std::string& path, const std::vector<std::string>& grids) {
    std::string ext = fileExtension(path.c_str()).text();
    if (grids.empty()) {
        std::string head = readFirstBytes(path, 8);
        // Comes before the HDF5 test, which an Ogawa file would fail as well, hiding the more
        // useful reason.
        if (ext == "f3d" && head.rfind("Ogawa", 0) == 0)
            return "the Field3D container is Ogawa, which f3dlink cannot read (only HDF5)";
        // All 8 bytes have to match, so a file shorter than that is refused here too.
        if (ext == "f3d" && head != std::string("\x89HDF\r\n\x1a\n", 8))
            return "not a Field3D file (no HDF5 signature)";
        // Only the first 4 of the 8 bytes read are compared.
        if (ext == "vdb" && head.rfind(std::string("\x20\x42\x44\x56", 4), 0) != 0)
            return "not an OpenVDB file (no OpenVDB signature)";
        return "the plug-in finds no grid it can import in the file";
    }
    std::string names;
    for (const std::string& g : grids) names += (names.empty() ? "" : ", ") + g;
    // The example uses the file's first grid, which exists because the empty list returned above:
    // for "density" it ends in --mapping "2,density;".
    return "no grid of this file maps to a channel (its grids: " + names +
           "); name one with --mapping, such as --mapping \"2," + grids.front() + ";\"";
}

// Meant for a plug-in already known to be unavailable: if the search still finds its file, the
// trouble lies in loading it and not in the folders.
std::string plugInMissing(const std::string& plugIn, const std::string& directories) {
    char found[1024];
    if (findPlugInPath(plugIn.c_str(), directories.c_str(), nullptr, found, sizeof found))
        return "plug-in " + plugIn + " at " + found + " could not be loaded or initialised";
    return "plug-in " + plugIn + " not found in " +
           (directories.empty() ? std::string("(no directories)") : directories) +
           " (set OSKLOADER_PLUGINS to the folder that holds it)";
}

}  // namespace osktool
