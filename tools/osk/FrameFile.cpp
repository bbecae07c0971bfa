/*
 * Turns the file arguments of a command into opened frames. frameFilesOf checks the shared options
 * and expands patterns into paths; openFrame then reads one path, through a plug-in for vdb and
 * f3d and through the library's own reader for other extensions, and hands back the frame with a
 * result and a reason in words. LogCapture stands beside them: it sends the library's log to a
 * temporary file, from which a command can quote the message that explains a failure.
 */
#include "tools/osk/FrameFile.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "foreign/DefaultMappings.h"
#include "foreign/ForeignChannels.h"
#include "foreign/ForeignImport.h"
#include "foreign/MappingString.h"
#include "foreign/PlugInLoader.h"
#include "foundations/Log.h"
#include "loader/FrameLoading.h"
#include "loader/OpenFailure.h"
#include "naming/FrameFiles.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "oskloader/oskloader.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FailureWords.h"
#include "tools/osk/PlugIns.h"

namespace fs = std::filesystem;

namespace osktool {

LogCapture::LogCapture() {
    // The clock stamp tells runs of the program apart, the counter tells apart captures made
    // within one tick. If no temporary directory is found, dir is empty and the name is relative
    // to the current directory.
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    path_ = (dir / ("osk-log-" + std::to_string(stamp) + "-" + std::to_string(counter++) + ".txt"))
                .string();
    setLogPath(path_.c_str(), true);
}

LogCapture::~LogCapture() {
    setLogPath("", false);
    std::error_code ec;
    // With the error code, a log file that was never created or cannot be deleted throws nothing
    // out of the destructor.
    fs::remove(path_, ec);
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    std::ifstream in(path_, std::ios::binary);
    // Skips what was logged before the last clear(). The file is opened in binary so that this
    // byte offset is exact, which is why a '\r' is taken off by hand below.
    in.seekg(mark_);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

void LogCapture::clear() {
    // Not by emptying the file: truncating a file can wait for the disk.
    std::error_code ec;
    auto size = fs::file_size(path_, ec);
    // A log of 120 bytes sets the mark to 120, and lines() then begins at byte 120. A file that
    // does not exist yet leaves the mark at 0.
    mark_ = ec ? 0 : static_cast<std::streamoff>(size);
}

std::string LogCapture::reason() const {
    // The first line that says something is the reason. "bad tagMirelanFrameData::ImportOsk
    // broken" gives "bad tag", while a line that begins with the closing message is passed over.
    for (std::string line : lines()) {
        // Some messages have no line end, so the closing message may follow on their line.
        std::size_t closing = line.find("MirelanFrameData::ImportOsk broken");
        if (closing == 0) continue;
        if (closing != std::string::npos) line.resize(closing);
        if (line.rfind("Save Frame", 0) == 0) continue;
        return line;
    }
    return "";
}

namespace {

void importForeign(const std::string& path, const std::string& ext, bool headerOnly,
                   const InputOptions& input, OpenedFrame& opened) {
    opened.foreign = true;
    const char* plugIn = ext == "vdb" ? "vdblink" : "f3dlink";
    auto ready = [&] { return ext == "vdb" ? vdbPlugInReady() : f3dPlugInReady(); };
    // A plug-in that is ready already is kept, so for later files input.plugins is not consulted
    // again. The second test tells whether loading worked.
    if (!ready()) usePlugIns(input.plugins);
    if (!ready()) {
        opened.result = 2;
        opened.reason = plugInMissing(plugIn, input.plugins);
        return;
    }
    ChannelList listed;
    listForeignChannels(path.c_str(), listed);
    // Collected before the mapping is looked at, because noMappingReason suggests the first of
    // these grids when there is no mapping.
    for (int i = 0; i < listed.Count(); ++i) opened.grids.push_back(listed[i].name.text());
    if (!input.mapping.empty()) {
        opened.mapping = input.mapping;
    } else {
        CharString proposed;
        defaultMappingString(path.c_str(), proposed);
        opened.mapping = proposed.text();
    }
    GridMappingList records;
    parseMappingString(opened.mapping.c_str(), records);
    if (records.Count() == 0) {
        opened.result = 9;
        opened.reason = noMappingReason(path, opened.grids);
        return;
    }
    // Not through loadFrame, which sets the time of a foreign frame to the one it is given:
    // the plug-in may have read the frame's own from the file.
    MirelanFrameData* f = opened.frame.get();
    opened.result = ext == "vdb"
                        ? importVDBFrame(path.c_str(), f, opened.mapping.c_str(), headerOnly)
                        : importF3DFrame(path.c_str(), f, opened.mapping.c_str(), headerOnly);
    if (opened.result != 0) {
        opened.reason = describeOpenFailure(path.c_str(), opened.result).text();
        // Which results mean a broken file differs between the two plug-ins. The others, and the
        // results 2 and 9 set above, do not mark the file as damaged.
        opened.damaged =
            ext == "vdb" ? opened.result == 3 : opened.result == 21 || opened.result == 27;
        return;
    }
    f->fileName = path.c_str();
    if (f->frameNumber == kNoFrameValue) {
        // The file stores no frame number: take the one its name carries.
        int n = frameNumberOfFile(path.c_str());
        // A name without a number gives frame 0, so that the "no frame" value does not stay in an
        // opened frame.
        f->frameNumber = n == kNoFrameNumber ? 0 : n;
    }
}

}  // namespace

OpenedFrame openFrame(const std::string& path, bool headerOnly, const InputOptions& input) {
    OpenedFrame opened;
    // Created before anything can fail, so the caller gets a frame object even when the open
    // fails; it has to look at result and reason before using the content.
    opened.frame.reset(new MirelanFrameData);
    opened.reason = fileProblem(path);
    if (!opened.reason.empty()) return opened;
    std::string ext = fileExtension(path.c_str()).text();
    if (ext == "vdb" || ext == "f3d") {
        importForeign(path, ext, headerOnly, input, opened);
        return opened;
    }
    opened.result = opened.frame->ImportOsk(path.c_str(), true, headerOnly);
    if (opened.result != 0) {
        // A header-only read skips what it does not keep, and a skip past the end has no
        // message: a full read names what the file ends in.
        if (headerOnly) {
            // This read is made for the messages it leaves, and its frame is thrown away. It has
            // to come before explainOskReadFailure, and it costs a second pass only when the first
            // has failed.
            MirelanFrameData full;
            full.ImportOsk(path.c_str(), true, false);
        }
        opened.reason = explainOskReadFailure(path.c_str(), opened.result).reason.text();
        opened.damaged = true;
    }
    return opened;
}

void addInputOptions(CLI::App* cmd, InputOptions& o) {
    // The parser keeps a reference to the fields of o and fills them in later, so o must live
    // until the command line has been parsed.
    cmd->add_option("--mapping", o.mapping,
                    "Channel mapping of OpenVDB and Field3D frames, CHANNEL,GRID; entries such as "
                    "\"2,density;4,vel.x;\" (default: the one the library proposes, which "
                    "info -l shows)");
    cmd->add_option("--plugins", o.plugins,
                    "';'-separated directories holding vdblink and f3dlink (default: where the "
                    "library looks: $OSKLOADER_PLUGINS, the plug-in folder installed beside "
                    "osk's bin/, the build tree; osk version names what it found)");
}

std::string checkInputOptions(const InputOptions& o) {
    if (o.mapping.empty()) return "";
    GridMappingList records;
    parseMappingString(o.mapping.c_str(), records);
    if (records.Count() == 0)
        return "--mapping \"" + o.mapping +
               "\" holds no mapping (the form is CHANNEL,GRID; for each grid, as in "
               "\"2,density;4,vel.x;\")";
    // "32,density;" is refused here with the grid's name, before any file is opened.
    for (int i = 0; i < records.Count(); ++i)
        if (records[i].channel < 0 || records[i].channel > 31)
            return "--mapping \"" + o.mapping + "\" maps " + records[i].name.text() +
                   " to channel " + std::to_string(records[i].channel) + ", outside 0 to 31";
    return "";
}

int frameFilesOf(const char* command, const std::vector<std::string>& args,
                 const InputOptions& input, std::vector<std::string>& files) {
    std::string problem = checkInputOptions(input);
    if (!problem.empty()) return usage(command, problem);
    int status = 0;
    for (const std::string& arg : args) {
        // Just the last part of the path is tested, so a folder name does not turn an argument
        // into a pattern. A plain name is passed on unchecked; openFrame reports it if it is
        // missing.
        if (!hasFramePattern(baseName(arg).c_str())) {
            files.push_back(arg);
            continue;
        }
        std::map<int, std::string> frames = framesOfPattern(arg);
        // A pattern without matches sets the status but does not stop the loop, so the other
        // arguments still give their files. The map hands its frames over in ascending frame
        // number.
        if (frames.empty()) status = fail(command, "no frames match " + arg);
        for (const auto& f : frames) files.push_back(f.second);
    }
    bool foreign = false;
    for (const std::string& f : files) {
        std::string ext = fileExtension(f.c_str()).text();
        foreign = foreign || ext == "vdb" || ext == "f3d";
    }
    if (!input.mapping.empty() && !foreign)
        std::cerr << "osk " << command
                  << ": warning: --mapping is for OpenVDB and Field3D frames; it does nothing for "
                     "osk frames\n";
    return status;
}

namespace {
class FrameCollector : public MirelanEnum::EnumFiles {
public:
    int onFile(const char* path) override {
        int n = frameNumberOfFile(path);
        // emplace keeps the first path seen for a number, so a second file with the same frame
        // number is left out, as is a file without one. The path is copied into the map.
        if (n != kNoFrameNumber) frames.emplace(n, path);
        return n;
    }
    std::map<int, std::string> frames;
};
}  // namespace

std::map<int, std::string> framesOfPattern(const std::string& pattern) {
    FrameCollector collector;
    enumerateFrameFiles(collector, pattern.c_str(), kEnumerateFramesOfPattern);
    return collector.frames;
}

std::string baseName(const std::string& path) {
    // Both separators count, so "shots/smoke_####.osk" gives "smoke_####.osk". A path that ends in
    // a separator gives an empty name.
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace osktool
