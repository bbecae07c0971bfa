// osk check: decodes every grid record and particle channel of each frame, compares the decoded
// grid values with the value ranges the file stores, walks the file's framing for damage the
// reader does not notice, and reports every fault it finds. Exit status 1 when any frame is
// damaged or cannot be read.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame/PGroup.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FileLayout.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/FrameSummary.h"
#include "tools/osk/RecordDecode.h"
#include "tools/osk/TextFormat.h"

namespace osktool {

namespace {

struct CheckOptions {
    std::vector<std::string> files;
    bool quiet = false;
    InputOptions input;
};

// What the checks of one frame collect. A fault makes the frame damaged and the exit status 1; a
// warning is printed but leaves the status alone. The counters only feed okLine.
struct Findings {
    std::vector<std::string> faults;
    std::vector<std::string> warnings;
    int gridRecords = 0;       // records decoded
    int gridImported = 0;      // channels a foreign frame brought in
    int particleChannels = 0;  // particle channels decoded
};

std::string withReason(std::string text, const LogCapture& log) {
    std::string why = log.reason();
    if (!why.empty()) text += " [" + why + "]";
    return text;
}

// Works in three passes: mark which channels have a record, check the records in stored order,
// then hold the channel mask against what was found. A channel is decoded at most once, from its
// first record that fits.
void checkGrid(MirelanFrameData& f, LogCapture& log, Findings& out) {
    std::vector<GridRecordInfo> records = gridRecords(f);
    std::vector<bool> stored(osk::kGridChannelCount, false),
        ownRecord(osk::kGridChannelCount, false);
    // Marked for all records before the first check, because checkGridRecord receives the whole
    // set and a channel's record may come later in the block than the one being checked.
    for (const GridRecordInfo& r : records)
        if (r.channel >= 0 && r.channel < osk::kGridChannelCount) ownRecord[r.channel] = true;
    for (const GridRecordInfo& r : records) {
        if (r.channel < 0 || r.channel >= osk::kGridChannelCount) {
            out.warnings.push_back("a grid record for channel " + std::to_string(r.channel) +
                                   ", which does not exist, is never read");
            continue;
        }
        std::string name = gridChannelName(r.channel);
        if (!r.fits) {
            out.faults.push_back(name + ": its record reaches past the record block");
            continue;
        }
        // `stored` is set only for a record that fits, so a repeat is recognised by an earlier
        // usable record of the same channel.
        if (stored[r.channel]) {
            out.warnings.push_back(name + ": a second record is never read (the first wins)");
            continue;
        }
        // Set before the decode, so a record that fails is reported by its own fault and not a
        // second time as missing by the mask loop below.
        stored[r.channel] = true;
        RecordCheck c = checkGridRecord(f, r, ownRecord, &log);
        if (!c.fault.empty()) out.faults.push_back(c.fault);
        // Tested apart from the fault: a record with a fault still counts when it decoded.
        if (!c.decoded) continue;
        ++out.gridRecords;
    }
    for (int k = 0; k < osk::kGridChannelCount - 1; ++k) {  // bit 31 marks a backup frame
        if (!(f.channelsMask & osk::gridChannelBit(k)) || stored[k]) continue;
        if (f.comprDataSzInts <= 1 && f.channels[k]) {
            ++out.gridImported;  // a foreign frame: the plug-in filled the buffer
            continue;
        }
        out.faults.push_back(gridChannelName(k) +
                             ": the channel mask holds it, but no record is stored");
    }
}

// Makes each group decode every channel that has data, then checks the size of the result. A
// failure at either step adds a fault and moves on to the next channel, so one bad channel does
// not hide the others.
void checkParticles(MirelanFrameData& f, LogCapture& log, Findings& out) {
    for (int g = 0; g < f.groups.Count(); ++g) {
        MirelanFrameData::PGroup& group = f.groups[g];
        const std::string prefix = "group " + std::string(group.name.text()) + ": ";
        for (int k = 0; k < osk::kParticleChannelCount; ++k) {
            if (!group.channelHasData(k)) continue;
            // Held by reference, because the size test below reads record.decoded after the
            // decode. The compressed count is read beforehand, for the method shown in the name.
            const MirelanFrameData::PGroup::ChannelRecord& record = group.recordView(k);
            const bool wasCompressed = record.compressed.Count() > 0;
            const std::string name =
                particleChannelName(k) +
                (wasCompressed ? " (" + particleMethodName(record.method) + ")" : "");
            // Emptied before each decode, so a reason added to the fault belongs to this channel
            // and not to an earlier one.
            log.clear();
            if (!group.decompressChannel(k, true)) {
                out.faults.push_back(withReason(prefix + name + " does not decode", log));
                continue;
            }
            // Four bytes a word: 1000 particles of a three-word channel need 1000 * 3 * 4 = 12000
            // bytes. The count is widened first so that the product is formed in 64 bits.
            const std::int64_t expected =
                static_cast<std::int64_t>(group.count) * MirelanFrameData::PGroup::wordsOf(k) * 4;
            if (record.decoded.Count() != expected) {
                out.faults.push_back(prefix + name + " holds " +
                                     std::to_string(record.decoded.Count()) +
                                     " bytes for " + std::to_string(group.count) + " particles");
                continue;
            }
            ++out.particleChannels;
        }
    }
}

// Used for frames without faults. A single imported channel is enough to make the line report
// imports in place of decoded records.
std::string okLine(const Findings& found) {
    std::string line = "ok, ";
    if (found.gridImported > 0)
        line += plural(found.gridImported, "grid channel", "grid channels") + " imported";
    else
        line += plural(found.gridRecords, "grid record", "grid records");
    line += " and " + plural(found.particleChannels, "particle channel", "particle channels") +
            " decoded";
    if (!found.warnings.empty())
        line +=
            ", " + plural(static_cast<std::int64_t>(found.warnings.size()), "warning", "warnings");
    return line;
}

int runCheck(const CheckOptions& o) {
    std::vector<std::string> files;
    int status = frameFilesOf("check", o.files, o.input, files);
    // Status 2 ends the run before a frame is opened. Another status from frameFilesOf is kept:
    // the loop below only ever sets it to 1, so a good frame cannot clear an earlier failure.
    if (status == 2) return status;
    LogCapture log;
    for (const std::string& path : files) {
        OpenedFrame opened = openFrame(path, false, o.input);
        if (opened.result != 0) {
            std::cout << path << ": " << (opened.damaged ? "damaged: " : "cannot be read: ")
                      << opened.reason << "\n";
            status = 1;
            continue;
        }
        Findings found;
        // The framing is walked in the file itself, and a foreign frame has no osk framing. The
        // lists are assigned here, so this must come before checkGrid and checkParticles, which
        // append to them.
        if (!opened.foreign) {
            LayoutReport layout = walkLayout(path);
            found.faults = layout.damage;
            found.warnings = layout.warnings;
        }
        checkGrid(*opened.frame, log, found);
        checkParticles(*opened.frame, log, found);
        for (const std::string& w : found.warnings) std::cout << path << ": warning: " << w << "\n";
        for (const std::string& fault : found.faults)
            std::cout << path << ": damaged: " << fault << "\n";
        // Quiet drops the ok line only of a frame without warnings; after warnings it is still
        // printed, to show that the frame itself passed.
        if (!found.faults.empty())
            status = 1;
        else if (!o.quiet || !found.warnings.empty())
            std::cout << path << ": " << okLine(found) << "\n";
    }
    return status;
}

}  // namespace

void addCheckCommand(CLI::App& app, int& status) {
    // CLI11 writes the parsed values into this object after the function has returned. The
    // callback's copy of the pointer keeps it alive until then.
    auto o = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand(
        "check",
        "Decode every record of each frame, compare the values with the stored ranges and walk "
        "the file's framing; exit status 1 when any frame is damaged");
    cmd->add_option("files", o->files, "Frame files or frame patterns (smoke_####.osk)")
        ->required();
    cmd->add_flag("-q,--quiet", o->quiet, "Print only damaged frames and warnings");
    addInputOptions(cmd, o->input);
    cmd->callback([o, &status] { status = runCheck(*o); });
}

}  // namespace osktool
