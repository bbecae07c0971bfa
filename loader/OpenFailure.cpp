#include "loader/OpenFailure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cachefile/OskReader.h"
#include "foreign/ForeignImport.h"
#include "foreign/PlugInResults.h"
#include "foundations/Log.h"
#include "frame/OskFormat.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace {

// Whether the file can be opened for reading: 0, or the errno of the failed open.
int openError(const char* fileName) {
    errno = 0;
    std::FILE* f = openFileUtf8(fileName, "rb");
    if (!f) return errno ? errno : EIO;
    std::fclose(f);
    return 0;
}

bool beginsWithMagic(const char* fileName) {
    std::FILE* f = openFileUtf8(fileName, "rb");
    if (!f) return false;
    using osk::format::kMagic;
    char magic[sizeof(kMagic)];
    bool ok = std::fread(magic, 1, sizeof(magic), f) == sizeof(magic) &&
              std::memcmp(magic, kMagic, sizeof(magic)) == 0;
    std::fclose(f);
    return ok;
}

// The reader's message as a reason: without its line end.
CharString readerMessage() {
    CharString text(osk::cachefile::importFailureMessage());
    while (text.length() > 0 && (text.lastChar() == '\n' || text.lastChar() == '\r'))
        text.dropLast();
    return text;
}

CharString oskFailure(const char* fileName, int result) {
    CharString why;
    if (result == osk::cachefile::kImportCannotOpen) {
        // The file opens (checked before): a version 3 trailer with a negative data offset.
        why = "not a frame: its trailer holds a negative data offset";
    } else if (result == osk::cachefile::kImportBroken) {
        CharString message = readerMessage();
        // A message of the reader's that begins so explains itself in words (a limit refused
        // the frame): it is the reason, without the prefix.
        static const char kError[] = "[ERROR] ";
        if (message == "out of memory")
            why = "out of memory while reading it";
        else if (std::strncmp(message.text(), kError, sizeof(kError) - 1) == 0)
            why = message.text() + sizeof(kError) - 1;
        else if (!beginsWithMagic(fileName))
            why = "not a frame: it does not begin with \"OSKA\"";
        else if (message.length() == 0)
            why = "broken file";
        else
            why.format("broken file (%s)", message.text());
    } else {
        why.format("failed with result %d", result);
    }
    return why;
}

CharString foreignFailure(PlugInKind kind, int result) {
    const char* plugIn = kind == PlugInKind::vdb ? "vdblink" : "f3dlink";
    CharString why;
    if (result == kForeignPlugInNotReady)
        why.format("the %s plug-in is not loaded", plugIn);
    else if (result == kForeignNoMappings)
        why = "no channel mapping: the mapping string maps no grid of the file to a channel";
    else
        why.format("import failed: %s (%s result %d)", describePlugInResult(kind, result), plugIn,
                   result);
    return why;
}

// Text of the last failed request of each thread.
thread_local char tLastOpenFailure[512] = "";

}  // namespace

CharString describeOpenFailure(const char* fileName, int result) {
    CharString why;
    if (!fileName || !fileName[0]) return CharString("no file name");
    CharString ext = fileExtension(fileName);
    bool osk = ext == "osk";
    if (!osk && ext != "vdb" && ext != "f3d") {
        if (ext.length() == 0)
            why = "not a frame file: the name has no extension (osk, vdb and f3d are read)";
        else
            why.format("not a frame file: no reader for the extension \"%s\" (osk, vdb and f3d "
                       "are read)",
                       ext.text());
        return why;
    }
    switch (osk::platform::pathKind(fileName)) {
        case osk::platform::PathKind::missing:
            return CharString("no such file");
        case osk::platform::PathKind::directory:
            return CharString("is a directory");
        case osk::platform::PathKind::file:
            break;
    }
    if (int error = openError(fileName)) {
        if (error == EACCES || error == EPERM) return CharString("permission denied");
        if (error == ENOENT) return CharString("no such file");
        why.format("cannot be opened (error %d)", error);
        return why;
    }
    if (osk) return oskFailure(fileName, result);
    return foreignFailure(ext == "vdb" ? PlugInKind::vdb : PlugInKind::f3d, result);
}

void reportOpenFailure(const char* fileName, const char* reason) {
    if (!reason) reason = "";
    logMessage("[ERROR] Cannot open \"%s\": %s\n", fileName ? fileName : "", reason);
    std::strncpy(tLastOpenFailure, reason, sizeof(tLastOpenFailure) - 1);
    tLastOpenFailure[sizeof(tLastOpenFailure) - 1] = '\0';
}

const char* lastOpenFailure() {
    return tLastOpenFailure;
}
