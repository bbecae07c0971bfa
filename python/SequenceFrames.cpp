/*
 * Turns a directory or a frame pattern into a pattern and a map of frame numbers to paths.
 * findSequence decides which of the two it was given. For a directory, the numbered frame files
 * are reduced to their patterns, and exactly one distinct pattern must remain. The pattern, found
 * or given, then goes to enumerateFrameFiles, which reports files to a FrameCollector, and
 * plug-ins are prepared for the pattern before that search starts. Refusals and empty results
 * leave as a thrown Failure.
 */
#include "python/SequenceFrames.h"

#include <filesystem>
#include <set>

#include "naming/FrameFiles.h"
#include "naming/FramePattern.h"
#include "python/Failure.h"
#include "python/PlugIns.h"

namespace fs = std::filesystem;

namespace oskpy {

namespace {

class FrameCollector : public MirelanEnum::EnumFiles {
public:
    int onFile(const char* path) override {
        int n = frameNumberOfFile(path);
        // emplace keeps the first path reported for a number; a later path with the same number is
        // dropped.
        if (n != kNoFrameNumber) files.emplace(n, path);
        return n;
    }
    std::map<int, std::string> files;
};

bool isFrameFile(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    // Lowers ASCII capitals without consulting the locale, so .OSK and .Vdb are accepted too.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".osk" || ext == ".vdb" || ext == ".f3d";
}

// The pattern a numbered file name belongs to: its frame number (the last run of digits before
// the extension, with its sign) becomes '#'s, as many as the digits when they are zero-padded,
// else one (a single '#' formats every number without padding).
std::string patternOfName(const std::string& name) {
    // For smoke_0012.osk, dot is 10, end 9, begin 6 and digits 4, which gives smoke_####.osk;
    // smoke_12.osk gives smoke_#.osk.
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::size_t end = name.find_last_of("0123456789", dot - 1);
    if (end == std::string::npos) return "";
    std::size_t begin = name.find_last_not_of("0123456789", end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::size_t digits = end + 1 - begin;
    // digits is counted before the sign is taken in, so a minus adds no '#', and the first digit
    // must be found from end because begin may now point at the sign.
    if (begin > 0 && name[begin - 1] == '-') --begin;
    bool padded = digits > 1 && name[end + 1 - digits] == '0';
    return name.substr(0, begin) + std::string(padded ? digits : 1, '#') + name.substr(end + 1);
}

std::string directoryPattern(const std::string& directory) {
    std::set<std::string> patterns;
    std::error_code ec;
    // With the error code, a directory that cannot be opened yields an empty range and ends in the
    // notFound failure below.
    for (const auto& entry : fs::directory_iterator(fs::u8path(directory), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::string name = entry.path().filename().u8string();
        if (!isFrameFile(name) || frameNumberOfFile(name.c_str()) == kNoFrameNumber) continue;
        std::string pattern = patternOfName(name);
        if (!pattern.empty()) patterns.insert(pattern);
    }
    if (patterns.empty())
        throw Failure(kind::notFound, directory, "the directory holds no numbered frame files");
    if (patterns.size() > 1) {
        std::string names;
        for (const std::string& p : patterns) names += (names.empty() ? "" : ", ") + p;
        throw Failure(kind::badInput, directory,
                      "the directory holds several sequences (" + names + "): name one");
    }
    std::string dir = directory;
    // back() needs a non-empty string, which findSequence checks before calling. Either kind of
    // slash is accepted as the separator.
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir + *patterns.begin();
}

}  // namespace

SequenceFiles findSequence(const std::string& target) {
    SequenceFiles out;
    std::error_code ec;
    // The directory test comes first, so an existing directory with '#' in its name is searched as
    // a directory.
    if (!target.empty() && fs::is_directory(fs::u8path(target), ec)) {
        out.pattern = directoryPattern(target);
    } else if (hasFramePattern(fs::u8path(target).filename().u8string().c_str())) {
        out.pattern = target;
    } else {
        throw Failure(kind::badInput, target,
                      "neither a directory nor a frame pattern such as smoke_####.osk");
    }
    preparePlugInsFor(out.pattern);
    FrameCollector collector;
    enumerateFrameFiles(collector, out.pattern.c_str(), kEnumerateFramesOfPattern);
    if (collector.files.empty()) throw Failure(kind::notFound, out.pattern, "no frame matches");
    out.files = std::move(collector.files);
    return out;
}

}  // namespace oskpy
