// osk ls DIR|PATTERN: the frame sequences of a directory, or the frames of one pattern, as
// "smoke_####.osk [1-120] missing 57", found by the library's frame patterns and directory
// search. Each numbering width is a sequence of its own; only frame files (osk, vdb, f3d) are
// listed.
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "naming/FrameFiles.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"

namespace osktool {

namespace {

struct LsOptions {
    std::string target;
};

// A file name cut around the digits that carry its frame number (the last run of digits
// before the extension, with a '-' just before it as its sign).
struct NumberedName {
    std::string prefix, digits, suffix;
};

bool splitNumber(const std::string& name, NumberedName& out) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::size_t end = dot;
    while (end > 0 && !(name[end - 1] >= '0' && name[end - 1] <= '9')) --end;
    if (end == 0) return false;
    std::size_t begin = end;
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
    if (begin > 0 && name[begin - 1] == '-') --begin;
    out.prefix = name.substr(0, begin);
    out.digits = name.substr(begin, end - begin);
    out.suffix = name.substr(end);
    return true;
}

std::string rangesText(const std::vector<int>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(numbers[i]);
        if (j > i) out += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return out;
}

// "name [first-last]" and the frames missing in between.
std::string sequenceLine(const std::string& name, const std::map<int, std::string>& frames) {
    int first = frames.begin()->first, last = frames.rbegin()->first;
    std::string line = name + " [" + std::to_string(first);
    if (last != first) line += "-" + std::to_string(last);
    line += "]";
    std::vector<int> missing;
    for (int n = first; n < last && missing.size() < 100000; ++n)
        if (!frames.count(n)) missing.push_back(n);
    if (!missing.empty()) line += " missing " + rangesText(missing);
    return line;
}

int listPattern(const std::string& pattern) {
    std::map<int, std::string> frames = framesOfPattern(pattern);
    if (frames.empty()) return fail("ls", "no frames match " + pattern);
    std::cout << sequenceLine(baseName(pattern), frames) << "\n";
    return 0;
}

// Frame files are those a reader takes: "osk", "vdb" and "f3d" in any letter case.
bool isFrameFile(const std::string& name) {
    std::string ext = fileExtension(name.c_str()).text();
    return ext == "osk" || ext == "vdb" || ext == "f3d";
}

int listDirectory(std::string dir) {
    switch (osk::platform::pathKind(dir.c_str())) {
        case osk::platform::PathKind::missing:
            return fail("ls", dir + ": no such directory");
        case osk::platform::PathKind::file:
            return fail("ls", dir +
                                  ": is a file, not a directory (ls lists a directory or a "
                                  "frame pattern; osk info describes one frame)");
        case osk::platform::PathKind::directory:
            break;
    }
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    FileList files;
    listFiles(files, (dir + "*").c_str());

    // The numbers of one name: a padded number (a leading 0) fixes its sequence's width; one
    // without padding and of n digits fits every width up to n.
    struct Numbers {
        std::set<std::size_t> paddedWidths;
        std::vector<std::size_t> plainWidths;
    };
    std::map<std::pair<std::string, std::string>, Numbers> names;
    std::vector<std::string> single;
    for (int i = 0; i < files.count(); ++i) {
        const char* path = files.paths[i].text();
        if (osk::platform::pathKind(path) != osk::platform::PathKind::file) continue;
        std::string name = baseName(path);
        if (!isFrameFile(name)) continue;
        NumberedName parts;
        if (!splitNumber(name, parts)) {
            single.push_back(name);
            continue;
        }
        Numbers& n = names[{parts.prefix, parts.suffix}];
        std::string digits = parts.digits[0] == '-' ? parts.digits.substr(1) : parts.digits;
        if (digits.size() > 1 && digits[0] == '0')
            n.paddedWidths.insert(digits.size());
        else
            n.plainWidths.push_back(digits.size());
    }
    std::vector<std::string> lines;
    for (const auto& entry : names) {
        std::set<std::size_t> widths = entry.second.paddedWidths;
        std::size_t uncovered = 0;
        for (std::size_t w : entry.second.plainWidths)
            if (widths.empty() || *widths.begin() > w)
                uncovered = uncovered ? std::min(uncovered, w) : w;
        if (uncovered) widths.insert(uncovered);
        for (std::size_t width : widths) {
            std::string name = entry.first.first +
                               std::string(std::min<std::size_t>(width, 12), '#') +
                               entry.first.second;
            std::map<int, std::string> frames = framesOfPattern(dir + name);
            if (!frames.empty()) lines.push_back(sequenceLine(name, frames));
        }
    }
    for (const std::string& name : single) lines.push_back(name);
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) std::cout << line << "\n";
    return 0;
}

int runLs(const LsOptions& o) {
    if (hasFramePattern(baseName(o.target).c_str())) return listPattern(o.target);
    return listDirectory(o.target);
}

}  // namespace

void addLsCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<LsOptions>();
    CLI::App* cmd = app.add_subcommand(
        "ls", "List the frame sequences of a directory, or the frames of a pattern");
    cmd->add_option("target", o->target, "A directory, or a pattern such as dir/smoke_####.osk")
        ->required();
    cmd->callback([o, &status] { status = runLs(*o); });
}

}  // namespace osktool
