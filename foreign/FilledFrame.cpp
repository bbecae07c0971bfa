#include "foreign/FilledFrame.h"

#include "foundations/Limits.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"

namespace {

// Bit k of the mask, as the host reads it (bit 31 marks a backup frame, not a channel).
bool maskBit(const MirelanFrameData& frame, int k) {
    return (frame.channelsMask & ~osk::kMaskBackupFrame & osk::gridChannelBit(k)) != 0;
}

// The host is told of channel k (packed colour, never handed out, by its own bit).
bool announced(MirelanFrameData& frame, int k) {
    return k == osk::kGridPackedColour ? maskBit(frame, k) : frame.hasChannel(k) == 1;
}

// Channel k can be handed out: its buffer, or those it is made from (speed from the velocity,
// the colours from packed colour).
bool held(const MirelanFrameData& frame, int k) {
    if (frame.channels[k]) return true;
    if (k == osk::kGridSpeed)
        return frame.channels[osk::kGridVelocityX] && frame.channels[osk::kGridVelocityY] &&
               frame.channels[osk::kGridVelocityZ];
    if (k >= osk::kGridRed && k <= osk::kGridBlue)
        return frame.channels[osk::kGridPackedColour] && maskBit(frame, osk::kGridPackedColour);
    return false;
}

}  // namespace

bool filledFrameUsable(MirelanFrameData& frame, bool headerOnly) {
    const std::int64_t cells = osk::cellsOfResolution(frame.resolution);
    if (cells < 0) return false;
    // The plug-ins refuse a frame beyond the cell limit before they allocate for it; one that
    // did not is refused here, with the line that names the limit.
    const osk::CellLimit limit = osk::cellLimit();
    if (cells > limit.cells) {
        char message[160];
        osk::cellLimitMessage(frame.resolution, limit, message, sizeof(message));
        logMessage("%s", message);
        return false;
    }
    for (int k = 0; k < MirelanFrameData::kChannelCount; ++k) {
        if (frame.channels[k] && (headerOnly || !announced(frame, k))) {
            delete[] frame.channels[k];
            frame.channels[k] = nullptr;
        }
    }
    if (headerOnly || cells == 0) return true;  // nothing to read in any channel
    for (int k = 0; k < MirelanFrameData::kChannelCount; ++k)
        if (maskBit(frame, k) && !held(frame, k)) return false;
    return true;
}
