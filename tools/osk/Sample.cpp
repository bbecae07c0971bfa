// osk sample DIR: writes a small smoke plume sequence, DIR/smoke_0001.osk onwards.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FailureWords.h"
#include "tools/osk/SamplePlume.h"

namespace osktool {

namespace {

// The initial values are the command's defaults, and the help text shows them through
// capture_default_str.
struct SampleOptions {
    std::string dir;
    int frames = 24;
    int size = 32;
    int bits = 16;
    int passes = 1;
    std::string name = "smoke_####.osk";
};

// Both name checks come before the first write, so a usage error leaves the directory untouched. A
// failure in the loop leaves the frames already saved in place.
int runSample(const SampleOptions& o) {
    if (fileExtension(o.name.c_str()) != "osk")
        return usage("sample", "--name " + o.name +
                                   ": sample writes osk frames (name.osk); osk convert makes "
                                   "OpenVDB files of them");
    if (o.frames > 1 && !hasFramePattern(o.name.c_str()))
        return usage("sample", "--name " + o.name + " has no frame pattern (such as ####): " +
                                   std::to_string(o.frames) +
                                   " frames would overwrite one file; add one, or give --frames 1");
    PlumeSettings s;
    s.size = o.size;
    s.frames = o.frames;
    s.grid.bits = o.bits;
    s.grid.passes = o.passes;
    std::string pattern = o.dir;
    // "out" and "out/" both lead to out/smoke_####.osk.
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += o.name;
    std::uintmax_t total = 0;
    // Frames count from 1, and just one is held in memory at a time: each is released before the
    // next is made.
    for (int n = 1; n <= o.frames; ++n) {
        std::unique_ptr<MirelanFrameData> frame = makePlumeFrame(n, s);
        if (!frame) return fail("sample", "out of memory making frame " + std::to_string(n));
        // saveFrame receives the pattern, not a finished name; the name of this frame is worked
        // out below only for the error message. The mask is the frame's own, so it includes the
        // backup bit where makePlumeFrame set it.
        int result = frame->saveFrame(pattern.c_str(), static_cast<int>(frame->channelsMask));
        if (result != 0) {
            std::string name = formatFramePattern(pattern.c_str(), n, "").text();
            return fail("sample", name + ": " + saveFailure(name, result));
        }
    }
    std::error_code ec;
    // Counts the .osk files present in the directory, including those left by earlier runs. If the
    // directory cannot be opened, ec takes the error and the loop body does not run.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(o.dir), ec))
        if (entry.path().extension() == ".osk") total += entry.file_size(ec);
    // The height repeats makePlumeFrame's size * 3 / 2 and must change with it. Adding 512 rounds
    // to the nearest KiB: 1600 bytes print as 2.
    std::cout << "wrote " << o.frames << " frames of " << s.size << " x " << s.size * 3 / 2 << " x "
              << s.size << " cells to " << pattern << " (" << (total + 512) / 1024
              << " KiB in the directory)\n";
    return 0;
}

}  // namespace

void addSampleCommand(CLI::App& app, int& status) {
    // The options write into this object during parsing, after this function has returned; the
    // copy of the pointer in the callback keeps it alive until then.
    auto o = std::make_shared<SampleOptions>();
    CLI::App* cmd = app.add_subcommand(
        "sample", "Write a small smoke plume sequence with particle groups into DIR");
    cmd->add_option("dir", o->dir, "Directory (made when missing)")->required();
    cmd->add_option("--frames", o->frames, "Number of frames")
        ->capture_default_str()
        ->check(CLI::Range(1, 10000));
    // The lower limit equals the minimum makePlumeFrame enforces, so the size printed is the size
    // made. At 512 the grid is 512 x 768 x 512, about 201 million cells per channel.
    cmd->add_option("--size", o->size, "Cells across the grid (the grid is N x 1.5N x N)")
        ->capture_default_str()
        ->check(CLI::Range(4, 512));
    cmd->add_option("--bits", o->bits, "Grid precision: 1 to 19 bits, 20 or more for raw floats")
        ->capture_default_str();
    cmd->add_option("--passes", o->passes, "Grid differencing passes")
        ->capture_default_str()
        ->check(CLI::Range(0, 8));
    cmd->add_option("--name", o->name, "File name pattern inside DIR")->capture_default_str();
    cmd->callback([o, &status] { status = runSample(*o); });
}

}  // namespace osktool
