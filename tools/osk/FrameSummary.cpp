#include "tools/osk/FrameSummary.h"

#include <cstring>

#include "tools/osk/ChannelNames.h"

namespace osktool {

std::vector<GridRecordInfo> gridRecords(const MirelanFrameData& frame) {
    std::vector<GridRecordInfo> out;
    const std::int32_t* w = frame.comprData;
    std::int64_t n = w ? frame.comprDataSzInts : 0;
    std::int64_t i = 0;
    while (i < n - 1 && w[i + 1] > 0) {
        GridRecordInfo r;
        r.channel = w[i];
        std::int64_t len = w[i + 1];
        r.bytes = (len + 2) * 4;
        r.fits = i + 2 + len <= n;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(w + i + 2);
        std::int64_t payload = (r.fits ? len : n - i - 2) * 4;
        if (!r.fits) {
            r.form = "cut short";
        } else if (r.channel == 18) {
            r.form = "zlib";
        } else if (payload >= 3 && p[0] == 0x01 && p[1] == 0xFC) {
            switch (p[2]) {
                case 0:
                    r.form = "raw";
                    break;
                case 1:
                    r.form = "constant";
                    break;
                case 2: {
                    int passes = payload >= 28 ? p[27] : -1;
                    r.form =
                        "coded, " + std::to_string(passes) + (passes == 1 ? " pass" : " passes");
                    break;
                }
                default:
                    r.form = "unknown method " + std::to_string(p[2]);
            }
        } else if (payload >= 4 && p[0] == 0x02 && p[1] == 0xFC) {
            int zones = p[2] | (p[3] << 8);
            r.form = "zoned, " + std::to_string(zones) + (zones == 1 ? " zone" : " zones");
        } else {
            r.form = "unknown";
        }
        out.push_back(r);
        if (!r.fits) break;
        i += len + 2;
    }
    return out;
}

std::vector<std::string> presentChannelNames(MirelanFrameData& frame) {
    struct Triple {
        int first;
        const char* name;
    };
    static const Triple kTriples[] = {{osk::kGridVelocityX, "velocity"},
                                      {osk::kGridRed, "colour"},
                                      {osk::kGridAdvectionX, "advection"},
                                      {osk::kGridTextureU, "uvw"}};
    std::vector<std::string> out;
    for (int k = 0; k < osk::kGridChannelCount; ++k) {
        if (frame.hasChannel(k) != 1) continue;
        bool joined = false;
        for (const Triple& t : kTriples) {
            if (k < t.first || k > t.first + 2) continue;
            if (frame.hasChannel(t.first) == 1 && frame.hasChannel(t.first + 1) == 1 &&
                frame.hasChannel(t.first + 2) == 1) {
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
