/*
 * Describes a frame's stored channels from headers and presence flags, without running a decoder.
 * gridRecords walks the compressed grid block and passes each payload that fits, unless it is
 * packed colour, to describeCodecRecord, which tries a single header first, then the zoned layout,
 * and otherwise names the form unknown. presentChannelNames works from hasChannel instead and
 * folds complete triples into one name.
 */
#include "tools/osk/FrameSummary.h"

#include <algorithm>
#include <cstring>

#include "frame/GridRecordWalk.h"
#include "tools/osk/ChannelNames.h"

namespace osktool {

namespace {

using osk::codec::SingleHeader;

// The step is the reciprocal of the header's scale, so a scale of 50 gives 0.02. Methods other
// than coded, and a scale that is not positive, give 0, which also keeps the division from meeting
// zero.
double stepOf(const SingleHeader<3>& h) {
    return h.method == osk::codec::kMethodCoded && h.scale > 0 ? 1.0 / h.scale : 0.0;
}

// The form and quantisation step of a codec record of `bytes` bytes.
void describeCodecRecord(const std::uint8_t* p, std::int64_t bytes, GridRecordInfo& r) {
    SingleHeader<3> h;
    if (osk::codec::readSingleHeader<3>(p, bytes, h)) {
        r.form = h.method == osk::codec::kMethodRaw ? "raw"
                 : h.method == osk::codec::kMethodConstant
                     ? "constant"
                     : "coded, " + std::to_string(h.passes) + (h.passes == 1 ? " pass" : " passes");
        r.step = stepOf(h);
        return;
    }
    if (bytes >= 4 && osk::codec::readU16(p) == osk::codec::kZonedMarker) {
        std::int64_t zones = osk::codec::readU16(p + 2);
        r.form = "zoned, " + std::to_string(zones) + (zones == 1 ? " zone" : " zones");
        // Tables of first values and of record starts, then the zones' single records.
        std::int64_t tablesEnd = 4 + 8 * zones;
        // With 4 zones the tables take 4 + 32 = 36 bytes and the record starts begin at byte 20.
        // The tablesEnd test keeps a shorter payload from having its tables read past the end; the
        // step then stays as it was.
        for (std::int64_t k = 0; k < zones && tablesEnd <= bytes; ++k) {
            std::int64_t in = osk::codec::readI32(p + 4 + 4 * zones + 4 * k);
            SingleHeader<3> z;
            // Starts count from the end of the tables, so each is checked against the bytes left
            // there before a pointer is formed. A zone that fails this or has no readable header
            // adds nothing to the largest step.
            if (in >= 0 && in < bytes - tablesEnd &&
                osk::codec::readSingleHeader<3>(p + tablesEnd + in, bytes - tablesEnd - in, z))
                r.step = std::max(r.step, stepOf(z));
        }
        return;
    }
    if (bytes >= 3 && osk::codec::readU16(p) == osk::codec::kSingleMarker)
        r.form = "unknown method " + std::to_string(p[2]);
    else
        r.form = "unknown";
}

}  // namespace

std::vector<GridRecordInfo> gridRecords(const MirelanFrameData& frame) {
    std::vector<GridRecordInfo> out;
    const std::int64_t words = frame.comprData ? frame.comprDataSzInts : 0;
    osk::format::walkGridRecords(frame.comprData, words, [&](const osk::format::GridRecordAt& at) {
        GridRecordInfo r;
        r.channel = at.channel;
        r.bytes = (at.payloadWords + osk::format::kRecordHeaderWords) * 4;
        // A null payload marks a record that reaches past the block, so it has to be tested before
        // describeCodecRecord reads the bytes.
        r.fits = at.payload != nullptr;
        if (!r.fits)
            r.form = "cut short";
        else if (r.channel == osk::kGridPackedColour)
            r.form = "zlib";
        else
            describeCodecRecord(reinterpret_cast<const std::uint8_t*>(at.payload),
                                at.payloadWords * 4, r);
        out.push_back(r);
        return true;
    });
    return out;
}

std::vector<std::string> presentChannelNames(MirelanFrameData& frame) {
    std::vector<std::string> out;
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        if (frame.hasChannel(k) != 1) continue;
        bool joined = false;
        for (const ChannelTriple& t : kChannelTriples) {
            if (k < t.first || k > t.first + 2) continue;
            // Only a complete triple is joined; if one of the three is absent, the others are
            // listed under their own names.
            if (frame.hasChannel(t.first) == 1 && frame.hasChannel(t.first + 1) == 1 &&
                frame.hasChannel(t.first + 2) == 1) {
                // The triple's name goes out at its first channel, and the other two are only
                // marked joined so that they don't appear again.
                if (k == t.first) out.push_back(t.name);
                joined = true;
            }
        }
        if (!joined) out.push_back(gridChannelName(k));
    }
    return out;
}

double frameTimeOf(const MirelanFrameData& frame) {
    return frame.frameTime();
}

}  // namespace osktool
