// osk convert IN OUT: osk to osk (re-encoding the grid), OpenVDB to osk (import through the
// plug-in, then the grid encoder) and osk to OpenVDB (the plug-in's export). IN and OUT may be
// frame patterns; a sequence draws a progress bar when stderr is a terminal.
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "cachefile/GridChannelEncoder.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "oskloader/oskloader.h"
#include "platform/Platform.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/PlugIns.h"

namespace osktool {

namespace {

struct ConvertOptions {
    std::string in, out;
    int bits = 16;
    float step = 0.0f;
    int passes = 1;
    std::int64_t zoneCells = kDefaultZoneCells;
    std::string plugins;
};

std::string extensionOf(const std::string& path) {
    return fileExtension(path.c_str()).text();
}

// Decodes what the frame stores and encodes it again; the channels keep their numbers.
std::string reencode(MirelanFrameData& f, const CodecSettings& settings, LogCapture& log) {
    std::uint32_t mask = f.channelsMask & ~osk::kMaskBackupFrame;
    for (int k = 0; k < osk::kGridChannelCount - 1; ++k) {
        if (!(mask & osk::gridChannelBit(k))) continue;
        int probe = k == osk::kGridPackedColour ? osk::kGridRed : k;
        log.clear();
        if (!f.channelData(probe)) {
            std::string why = log.reason();
            return "grid channel " + std::to_string(k) + " does not decode" +
                   (why.empty() ? "" : " (" + why + ")");
        }
    }
    if (!encodeGridChannels(f, mask, settings)) return "out of memory encoding the grid";
    return "";
}

int convertOne(const std::string& in, const std::string& outPattern, const ConvertOptions& o,
               LogCapture& log, std::string& written) {
    OpenedFrame opened = openFrame(in, false, log);
    if (opened.result != 0) return fail("convert", in + ": " + opened.reason);
    MirelanFrameData* f = opened.frame.get();
    if (extensionOf(outPattern) != "vdb") {
        CodecSettings settings{o.bits, o.step, o.passes, o.zoneCells};
        std::string problem = reencode(*f, settings, log);
        if (!problem.empty()) return fail("convert", in + ": " + problem);
    }
    log.clear();
    int result = f->saveFrame(outPattern.c_str(), static_cast<int>(f->channelsMask));
    written = formatFramePattern(outPattern.c_str(), f->frameNumber, "").text();
    if (result != 0) {
        std::string why = log.reason();
        return fail("convert", written + ": cannot be written (result " + std::to_string(result) +
                                   (why.empty() ? "" : ", " + why) + ")");
    }
    return 0;
}

void progress(int done, int total, const std::string& name) {
    const int width = 30;
    int filled = total > 0 ? done * width / total : width;
    std::cerr << "\r[" << std::string(filled, '#') << std::string(width - filled, '.') << "] "
              << done << "/" << total << " " << name << "\x1b[K";
    if (done == total) std::cerr << "\n";
    std::cerr.flush();
}

int runConvert(const ConvertOptions& o) {
    if (extensionOf(o.in) != "osk" || extensionOf(o.out) != "osk")
        usePlugIns(o.plugins);
    LogCapture log;

    if (!hasFramePattern(o.in.c_str())) {
        std::string written;
        int status = convertOne(o.in, o.out, o, log, written);
        if (status == 0) std::cout << o.in << " -> " << written << "\n";
        return status;
    }
    if (!hasFramePattern(o.out.c_str()))
        return fail("convert", "OUT must be a frame pattern when IN is one");
    std::map<int, std::string> frames = framesOfPattern(o.in);
    if (frames.empty()) return fail("convert", "no frames match " + o.in);
    bool bar = osk::platform::isTerminal(stderr);
    int done = 0, total = static_cast<int>(frames.size());
    std::string last;
    for (const auto& frame : frames) {
        std::string written;
        if (convertOne(frame.second, o.out, o, log, written) != 0) {
            if (bar) std::cerr << "\n";
            return 1;
        }
        last = written;
        if (bar) progress(++done, total, baseName(written));
    }
    std::cout << "converted " << total << " frames of " << o.in << " to " << o.out << "\n";
    return 0;
}

}  // namespace

void addConvertCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* cmd = app.add_subcommand(
        "convert", "Convert frames: osk to osk (re-encoded), OpenVDB to osk, osk to OpenVDB");
    cmd->add_option("in", o->in, "Input frame or frame pattern (.osk, .vdb)")->required();
    cmd->add_option("out", o->out, "Output frame or frame pattern (.osk, .vdb)")->required();
    cmd->add_option("--bits", o->bits, "Grid precision: 1 to 19 bits, 20 or more for raw floats")
        ->capture_default_str();
    cmd->add_option("--step", o->step, "Quantisation step, used when --bits is 0 or less")
        ->capture_default_str();
    cmd->add_option("--passes", o->passes, "Grid differencing passes")
        ->capture_default_str()
        ->check(CLI::Range(0, 8));
    cmd->add_option("--zone-cells", o->zoneCells,
                    "Cells per zone of large grid records (0: single records)")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--plugins", o->plugins,
                    "';'-separated directories holding vdblink and f3dlink (default: "
                    "$OSKLOADER_PLUGINS, then the plug-in folder installed with osk, then the "
                    "build tree's)");
    cmd->callback([o, &status] { status = runConvert(*o); });
}

}  // namespace osktool
