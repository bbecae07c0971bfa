// Finding the files of a frame sequence: the directory entries that a (possibly frame-numbered)
// file name names, handed one by one to a visitor.
#pragma once

#include "foundations/CharString.h"
#include "foundations/iArray.h"

namespace MirelanEnum {

// The visitor of an enumeration. The base onFile chooses the file whose frame number is the
// wanted one (exactFrame) or the nearest to it.
class EnumFiles {
public:
    EnumFiles();
    EnumFiles(int targetFrame, bool exactFrame);
    virtual ~EnumFiles();
    EnumFiles(const EnumFiles&) = delete;
    EnumFiles& operator=(const EnumFiles&) = delete;

    // Called once at the start of every enumeration.
    virtual void onBegin(const char* pattern, int mode);
    // Called for every matching file, in listing order; returns the file's frame number.
    virtual int onFile(const char* path);

    CharString bestFile;  // the chosen file; emptied when a frame pattern is enumerated
    int bestFrame;        // its frame number, INT_MIN when none
    int targetFrame;      // the frame number looked for, INT_MIN when none
    bool exactFrame;      // true: only targetFrame itself; false: the nearest frame wins
};

// Moves or copies every file it is offered to the target pattern filled in with the file's
// frame number (files without a number are left alone; failures are ignored).
class MoveFiles : public EnumFiles {
public:
    // Creates the directories of the target pattern's directory part that are missing.
    MoveFiles(const char* targetPattern, bool copy);
    int onFile(const char* path) override;

private:
    CharString target_;
    bool copy_;
};

}  // namespace MirelanEnum

// The entries a wildcard path lists, as full UTF-8 paths in the order the system returns them.
struct FileList {
    iArray<CharString, int, 0> paths;
    int cursor = 0;

    int count() const { return paths.Count(); }
};

// Lists the entries of the wildcard path's directory ('*' and '?' in its last component) as
// prefix + name, skipping "." and every name that begins with "..". False when the directory
// cannot be read or nothing matches.
bool listFiles(FileList& out, const char* wildcardPath);

// Enumeration modes.
enum EnumerateMode {
    kEnumerateAll = 0,              // every entry the wildcard form of the pattern lists
    kEnumerateFramesOfPattern = 1,  // entries that are the pattern filled in with their number
    kEnumerateTargetFrame = 2,      // the pattern filled in with the visitor's targetFrame
};

// Hands the files that `pattern` names to `files`. 1 when the pattern was enumerated; 0 for a
// null pattern, a plain name that does not exist, or (modes 0 and 1) a pattern that lists
// nothing. A plain name (no placeholder) that exists gives one onFile call with the name as
// given. For an "osk" pattern whose first pass left bestFile empty, a second pass accepts
// numbers without their padding (smoke_7.osk for smoke_####.osk).
int enumerateFrameFiles(MirelanEnum::EnumFiles& files, const char* pattern, int mode);
