// Opening frames for the subcommands: the files their arguments name, the options that say how
// foreign frames are read, the reason of a failure in words; and a capture of the library's log
// for what a decode that fails tells.
#pragma once

#include <CLI/CLI.hpp>
#include <ios>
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
    std::streamoff mark_ = 0;  // where the lines since the last clear() begin
};

struct OpenedFrame {
    std::unique_ptr<MirelanFrameData> frame;
    int result = 3;        // 0 read; else the reader's, the import's or 3 (not opened)
    std::string reason;    // why it failed, in words, one line
    bool damaged = false;  // a reader looked at the bytes and refused them
    // Foreign frames: the mapping string they were imported with and the grids the plug-in
    // lists in the file, in file order.
    bool foreign = false;
    std::string mapping;
    std::vector<std::string> grids;
};

// How the subcommands that read frames read foreign ones: --mapping and --plugins.
struct InputOptions {
    std::string mapping;  // "" : the mapping the library proposes for each file
    std::string plugins;  // "" : where the library looks by itself (PlugIns.h)
};
void addInputOptions(CLI::App* cmd, InputOptions& o);
// "" when the options can work, else what is wrong with them (a mapping string that holds no
// mapping or maps to a channel outside 0..31).
std::string checkInputOptions(const InputOptions& o);

// Reads a frame file (header and summary only with `headerOnly`); nothing is decoded. Safe to
// call from several threads at once (the reasons come from the thread's own failure). "osk"
// files are read directly, "vdb" and "f3d" files imported through their plug-in with the
// mapping of `input`. A foreign frame keeps the frame number, time, step and comment its
// plug-in read from the file; a frame number it lacks is taken from the file name.
OpenedFrame openFrame(const std::string& path, bool headerOnly,
                      const InputOptions& input = InputOptions());

// The files that command-line arguments name: a plain name as it is, a frame pattern
// (smoke_####.osk) as its frames in frame order. Checks the input options first. The status
// to go on with: 0, or 1 after one line for each pattern that matches nothing; 2 (nothing in
// `files`) after one line when the input options cannot work. Warns when --mapping meets no
// foreign frame.
int frameFilesOf(const char* command, const std::vector<std::string>& args,
                 const InputOptions& input, std::vector<std::string>& files);

// The frames the library's directory search accepts for a frame pattern: frame number to path
// (the first path of each number).
std::map<int, std::string> framesOfPattern(const std::string& pattern);

// The file name of a path, without its directories.
std::string baseName(const std::string& path);

}  // namespace osktool
