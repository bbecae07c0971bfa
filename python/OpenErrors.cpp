#include "python/OpenErrors.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "cachefile/OskReader.h"
#include "foreign/ForeignChannels.h"
#include "foreign/PlugInLoader.h"
#include "foreign/PlugInResults.h"
#include "foundations/Log.h"
#include "loader/FrameLoading.h"
#include "loader/MirelanFrame.h"
#include "python/PlugIns.h"

namespace fs = std::filesystem;

namespace oskpy {

namespace {

// The reader tells what failed only through the log: load the file once more into a frame of
// our own with the log sent to a scratch file, and keep the first line that names the failure
// (not the closing summary). The log path is process-wide, so one capture runs at a time; the
// path set from $OSKLOADER_LOG is put back afterwards.
struct ReaderOutcome {
    int result = 0;
    std::string message;
};

ReaderOutcome loadAndListen(const std::string& path, const std::string& mapping) {
    static std::mutex captureLock;
    std::lock_guard<std::mutex> hold(captureLock);
    std::error_code ec;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path scratch =
        fs::temp_directory_path(ec) / ("oskloader-python-" + std::to_string(stamp) + ".log");
    setLogPath(scratch.string().c_str(), true);
    ReaderOutcome outcome;
    {
        MirelanFrameData frame;
        outcome.result = loadFrame(&frame, path.c_str(), mapping.c_str(), 0.0, true, false);
    }
    const char* environment = std::getenv("OSKLOADER_LOG");
    setLogPath(environment ? environment : "", false);

    std::ifstream in(scratch);
    std::string line;
    while (outcome.message.empty() && std::getline(in, line)) {
        // Some messages have no line end: the closing summary may follow on their line.
        std::size_t closing = line.find("MirelanFrameData::ImportOsk broken");
        if (closing != std::string::npos) line.resize(closing);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        outcome.message = line;
    }
    in.close();
    fs::remove(scratch, ec);
    return outcome;
}

// The first `n` bytes of the file and its last `n` bytes.
bool fileEnds(const std::string& path, std::size_t n, std::string& head, std::string& tail) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return false;
    head.assign(n, '\0');
    in.read(&head[0], static_cast<std::streamsize>(n));
    head.resize(static_cast<std::size_t>(in.gcount()));
    in.clear();
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < static_cast<std::streamoff>(n)) return false;
    in.seekg(size - static_cast<std::streamoff>(n));
    tail.assign(n, '\0');
    in.read(&tail[0], static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

Failure oskFailure(const std::string& path, const ReaderOutcome& outcome) {
    std::string said = outcome.message.empty() ? "" : " (the reader stopped at: " + outcome.message + ")";
    if (outcome.result == osk::cachefile::kImportCannotOpen)
        return Failure(kind::broken, path, "cannot be read: its trailer holds a bad data offset" + said);
    std::string head, tail;
    bool whole = fileEnds(path, 8, head, tail);
    if (head.compare(0, 4, "OSKA") != 0)
        return Failure(kind::unknownFormat, path, "not an osk frame: it does not begin with OSKA");
    if (!whole || tail != "OSKA2MRL")
        return Failure(kind::truncated, path, "truncated: the file ends before its trailer" + said);
    return Failure(kind::broken, path, "broken file" + said);
}

std::string gridNames(const std::string& path) {
    ChannelList grids;
    listForeignChannels(path.c_str(), grids);
    std::string names;
    for (int i = 0; i < grids.Count(); ++i) {
        if (!names.empty()) names += ", ";
        names += grids[i].name.text();
    }
    return names;
}

}  // namespace

bool pathProblem(const std::string& path, Failure& out) {
    std::error_code ec;
    fs::file_status status = fs::status(fs::u8path(path), ec);
    if (path.empty() || !fs::exists(status)) {
        out = Failure(kind::notFound, path, "no such file");
        return true;
    }
    if (fs::is_directory(status)) {
        out = Failure(kind::notAFile, path, "is a directory, not a frame file");
        return true;
    }
    if (!fs::is_regular_file(status)) {
        out = Failure(kind::notAFile, path, "is not a regular file");
        return true;
    }
    std::ifstream probe(fs::u8path(path), std::ios::binary);
    if (!probe) {
        out = Failure(kind::permission, path, "permission denied (the file cannot be read)");
        return true;
    }
    return false;
}

Failure whyOpenFailed(const std::string& path, const std::string& mapping) {
    Failure failure(kind::broken, path, "cannot be opened");
    if (pathProblem(path, failure)) return failure;

    std::string ext = fileExtension(path.c_str()).text();
    if (ext != "osk" && ext != "vdb" && ext != "f3d")
        return Failure(kind::unknownFormat, path,
                       "not a frame file: the extension must be osk, vdb or f3d");
    if (ext == "osk") return oskFailure(path, loadAndListen(path, mapping));

    const char* plugIn = ext == "vdb" ? "vdblink" : "f3dlink";
    if (!(ext == "vdb" ? vdbPlugInReady() : f3dPlugInReady()))
        return Failure(kind::plugInMissing, path,
                       std::string("the ") + plugIn + " plug-in is not loaded (looked in: " +
                           plugInSearchText() + ")");
    if (mapping.empty()) {
        std::string names = gridNames(path);
        return Failure(kind::noMapping, path,
                       names.empty() ? "no grid maps to a channel: the file lists no grids"
                                     : "no grid maps to a channel (its grids: " + names +
                                           "); give a mapping");
    }
    int result;
    {
        MirelanFrameData frame;
        result = loadFrame(&frame, path.c_str(), mapping.c_str(), 0.0, true, false);
    }
    PlugInKind which = ext == "vdb" ? PlugInKind::vdb : PlugInKind::f3d;
    return Failure(kind::importFailed, path,
                   std::string("the ") + plugIn + " plug-in could not import it: " +
                       describePlugInResult(which, result) + " (result " +
                       std::to_string(result) + ")");
}

}  // namespace oskpy
