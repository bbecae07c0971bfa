// osk check: decodes every grid channel and particle channel of each frame and reports the first
// fault of a damaged frame. Exit status 1 when any frame is damaged or missing.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame/PGroup.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/FrameSummary.h"

namespace osktool {

namespace {

struct CheckOptions {
    std::vector<std::string> files;
    bool quiet = false;
};

std::string withReason(std::string text, const LogCapture& log) {
    std::string why = log.reason();
    if (!why.empty()) text += " (" + why + ")";
    return text;
}

// The first fault of the frame, or "" when everything decodes.
std::string firstFault(MirelanFrameData& f, LogCapture& log, int& decoded) {
    for (const GridRecordInfo& r : gridRecords(f))
        if (!r.fits)
            return "grid record of channel " + std::to_string(r.channel) +
                   " reaches past the record block";
    std::vector<bool> wanted(32, false);
    for (int k = 0; k < 32; ++k) wanted[k] = f.hasChannel(k) == 1;
    for (const GridRecordInfo& r : gridRecords(f))
        if (r.channel >= 0 && r.channel < 32 && r.channel != 18) wanted[r.channel] = true;
    for (const GridRecordInfo& r : gridRecords(f))
        if (r.channel == 18) wanted[7] = wanted[8] = wanted[9] = true;
    for (int k = 0; k < 32; ++k) {
        if (!wanted[k]) continue;
        log.clear();
        if (!f.channelData(k))
            return withReason("grid channel " + std::to_string(k) + " (" + gridChannelName(k) +
                                  ") does not decode",
                              log);
        ++decoded;
    }
    for (int g = 0; g < f.groups.Count(); ++g) {
        MirelanFrameData::PGroup& group = f.groups[g];
        for (int k = 0; k < 32; ++k) {
            if (!group.channelHasData(k)) continue;
            int method = group.records[k].method;
            bool wasCompressed = group.records[k].compressed.Count() > 0;
            log.clear();
            if (!group.decompressChannel(k, true))
                return withReason("group " + std::string(group.name.text()) + " channel " +
                                      std::to_string(k) + " (" + particleChannelName(k) +
                                      (wasCompressed ? ", " + particleMethodName(method) : "") +
                                      ") does not decode",
                                  log);
            std::int64_t expected =
                static_cast<std::int64_t>(group.count) * MirelanFrameData::PGroup::wordsOf(k) * 4;
            if (group.records[k].decoded.Count() != expected)
                return "group " + std::string(group.name.text()) + " channel " + std::to_string(k) +
                       " (" + particleChannelName(k) + ") holds " +
                       std::to_string(group.records[k].decoded.Count()) + " bytes for " +
                       std::to_string(group.count) + " particles";
            ++decoded;
        }
    }
    return "";
}

int runCheck(const CheckOptions& o) {
    LogCapture log;
    int status = 0;
    for (const std::string& path : o.files) {
        OpenedFrame opened = openFrame(path, false, log);
        if (opened.result != 0) {
            std::cout << path << ": damaged: " << opened.reason << "\n";
            status = 1;
            continue;
        }
        int decoded = 0;
        std::string fault = firstFault(*opened.frame, log, decoded);
        if (!fault.empty()) {
            std::cout << path << ": damaged: " << fault << "\n";
            status = 1;
        } else if (!o.quiet) {
            std::cout << path << ": ok, " << decoded << " channels decoded\n";
        }
    }
    return status;
}

}  // namespace

void addCheckCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Decode every channel of each frame; exit status 1 when any frame is damaged");
    cmd->add_option("files", o->files, "Frame files")->required();
    cmd->add_flag("-q,--quiet", o->quiet, "Print only damaged frames");
    cmd->callback([o, &status] { status = runCheck(*o); });
}

}  // namespace osktool
