/*
 * Turns the result code of a failed load into a kind and a sentence that says what is wrong with
 * the file. The checks run from the outside in: the name, its extension, whether the path can be
 * opened, and then what the reader or plug-in reported. For an osk file the detail comes from the
 * message the reader left behind, matched against tables of known texts; for foreign files it
 * comes from the result code and, when no grid was mapped, from a second look at the file. The
 * final text is logged and kept per thread.
 */
#include "loader/OpenFailure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cachefile/OskReader.h"
#include "foreign/ForeignChannels.h"
#include "foreign/ForeignImport.h"
#include "foreign/PlugInResults.h"
#include "foundations/Log.h"
#include "frame/OskFormat.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace {

using Kind = OpenFailureKind;

OpenFailure failure(Kind kind, const char* reason) {
    OpenFailure f;
    f.kind = kind;
    f.reason = reason;
    return f;
}

// Whether the file can be opened for reading: 0, or the errno of the failed open.
int openError(const char* fileName) {
    // Cleared first so that an open that fails without setting errno is seen as zero and reported
    // as EIO, not as a stale error of some earlier call.
    errno = 0;
    std::FILE* f = openFileUtf8(fileName, "rb");
    if (!f) return errno ? errno : EIO;
    std::fclose(f);
    return 0;
}

// The first `n` bytes of the file (fewer when it is shorter), and its size in `size`.
CharString firstBytes(const char* fileName, int n, std::int64_t& size) {
    CharString bytes;
    // Stays -1 when the file cannot be opened or its end cannot be found.
    size = -1;
    std::FILE* f = openFileUtf8(fileName, "rb");
    if (!f) return bytes;
    char head[16];
    // The request is capped at the 16 bytes of the local buffer; the callers here ask for 4 and 8.
    if (n > static_cast<int>(sizeof(head))) n = static_cast<int>(sizeof(head));
    bytes.assign(head, static_cast<int>(std::fread(head, 1, static_cast<std::size_t>(n), f)));
    if (osk::platform::seek64(f, 0, SEEK_END)) size = osk::platform::tell64(f);
    std::fclose(f);
    return bytes;
}

// The length is tested first, so a file shorter than the prefix counts as no match and memcmp
// stays within the bytes that were read.
bool startsWith(const CharString& bytes, const char* prefix, int n) {
    return bytes.length() >= n &&
           std::memcmp(bytes.text(), prefix, static_cast<std::size_t>(n)) == 0;
}

// The reader's message of its failed read, without its line end.
CharString readerMessage() {
    // The line end has to go because the tables below are compared with the whole text: "7"
    // followed by a newline would match no entry.
    CharString text(osk::cachefile::importFailureMessage());
    while (text.length() > 0 && (text.lastChar() == '\n' || text.lastChar() == '\r'))
        text.dropLast();
    return text;
}

