// Opening frames for the subcommands, with the library's log caught so that a failure can be
// told in one line.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/MirelanFrame.h"

namespace osktool {

// Sends the library's log to a temporary file while the object lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines logged since the capture began or since the last clear(), without line ends.
    std::vector<std::string> lines() const;
    void clear();
    // The first logged line that says what failed (not the closing summary lines), or "".
    std::string reason() const;

private:
    std::string path_;
};

struct OpenedFrame {
    std::unique_ptr<MirelanFrameData> frame;
    int result = 3;      // the reader's result code: 0 read, 3 not opened, 4 broken
    std::string reason;  // why it failed, one line
};

// Reads a frame file (header and summary only with `headerOnly`); nothing is decoded. "osk"
// files are read directly, "vdb" and "f3d" files imported through their plug-in.
OpenedFrame openFrame(const std::string& path, bool headerOnly, LogCapture& log);

// The frames the library's directory search accepts for a frame pattern: frame number to path
// (the first path of each number).
std::map<int, std::string> framesOfPattern(const std::string& pattern);

// The file name of a path, without its directories.
std::string baseName(const std::string& path);

}  // namespace osktool
