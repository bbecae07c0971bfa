/*
 * Splits paths by scanning their text for separators and dots, without touching the file system;
 * both functions turn a null path into empty results.
 */
#include "naming/PathParts.h"

#include <cstring>

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

CharString directoryOf(const char* path, CharString* fileName, bool strip) {
    CharString dir;
    if (!path) {
        if (fileName) *fileName = "";
        return dir;
    }
    int n = static_cast<int>(std::strlen(path));
    int cut = 0;  // length of the directory part
    for (int i = 0; i < n; ++i)
        if (isSeparator(path[i])) cut = i + 1;
    // The name is cut before any stripping: with strip, "a//b.txt" has cut 3, name "b.txt" and
    // keep 1, so the result is "a".
    if (fileName) fileName->assign(path + cut, n - cut);
    int keep = cut;
    if (strip)
        while (keep > 0 && isSeparator(path[keep - 1])) --keep;
    dir.assign(path, keep);
    return dir;
}

CharString fileExtension(const char* path) {
    CharString ext;
    if (!path) return ext;
    const char* dot = std::strrchr(path, '.');
    if (!dot) return ext;
    ext = dot + 1;
    ext.toLower();
    return ext;
}
