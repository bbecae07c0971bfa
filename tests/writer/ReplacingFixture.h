// Frames of a given file size and the names a directory holds, for the tests of writes that
// replace a frame.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "cachefile/CacheWriter.h"
#include "frame/MirelanFrame.h"
#include "platform/Platform.h"
#include "support/TempDir.h"

namespace osk {
namespace test {

// A frame whose file is about `words` x 4 bytes long (its grid records are written verbatim).
inline void fillFrame(MirelanFrameData& f, std::int32_t frameNumber, std::size_t words) {
    f.frameNumber = frameNumber;
    f.resolution[0] = f.resolution[1] = f.resolution[2] = 1;
    delete[] f.comprData;
    f.comprData = new std::int32_t[words];
    for (std::size_t i = 0; i < words; ++i) f.comprData[i] = frameNumber;
    f.comprDataSzInts = static_cast<std::int32_t>(words);
}

inline std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    osk::platform::listDirectory(
        dir.c_str(), "*",
        [](const char* name, bool, void* context) {
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                static_cast<std::vector<std::string>*>(context)->push_back(name);
            return true;
        },
        &names);
    return names;
}

// smoke_0001.osk in a fresh directory, written from `older` (frame 1, 10 words), and `newer`
// (frame 2, `newWords` words) to write over it.
struct OldFrameOnDisk {
    explicit OldFrameOnDisk(std::size_t newWords = 3000) : path(dir.file("smoke_0001.osk")) {
        fillFrame(older, 1, 10);
        fillFrame(newer, 2, newWords);
        if (writeCacheFile(older, path.c_str(), 0) == 0) oldBytes = readFile(path);
    }
    TempDir dir;
    std::string path;
    MirelanFrameData older, newer;
    std::string oldBytes;  // empty when the old frame could not be written
};

}  // namespace test
}  // namespace osk
