// The frame files of a sequence, found by the library's frame patterns and directory search.
#pragma once

#include <map>
#include <string>

namespace oskpy {

struct SequenceFiles {
    std::string pattern;               // e.g. cache/smoke_####.osk
    std::map<int, std::string> files;  // frame number -> path, in frame order
};

// `target` is a frame pattern (cache/smoke_####.osk) or a directory that holds exactly one
// sequence of frame files (osk, vdb or f3d). Throws Failure when it is neither, when a
// directory holds several sequences (they are named) or none, or when no frame matches.
SequenceFiles findSequence(const std::string& target);

}  // namespace oskpy
