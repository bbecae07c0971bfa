/*
 * Decodes the grid records of a frame and puts the first thing that goes wrong into one line of
 * text. firstGridFault walks the records and has checkGridRecord decode each through channelData,
 * then compare the values with the stored range in outsideRange. decodeChannel works the other way
 * round, from a channel that came back null to the record to blame. They share an optional
 * LogCapture, cleared before a decode so that the reason read afterwards belongs to that decode.
 */
#include "tools/osk/RecordDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/osk/ChannelNames.h"
#include "tools/osk/TextFormat.h"

namespace osktool {

namespace {

std::string withLogReason(std::string text, LogCapture* log) {
    const std::string why = log ? log->reason() : "";
    if (!why.empty()) text += " [" + why + "]";
    return text;
}

// The decoded values of channel k against its stored range: "" or the fault. The writer takes
// the range from the values before they were quantised, so they may differ by one step.
std::string outsideRange(MirelanFrameData& f, int k, const float* values, double step,
                         const std::string& record) {
    const float lo = f.rangeMin[k], hi = f.rangeMax[k];
    // Written as a negation so that a NaN bound, for which each comparison is false, also counts
    // as having no range to check.
    if (!(hi >= lo) || !values) return "";
    // One step plus a small allowance for float rounding, relative to the larger bound: for the
    // range [0, 200] and a step of 0.01 the slack is 0.01 + 0.0002 = 0.0102.
    const double slack =
        step + 1e-6 * std::max({1.0, std::fabs(double(lo)), std::fabs(double(hi))});
    const std::int64_t n = f.cellCount();
    std::int64_t outside = 0;
    double farthest = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        double v = values[i];
        // NaN and infinity are neither counted nor reported here; n in the message still includes
        // them.
        if (!std::isfinite(v)) continue;
        if (v < lo - slack || v > hi + slack) {
            if (outside == 0 || std::fabs(v) > std::fabs(farthest)) farthest = v;
            ++outside;
        }
    }
    if (outside == 0) return "";
    // The channel gets its own mention only when the record has another name, as when packed
    // colour fills red.
    std::string what = record == gridChannelName(k) ? "" : gridChannelName(k) + " ";
    return record + ": " + std::to_string(outside) + " of " + std::to_string(n) + " " + what +
           "values lie outside the stored range [" + number(lo) + ", " + number(hi) +
           "] by more than one step (" + number(step) + "), as far as " + number(farthest);
}

}  // namespace

RecordCheck checkGridRecord(MirelanFrameData& f, const GridRecordInfo& r,
                            const std::vector<bool>& ownRecord, LogCapture* log) {
    RecordCheck out;
    const std::string name = gridChannelName(r.channel);
    if (log) log->clear();
    if (r.channel == osk::kGridPackedColour) {
        out.decoded = true;
        // One record fills three channels, so all three must decode. The && stops asking after the
        // first failure, which keeps that channel's reason in the log.
        for (int c = osk::kGridRed; c <= osk::kGridBlue; ++c)
            out.decoded = out.decoded && f.channelData(c);
        if (!out.decoded) {
            out.fault = withLogReason(name + " (" + r.form + ") does not decode", log);
            return out;
        }
        // The values were decoded by the loop above and are read straight from f.channels. Packed
        // colour is compared with a step of 1/255, and the first channel at fault ends the loop.
        for (int c = osk::kGridRed; c <= osk::kGridBlue && out.fault.empty(); ++c)
            if (!ownRecord[c]) out.fault = outsideRange(f, c, f.channels[c], 1.0 / 255, name);
        return out;
    }
    const float* values = f.channelData(r.channel);
    if (!values) {
        out.fault = withLogReason(name + " (" + r.form + ") does not decode", log);
        return out;
    }
    out.decoded = true;
    out.fault = outsideRange(f, r.channel, values, r.step, name);
    return out;
}

std::string firstGridFault(MirelanFrameData& f, LogCapture* log) {
    const std::vector<GridRecordInfo> records = gridRecords(f);
    // Filled for all records before the first check, because a red record may come after the
    // packed colour that must leave red alone.
    std::vector<bool> own(osk::kGridChannelCount, false);
    for (const GridRecordInfo& r : records)
        if (r.channel >= 0 && r.channel < osk::kGridChannelCount) own[r.channel] = true;
    std::vector<bool> seen(osk::kGridChannelCount, false);
    for (const GridRecordInfo& r : records) {
        // The bounds tests come first, since they guard the index into seen. Of several records
        // for one channel, just the first is checked.
        if (r.channel < 0 || r.channel >= osk::kGridChannelCount || seen[r.channel]) continue;
        seen[r.channel] = true;
        // Tested before decoding, so a record that runs past the block is reported without being
        // decoded here.
        if (!r.fits)
            return gridChannelName(r.channel) + ": its record reaches past the record block";
        RecordCheck c = checkGridRecord(f, r, own, log);
        if (!c.fault.empty()) return c.fault;
    }
    return "";
}

const float* decodeChannel(MirelanFrameData& f, int k, LogCapture* log, std::string& why) {
    if (log) log->clear();
    // On success why is left as the caller passed it.
    if (const float* values = f.channelData(k)) return values;
    const std::vector<GridRecordInfo> records = gridRecords(f);
    // The pointer returned points into records, so it is valid only while that vector lives
    // unchanged.
    auto recordOf = [&](int channel) -> const GridRecordInfo* {
        for (const GridRecordInfo& r : records)
            if (r.channel == channel) return &r;
        return nullptr;
    };
    // The channel asked for may have no record of its own. Red, green and blue then fall back to
    // the packed colour, and speed to the first velocity component that fails; otherwise k itself
    // is named.
    int stored = k;
    if (!recordOf(k)) {
        if (k >= osk::kGridRed && k <= osk::kGridBlue && recordOf(osk::kGridPackedColour))
            stored = osk::kGridPackedColour;
        if (k == osk::kGridSpeed)
            for (int c = osk::kGridVelocityX; c <= osk::kGridVelocityZ; ++c) {
                // Cleared for each component, so that the log holds the reason of the one the loop
                // stops at.
                if (log) log->clear();
                if (!f.channelData(c)) {
                    stored = c;
                    break;
                }
            }
    }
    const GridRecordInfo* r = recordOf(stored);
    std::string name = gridChannelName(stored);
    // The log is consulted only when decoding itself is to blame; a record that does not fit, or
    // is absent from a stored block, is explained by the layout alone.
    if (r && !r->fits)
        why = name + ": its record reaches past the record block";
    else if (r)
        why = withLogReason(name + " (" + r->form + ") does not decode", log);
    else if (f.comprDataSzInts > 1)
        why = name + ": the channel mask holds it, but no record is stored";
    else
        why = withLogReason(name + " does not decode", log);
    return nullptr;
}

}  // namespace osktool
