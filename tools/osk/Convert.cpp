// osk convert IN OUT: osk to osk (re-encoding the grid), OpenVDB and Field3D to osk (import
// through the plug-in, then the grid encoder) and osk to OpenVDB (the plug-in's export). IN and
// OUT may be frame patterns; the frames of a sequence are converted in parallel (--jobs), a
// range of them with --frames, and a progress bar is drawn when stderr is a terminal. What the
// output cannot hold is said on stderr.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cachefile/GridChannelEncoder.h"
#include "frame/PGroup.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FailureWords.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/PlugIns.h"
#include "tools/osk/RecordDecode.h"

namespace osktool {

namespace {

// The arguments of one run, which the threads of convertSequence share and only read. The option
// pointers belong to the CLI app and tell a typed value from a default: `bits` is 16 both without
// --bits and with --bits 16.
struct ConvertOptions {
    std::string in, out;
    int bits = 16;
    float step = 0.0f;
    int passes = 1;
    std::int64_t zoneCells = kDefaultZoneCells;
    int jobs = 0;  // 0: one per processor
    std::string frames;
    InputOptions input;
    // Which of the options were given.
    CLI::Option *bitsOption = nullptr, *stepOption = nullptr, *passesOption = nullptr,
                *zoneOption = nullptr, *jobsOption = nullptr;
};

std::string extensionOf(const std::string& path) {
    return fileExtension(baseName(path).c_str()).text();
}

// Decodes what the frame stores and encodes it again; the channels keep their numbers.
std::string reencode(MirelanFrameData& f, const CodecSettings& settings) {
    // The backup flag marks the frame and is no channel, so it is kept from the encoder. The loop
    // stops short of the last index for the same reason.
    std::uint32_t mask = f.channelsMask & ~osk::kMaskBackupFrame;
    for (int k = 0; k < osk::kGridChannelCount - 1; ++k) {
        if (!(mask & osk::gridChannelBit(k))) continue;
        // The packed record is tested through red, one of the channels its colour is read as. The
        // loop tries every channel before the encoder runs, so a channel that does not decode ends
        // the conversion while the frame's records are still as they were read.
        int probe = k == osk::kGridPackedColour ? osk::kGridRed : k;
        if (!f.channelData(probe))
            return gridChannelName(k) + " does not decode (osk check tells more)";
    }
    if (!encodeGridChannels(f, mask, settings)) return "out of memory encoding the grid";
    return "";
}

// What one frame's conversion came to.
struct Converted {
    std::string written;                  // the file written
    std::string error;                    // why it failed, "" on success
    std::vector<std::string> groupsLeft;  // particle groups the output cannot hold
};

// Takes one frame the whole way: open, check, re-encode for an osk output, save. Failures come
// back in `error` instead of being printed, so that convertSequence can report them in frame order
// once its threads have finished.
Converted convertOne(const std::string& in, const ConvertOptions& o) {
    Converted c;
    OpenedFrame opened = openFrame(in, false, o.input);
    if (opened.result != 0) {
        c.error = in + ": " + opened.reason;
        return c;
    }
    MirelanFrameData* f = opened.frame.get();
    // What is carried over must be what the file stores: a record that decodes to values
    // outside the stored ranges would be written as if they were data.
    std::string fault = firstGridFault(*f, nullptr);
    if (!fault.empty()) {
        c.error = in + ": damaged: " + fault + " (osk check tells more)";
        return c;
    }
    // Any output that is not vdb is osk here, since runConvert has refused the other types.
    const bool toVdb = extensionOf(o.out) == "vdb";
    if (!toVdb) {
        CodecSettings settings{o.bits, o.step, o.passes, o.zoneCells};
        // A given step switches the bits off; otherwise the default of 16 would reach the encoder
        // together with the step.
        if (o.stepOption && o.stepOption->count()) settings.bits = 0;
        std::string problem = reencode(*f, settings);
        if (!problem.empty()) {
            c.error = in + ": " + problem;
            return c;
        }
    } else {
        for (int g = 0; g < f->groups.Count(); ++g)
            c.groupsLeft.push_back(f->groups[g].name.text());
    }
    int result = f->saveFrame(o.out.c_str(), static_cast<int>(f->channelsMask));
    // o.out may be a pattern, so the name for messages is formed from it with the number the frame
    // itself carries.
    c.written = formatFramePattern(o.out.c_str(), f->frameNumber, "").text();
    if (result != 0) c.error = c.written + ": " + saveFailure(c.written, result);
    return c;
}

// Redraws one terminal line: \r goes back to its start and \x1b[K clears what a longer name left
// behind. The line is ended only when the last frame is done, so other output before that would
// land on the bar.
void progress(int done, int total, const std::string& name) {
    const int width = 30;
    // Integer division rounds down: 5 of 20 frames fill 5 * 30 / 20 = 7 of the 30 places. A total
    // of 0 draws a full bar and avoids the division.
    int filled = total > 0 ? done * width / total : width;
    std::cerr << "\r[" << std::string(filled, '#') << std::string(width - filled, '.') << "] "
              << done << "/" << total << " " << name << "\x1b[K";
    if (done == total) std::cerr << "\n";
    std::cerr.flush();
}

// "" when convert reads (input) or writes (output) files of the path's type, else why not.
std::string unsupportedType(const std::string& path, bool output) {
    std::string ext = extensionOf(path);
    bool ok = output ? ext == "osk" || ext == "vdb" : ext == "osk" || ext == "vdb" || ext == "f3d";
    if (ok) return "";
    const char* what =
        output ? "convert writes .osk and .vdb files" : "convert reads .osk, .vdb and .f3d files";
    return path + ": " +
           (ext.empty() ? "no file extension" : "." + ext + " files are not supported") + " (" +
           what + ")";
}

// Option combinations that cannot do what they say: why, or "".
std::string refusedCombination(const ConvertOptions& o) {
    // Asks whether the option was typed, not what its value is, so defaults never count as a
    // conflict. A null pointer counts as not given.
    auto given = [](const CLI::Option* option) { return option && option->count() > 0; };
    if (given(o.stepOption) && given(o.bitsOption))
        return "--step and --bits both set the quantisation: give one (--step for a fixed step, "
               "--bits for steps over each block's range)";
    // The first typed option of the four is named in the answer: --passes 2 with an output of
    // out.vdb is refused, while the default passes are let through.
    if (extensionOf(o.out) == "vdb")
        for (const CLI::Option* option : {o.bitsOption, o.stepOption, o.passesOption, o.zoneOption})
            if (given(option))
                return option->get_name() +
                       " shapes osk grid records; an OpenVDB output is written from the decoded "
                       "values";
    if (!o.frames.empty() && !hasFramePattern(o.in.c_str()))
        return "--frames picks frames of a sequence; " + o.in + " is one file";
    // Without a pattern in the output name, every frame of the sequence would be written to the
    // same file. The reverse, one input file and a patterned output, is allowed.
    if (hasFramePattern(o.in.c_str()) && !hasFramePattern(o.out.c_str()))
        return o.out + " has no frame pattern (such as ####) for the frames of " + o.in;
    return "";
}

// --frames A-B (or A): the frames of the sequence in that range.
bool parseRange(const std::string& text, int& first, int& last) {
    // The separating dash and a minus sign are told apart by position: "10-20" gives 10 and 20,
    // "-5--2" gives -5 and -2, "7" gives 7 and 7. Nine digits at most keep the numbers within int,
    // so std::stoi cannot throw. "20-10" matches but is refused by the comparison at the end.
    static const std::regex form("(-?[0-9]{1,9})(?:-(-?[0-9]{1,9}))?");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return false;
    first = std::stoi(m[1]);
    last = m[2].matched ? std::stoi(m[2]) : first;
    return first <= last;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Picks the frames, converts them on several threads and reports from the calling thread
// afterwards. A failed frame does not stop the others; it makes the final status 1.
int convertSequence(const ConvertOptions& o) {
    std::map<int, std::string> frames = framesOfPattern(o.in);
    if (!o.frames.empty()) {
        int first, last;
        if (!parseRange(o.frames, first, last))
            return usage("convert", "--frames " + o.frames + ": give a range A-B, or one frame");
        // erase returns the entry after the removed one, so the iterator is advanced by hand only
        // for frames that are kept.
        for (auto it = frames.begin(); it != frames.end();)
            it = it->first < first || it->first > last ? frames.erase(it) : std::next(it);
        if (frames.empty()) return fail("convert", "no frames of " + o.in + " in " + o.frames);
    }
    if (frames.empty()) return fail("convert", "no frames match " + o.in);
    std::vector<std::string> inputs;
    // The map is ordered by frame number, so `inputs`, and with it `results` and the error
    // messages, follow that order whichever thread finishes first.
    for (const auto& f : frames) inputs.push_back(f.second);
    const int total = static_cast<int>(inputs.size());
    int jobs = o.jobs > 0 ? o.jobs : osk::platform::processorCount(true);
    // No more threads than frames: 16 processors and 3 frames give 3 jobs. The lower bound keeps
    // one job should the processor count come back as 0.
    jobs = std::max(1, std::min(jobs, total));

    // Sized in full before a thread starts. Each worker writes only the element whose index it
    // drew, so the results need no lock and the vector must not grow meanwhile.
    std::vector<Converted> results(inputs.size());
    std::atomic<int> next{0};
    std::mutex shown;
    int done = 0;
    const bool bar = osk::platform::isTerminal(stderr);
    auto work = [&] {
        // The atomic increment gives each index to one worker, and a slow frame holds up only its
        // own thread. A worker stops when it draws an index at or past the total.
        for (int i = next++; i < total; i = next++) {
            results[i] = convertOne(inputs[i], o);
            // Counting and drawing share the lock, so the number shown never goes backwards and
            // two threads cannot mix their bars. The conversion itself runs outside it.
            std::lock_guard<std::mutex> hold(shown);
            ++done;
            if (bar) progress(done, total, baseName(inputs[i]));
        }
    };
    // The calling thread works too, so 4 jobs start 3 threads. All are joined before `results` is
    // read, and before the locals that `work` refers to go out of scope.
    std::vector<std::thread> workers;
    for (int j = 1; j < jobs; ++j) workers.emplace_back(work);
    work();
    for (std::thread& t : workers) t.join();

    int failed = 0;
    std::vector<std::string> groups;
    int framesWithGroups = 0;
    for (const Converted& c : results) {
        if (!c.error.empty()) {
            fail("convert", c.error);
            ++failed;
        }
        if (!c.groupsLeft.empty()) ++framesWithGroups;
        // Each group name is listed once for the whole sequence, in the order of first appearance,
        // however many frames hold it.
        for (const std::string& g : c.groupsLeft)
            if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    }
    if (!groups.empty())
        std::cerr << "osk convert: warning: particle groups " << joined(groups) << " of "
                  << framesWithGroups
                  << " frames are not written: an OpenVDB output holds the grid only\n";
    if (failed) {
        std::cerr << "osk convert: " << failed << " of " << total << " frames failed\n";
        return 1;
    }
    std::cout << "converted " << total << " frames of " << o.in << " to " << o.out << "\n";
    return 0;
}

int runConvert(const ConvertOptions& o) {
    // The type, combination and input checks all come before the plug-ins and the first frame, so
    // a command line refused here returns 2 and has converted nothing.
    for (bool output : {false, true}) {
        std::string problem = unsupportedType(output ? o.out : o.in, output);
        if (!problem.empty()) return usage("convert", problem);
    }
    std::string problem = refusedCombination(o);
    if (problem.empty()) problem = checkInputOptions(o.input);
    if (!problem.empty()) return usage("convert", problem);
    // Only osk to osk does without plug-ins. They are set up here, ahead of both paths below, so
    // this happens once and before any worker thread opens or saves a frame.
    if (extensionOf(o.in) != "osk" || extensionOf(o.out) != "osk") usePlugIns(o.input.plugins);
    if (hasFramePattern(o.in.c_str())) return convertSequence(o);

    // --jobs with a single file is only warned about, since the result is the same without it.
    if (o.jobsOption && o.jobsOption->count())
        std::cerr << "osk convert: warning: --jobs converts the frames of a sequence in "
                     "parallel; it does nothing for one file\n";
    Converted c = convertOne(o.in, o);
    if (!c.error.empty()) return fail("convert", c.error);
    if (!c.groupsLeft.empty())
        std::cerr << "osk convert: warning: particle groups " << joined(c.groupsLeft)
                  << " are not written: an OpenVDB output holds the grid only\n";
    std::cout << o.in << " -> " << c.written << "\n";
    return 0;
}

}  // namespace

void addConvertCommand(CLI::App& app, int& status) {
    // The option pointers are stored next to the values because runConvert asks them, after
    // parsing, what was typed.
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* cmd = app.add_subcommand(
        "convert",
        "Convert frames: osk to osk (re-encoded), OpenVDB and Field3D to osk, osk to OpenVDB");
    cmd->add_option("in", o->in, "Input frame or frame pattern (.osk, .vdb, .f3d)")->required();
    cmd->add_option("out", o->out, "Output frame or frame pattern (.osk, .vdb)")->required();
    o->bitsOption = cmd->add_option("--bits", o->bits,
                                    "Grid precision: 1 to 19 bits, 20 or more for raw "
                                    "floats")
                        ->capture_default_str();
    // Must be positive when given, so a typed step cannot be mistaken for the default of 0.
    o->stepOption = cmd->add_option("--step", o->step,
                                    "A fixed quantisation step for every grid channel (instead "
                                    "of --bits)")
                        ->check(CLI::PositiveNumber);
    o->passesOption = cmd->add_option("--passes", o->passes, "Grid differencing passes")
                          ->capture_default_str()
                          ->check(CLI::Range(0, 8));
    o->zoneOption = cmd->add_option("--zone-cells", o->zoneCells,
                                    "Cells per zone of large grid records (0: single records)")
                        ->capture_default_str()
                        ->check(CLI::NonNegativeNumber);
    o->jobsOption = cmd->add_option("-j,--jobs", o->jobs,
                                    "Frames converted at once (default: one per processor)")
                        ->check(CLI::Range(1, 1024));
    cmd->add_option("--frames", o->frames,
                    "Only the frames A to B of the sequence (A-B, or one frame A), so that "
                    "machines can share a long cache");
    addInputOptions(cmd, o->input);
    cmd->callback([o, &status] { status = runConvert(*o); });
}

}  // namespace osktool
