#include "tools/osk/FrameFile.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foreign/DefaultMappings.h"
#include "foundations/Log.h"
#include "loader/FrameLoading.h"
#include "naming/FrameFiles.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "oskloader/oskloader.h"
#include "tools/osk/Commands.h"
#include "tools/osk/PlugIns.h"

namespace fs = std::filesystem;

namespace osktool {

LogCapture::LogCapture() {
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
    fs::remove(path_, ec);
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

void LogCapture::clear() {
    setLogPath(path_.c_str(), true);
}

std::string LogCapture::reason() const {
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

OpenedFrame openFrame(const std::string& path, bool headerOnly, LogCapture& log) {
    OpenedFrame opened;
    opened.frame.reset(new MirelanFrameData);
    log.clear();
    std::error_code ec;
    if (!fs::exists(fs::u8path(path), ec)) {
        opened.reason = "no such file";
        return opened;
    }
    std::string ext = fileExtension(path.c_str()).text();
    if (ext == "vdb" || ext == "f3d") {
        // Foreign frames come in through their plug-in with the mapping proposed for them.
        usePlugIns("");
        CharString mapping;
        defaultMappingString(path.c_str(), mapping);
        opened.result =
            loadFrame(opened.frame.get(), path.c_str(), mapping.text(), 0.0, true, headerOnly);
        if (opened.result != 0) {
            std::string why = log.reason();
            opened.reason = "cannot be imported (result " + std::to_string(opened.result) +
                            (why.empty() ? "" : ", " + why) + ")";
        } else if (opened.frame->frameNumber == kNoFrameValue) {
            // A foreign file stores no frame number: take the one its name carries.
            int n = frameNumberOfFile(path.c_str());
            opened.frame->frameNumber = n == kNoFrameNumber ? 0 : n;
        }
        return opened;
    }
    opened.result = opened.frame->ImportOsk(path.c_str(), true, headerOnly);
    if (opened.result == 0) return opened;
    std::string why = log.reason();
    if (opened.result == 3)
        opened.reason = "cannot be opened or has a bad trailer";
    else
        opened.reason = "broken file";
    if (!why.empty()) opened.reason += " (" + why + ")";
    return opened;
}

namespace {
class FrameCollector : public MirelanEnum::EnumFiles {
public:
    int onFile(const char* path) override {
        int n = frameNumberOfFile(path);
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
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace osktool
