/*
 * Turns a frame pattern into a directory search, collects the matching entries in a FileList and
 * hands them to a visitor. The list is complete before the first onFile call, so a visitor may
 * move files while it is being served. The visitor's answer is read back from bestFile, not from
 * onFile's return value: while it is empty, an "osk" pattern gets its second pass.
 */
#include "naming/FrameFiles.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"

namespace MirelanEnum {

EnumFiles::EnumFiles() : bestFrame(INT_MIN), targetFrame(INT_MIN), exactFrame(true) {}

EnumFiles::EnumFiles(int target, bool exact)
    : bestFrame(INT_MIN), targetFrame(target), exactFrame(exact) {}

EnumFiles::~EnumFiles() = default;

void EnumFiles::onBegin(const char*, int) {}

int EnumFiles::onFile(const char* path) {
    int n = frameNumberOfFile(path);
    if (n == kNoFrameNumber) return n;
    if (exactFrame) {
        if (n != targetFrame) return n;
    } else if (bestFile.length() > 0) {
        // Distances in 64 bits: frame numbers span the whole int range.
        long long mine = std::llabs(static_cast<long long>(n) - targetFrame);
        long long best = std::llabs(static_cast<long long>(bestFrame) - targetFrame);
        // On a tie the file listed first stays: with target 10, frame 8 followed by frame 12 keeps
        // 8.
        if (mine >= best) return n;
    }
    // bestFrame can hold n from an earlier enumeration, which empties bestFile only; the length
    // test lets the file be chosen again.
    if (n != bestFrame || bestFile.length() == 0) {
        bestFrame = n;
        bestFile = path;
    }
    return n;
}

}  // namespace MirelanEnum

namespace {

struct ListingContext {
    FileList* out;
    const CharString* prefix;
    int matched;
};

bool collectEntry(const char* name, bool, void* context) {
    auto* ctx = static_cast<ListingContext*>(context);
    // Counted before the skip, so listFiles can return true with an empty list;
    // enumerateFrameFiles therefore tests list.count().
    ++ctx->matched;
    if (std::strcmp(name, ".") == 0 || std::strncmp(name, "..", 2) == 0) return true;
    CharString path(*ctx->prefix);
    path += name;
    ctx->out->paths.Add(path);
    return true;
}

// Offers every listed path whose candidate name (alt formatted with the path's own frame
// number) equals it, or every path in mode 0.
void offerPaths(MirelanEnum::EnumFiles& files, const FileList& list, const char* alt, int mode) {
    for (int i = 0; i < list.count(); ++i) {
        const CharString& p = list.paths[i];
        if (mode == kEnumerateAll) {
            files.onFile(p);
            continue;
        }
        // For smoke_####.osk, smoke_0007.osk gives 7 and formats back to itself, while smoke_7.osk
        // becomes smoke_0007.osk and is not offered.
        CharString candidate = formatFramePattern(alt, frameNumberOfFile(p), "");
        if (candidate == p) files.onFile(p);
    }
}

}  // namespace

bool listFiles(FileList& out, const char* wildcardPath) {
    out.paths.SetSize(0);
    out.cursor = 0;
    if (!wildcardPath || !*wildcardPath) return false;
    CharString name;
    CharString prefix = directoryOf(wildcardPath, &name);
    if (name.length() == 0) return false;
    ListingContext ctx = {&out, &prefix, 0};
    const char* dir = prefix.length() > 0 ? prefix.text() : ".";
    if (!osk::platform::listDirectory(dir, name, collectEntry, &ctx)) return false;
    return ctx.matched > 0;
}

int enumerateFrameFiles(MirelanEnum::EnumFiles& files, const char* pattern, int mode) {
    if (!pattern) return 0;
    files.onBegin(pattern, mode);
    FileList list;
    if (!hasFramePattern(pattern)) {
        listFiles(list, pattern);
        files.bestFile = "";
        if (list.count() == 0) return 0;
        // Set before the visit, so an existing plain name stays chosen even when onFile turns down
        // its number.
        files.bestFile = pattern;
        CharString name(files.bestFile);  // the visitor may replace bestFile
        files.onFile(name);
        return 1;
    }
    CharString search = mode == kEnumerateTargetFrame
                            ? formatFramePattern(pattern, files.targetFrame, "")
                            : formatFramePattern(pattern, kNoFrameNumber, "*");
    listFiles(list, search);
    files.bestFile = "";
    // An absent target frame still returns 1, so the caller has to look at bestFile.
    if (list.count() == 0 && mode != kEnumerateTargetFrame) return 0;

    offerPaths(files, list, pattern, mode);

    if (files.bestFile.length() == 0 && fileExtension(pattern) == "osk") {
        CharString alt = formatFramePattern(pattern, kNoFrameNumber, "#");
        if (mode == kEnumerateTargetFrame) alt = formatFramePattern(alt, files.targetFrame, "");
        offerPaths(files, list, alt, mode);
    }
    return 1;
}
