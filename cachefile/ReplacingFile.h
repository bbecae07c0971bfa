// A file written under a temporary name in the directory of its final name, and given the final
// name only once every byte of it is on the device. Until then, and after any failure, the file
// that had the final name stays exactly as it was, for readers and for a process that is killed
// in the middle of the write; the temporary is removed on every failure. A crash leaves at most
// a temporary file behind ("<name>.<process>-<n>.tmp"), never a cut file under the final name.
//
// A final name that is a device or a pipe cannot be replaced: it is written as it stands.
#pragma once

#include <cstdio>

#include "foundations/CharString.h"

namespace osk {
namespace cachefile {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();  // removes a temporary that was not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens a new temporary file for binary writing; null when none can be made (for instance
    // when the directory is missing). Called again after a failure, it tries anew.
    std::FILE* open(const char* finalName);
    // Puts the written bytes on the device and closes the file. False, with the system's error
    // number, when any of that failed (the stream's error indicator included).
    bool close(int& errorNumber);
    // Gives the closed file the final name. False, with the system's error number, when the
    // name could not be replaced; the temporary is then removed.
    bool commit(int& errorNumber);

private:
    void discard();

    std::FILE* file_ = nullptr;
    CharString finalName_;
    CharString temporary_;  // empty when the final name is written directly
    bool closed_ = false;
};

}  // namespace cachefile
}  // namespace osk