// What the reader was reading when it failed with each of its messages: the file ends there.
struct ReaderMessage {
    // Compared as a whole, so "1", "11" and "x111" are separate entries. A text changed in the
    // reader has to be changed here too, or it falls through to the general "broken file" reason.
    const char* message;
    // In kEndsInside this completes "it ends inside ..."; in kBrokenAt it is the whole explanation
    // that follows "broken: ".
    const char* reading;
};
constexpr ReaderMessage kEndsInside[] = {
    {"Failed to seek to EOF!", "the trailer"},
    {"Failed while seeking to oska2 magic!", "the trailer"},
    {"Failed reading oska2 magic!", "the trailer"},
    {"Failed to seek to oska2 version!", "the trailer"},
    {"Failed reading oska2 version!", "the trailer"},
    {"Failed seeking to marker chunk!", "the trailer"},
    {"Failed reading oska2 data offset!", "the trailer"},
    {"Failed to load compressed particle data!", "the particle data"},
    {"0", "the tag stream, which has no end"},
    {"1", "the channel mask"},
    {"2", "the grid transform"},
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

// Messages of checks the reader makes on what it read: the file is damaged there.
constexpr ReaderMessage kBrokenAt[] = {
    {"3", "the grid resolution is cut short, negative or beyond the cell limit"},
    {"MirelanFrameData::ImportOsk bad comprDataSzInts!",
     "the grid record block has a negative length"},
    {"19", "a particle group holds a record of unknown type"},
};

// In the chunk area the reader goes where the chunk sizes and the trailer send it: the bytes it
// wanted may lie beyond the end because one of them is wrong.
constexpr const char* kChunkAreaMessages[] = {"Failed reading chunk id!",
                                              "Failed reading chunk size!"};

// The reader's refusal of a chunk area behind the tag stream of a file without a trailer.
constexpr const char* kLostTrailerMessage =
    "Chunk area without its trailer: the file was cut short!";

// The order of the tests matters. Failures that do not depend on the file's format, such as lack
// of memory or a limit, are settled before the first bytes are judged, and the first bytes before
// the message tables, since a position inside the frame means nothing for a file that is not one.
OpenFailure brokenOsk(const char* fileName) {
    const CharString message = readerMessage();
    std::int64_t size = 0;
    const CharString head = firstBytes(fileName, 4, size);
    using osk::format::kMagic;
    OpenFailure f;
    // The default for each branch below that sets only a reason.
    f.kind = Kind::broken;
    if (message == "out of memory") {
        f.kind = Kind::outOfMemory;
        f.reason = "out of memory while reading it";
        return f;
    }
    // A message of the reader's that begins so explains itself in words (a limit refused the
    // frame): it is the reason, without the prefix.
    static const char kError[] = "[ERROR] ";
    // The prefix is 8 characters without its terminator, so "[ERROR] too many cells" would give
    // the reason "too many cells".
    if (std::strncmp(message.text(), kError, sizeof(kError) - 1) == 0) {
        f.reason = message.text() + sizeof(kError) - 1;
        return f;
    }
    // An empty file, or one shorter than the magic, also ends here and is called not a frame
    // rather than truncated.
    if (!startsWith(head, kMagic, sizeof(kMagic))) {
        f.kind = Kind::notAFrame;
        f.reason = "not a frame: it does not begin with \"OSKA\"";
        return f;
    }
    const long long bytes = static_cast<long long>(size);
    // The byte given is the file's present size, not the place where the read began: message "7"
    // for a file of 1000 bytes gives "truncated at byte 1000: it ends inside the step time [7]".
    for (const ReaderMessage& m : kEndsInside) {
        if (message != m.message) continue;
        f.kind = Kind::truncated;
        f.reason.format("truncated at byte %lld: it ends inside %s [%s]", bytes, m.reading,
                        message.text());
        return f;
    }
    for (const ReaderMessage& m : kBrokenAt) {
        if (message != m.message) continue;
        f.reason.format("broken: %s [%s]", m.reading, message.text());
        return f;
    }
    if (message == kLostTrailerMessage) {
        f.kind = Kind::truncated;
        f.reason.format(
            "the trailer is missing or damaged (the file of %lld bytes was cut "
            "short, or its last bytes overwritten): the particles, value ranges and "
            "comment of its chunk area cannot be read [%s]",
            bytes, message.text());
        return f;
    }
    bool chunkArea = message.length() == 0;  // a data offset outside the file has no message
    for (const char* m : kChunkAreaMessages) chunkArea = chunkArea || message == m;
    // The kind stays broken here, because the message cannot tell a wrong size or offset from a
    // file that was cut short.
    if (chunkArea) {
        f.reason.format(
            "broken: the chunk area does not fit the file of %lld bytes (a chunk "
            "size or the trailer's data offset is wrong, or the file is cut short)",
            bytes);
        // Without a message there is nothing to quote, and empty brackets are avoided.
        if (message.length() > 0) {
            f.reason += " [";
            f.reason += message;
            f.reason += "]";
        }
        return f;
    }
    // Reached by a message that none of the tables knows; quoting it keeps the detail for whoever
    // reads the log.
    f.reason.format("broken file [%s]", message.text());
    return f;
}

// Two results get words of their own because the plug-in's result table is not what explains them:
// the plug-in is not ready, or no grid was mapped. Any other code goes to describePlugInResult and
// is also quoted as a number.
OpenFailure foreignFailure(const char* fileName, PlugInKind kind, int result) {
    const char* plugIn = kind == PlugInKind::vdb ? "vdblink" : "f3dlink";
    OpenFailure f;
    if (result == kForeignPlugInNotReady) {
        f.kind = Kind::plugInMissing;
        f.reason.format(
            "the %s plug-in is not loaded (a host loads the plug-ins with "
            "initalizeOskaLoader)",
            plugIn);
    } else if (result == kForeignNoMappings) {
        f.kind = Kind::noMapping;
        f.reason = describeNoMapping(fileName);
    } else {
        f.kind = Kind::importFailed;
        f.reason.format("import failed: %s (%s result %d)", describePlugInResult(kind, result),
                        plugIn, result);
    }
    return f;
}

// What keeps the file from being read at all, or nothing (kind broken, reason "").
OpenFailure fileProblem(const char* fileName) {
    // The path is classified before the open is tried, since on some platforms, Linux among them,
    // a directory can be opened for reading and would pass the test below.
    switch (osk::platform::pathKind(fileName)) {
        case osk::platform::PathKind::missing:
            return failure(Kind::missing, "no such file");
        case osk::platform::PathKind::directory:
            return failure(Kind::directory, "is a directory");
        case osk::platform::PathKind::file:
            break;
    }
    if (int error = openError(fileName)) {
        if (error == EACCES || error == EPERM)
            return failure(Kind::permission, "permission denied");
        // The file can vanish between the look at the path and the open, so a missing file is
        // recognised here as well.
        if (error == ENOENT) return failure(Kind::missing, "no such file");
        OpenFailure f;
        f.kind = Kind::cannotOpen;
        f.reason.format("cannot be opened (%s)", std::strerror(error));
        return f;
    }
    return OpenFailure();
}

// Text of the last failed request of each thread.
thread_local char tLastOpenFailure[512] = "";

}  // namespace

OpenFailure explainOskReadFailure(const char* fileName, int result) {
    if (!fileName || !fileName[0]) return failure(Kind::noFileName, "no file name");
    OpenFailure f = fileProblem(fileName);
    // The reason's text is the sign that a problem was found; the kind cannot serve, as an empty
    // result carries the kind broken too.
    if (f.reason.length() > 0) return f;
    // Only this result makes the reader's message relevant. It is whatever the last failed read
    // left, so this has to be called before another import can replace it.
    if (result == osk::cachefile::kImportBroken) return brokenOsk(fileName);
    if (result == osk::cachefile::kImportCannotOpen)  // the file opens: checked above
        return failure(Kind::broken, "broken: its trailer holds a negative data offset");
    f.kind = Kind::broken;
    f.reason.format("failed with result %d", result);
    return f;
}

// The extension is judged before the disk is touched: a missing "a.txt" is reported as having no
// reader, not as missing. The osk branch leaves the file checks to explainOskReadFailure, while
// the foreign branch makes them itself, so that a plug-in result is explained only for a file that
// opens.
OpenFailure explainOpenFailure(const char* fileName, int result) {
    if (!fileName || !fileName[0]) return failure(Kind::noFileName, "no file name");
    const CharString ext = fileExtension(fileName);
    if (ext == "osk") return explainOskReadFailure(fileName, result);
    if (ext != "vdb" && ext != "f3d") {
        OpenFailure f;
        f.kind = Kind::notAFrameFile;
        if (ext.length() == 0)
            f.reason = "not a frame file: the name has no extension (osk, vdb and f3d are read)";
        else
            f.reason.format(
                "not a frame file: no reader for the extension \"%s\" (osk, vdb and "
                "f3d are read)",
                ext.text());
        return f;
    }
    OpenFailure f = fileProblem(fileName);
    if (f.reason.length() > 0) return f;
    return foreignFailure(fileName, ext == "vdb" ? PlugInKind::vdb : PlugInKind::f3d, result);
}

CharString describeOpenFailure(const char* fileName, int result) {
    return explainOpenFailure(fileName, result).reason;
}

// Tells two cases apart by listing the file's grids again. If there are any, the mapping is at
// fault and their names are given to help correct it; if there are none, the first bytes decide
// between a file of another type and one of the right type with nothing readable in it.
CharString describeNoMapping(const char* fileName) {
    const bool f3d = fileExtension(fileName) == "f3d";
    ChannelList grids;
    listForeignChannels(fileName, grids);
    CharString why;
    if (grids.Count() > 0) {
        why = "no grid of this file maps to a channel (its grids: ";
        // Grids "density" and "heat" give "(its grids: density, heat)".
        for (int i = 0; i < grids.Count(); ++i) {
            if (i > 0) why += ", ";
            why += grids[i].name;
        }
        why += ")";
        return why;
    }
    std::int64_t size = 0;
    // Eight bytes cover the longest signature tested below, that of HDF5; the size is not used
    // here.
    const CharString head = firstBytes(fileName, 8, size);
    if (f3d) {
        const char* container = startsWith(head, "Ogawa", 5)               ? "Ogawa"
                                : startsWith(head, "\x89HDF\r\n\x1a\n", 8) ? "HDF5"
                                                                           : nullptr;
        // No known container means the extension is misleading; with one, the fault lies in the
        // contents, and the container's name goes into the reason.
        if (!container)
            return CharString("not a Field3D file (neither an HDF5 nor an Ogawa container)");
        why.format(
            "f3dlink finds no layer it can read in this Field3D file (%s container): it "
            "holds none, or it is cut short or damaged",
            container);
        return why;
    }
    if (!startsWith(head, "\x20\x42\x44\x56", 4))
        return CharString("not an OpenVDB file (no OpenVDB signature)");
    return CharString(
        "vdblink finds no grid it can import in this file: it holds none, or it is cut short or "
        "damaged");
}

// The log line gets the full reason, while the thread's own copy is cut to 511 bytes. A null
// reason is turned into empty text first, since both the format and the copy need a string.
void reportOpenFailure(const char* fileName, const char* reason) {
    if (!reason) reason = "";
    logMessage("[ERROR] Cannot open \"%s\": %s\n", fileName ? fileName : "", reason);
    std::strncpy(tLastOpenFailure, reason, sizeof(tLastOpenFailure) - 1);
    // strncpy writes no terminator when the reason fills the space it was given, so the last byte
    // is set by hand.
    tLastOpenFailure[sizeof(tLastOpenFailure) - 1] = '\0';
}

// Points into the calling thread's own buffer, so it must be asked for on the thread whose request
// failed. The text is empty before that thread's first failure and is overwritten by its next one;
// a caller that needs it longer has to copy it.
const char* lastOpenFailure() {
    return tLastOpenFailure;
}
