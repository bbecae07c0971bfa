// What a companion plug-in filled, checked before the frame goes to the host.
#pragma once

class MirelanFrameData;

// Whether the frame a plug-in filled (its velocity already completed) can be handed out: false
// for a negative resolution, one beyond the cell limit per frame (logged with the limit), or (in a full import of
// cells) a channel that the mask announces and no buffer holds. Buffers of channels that the
// mask does not announce, and every buffer of a header-only import, are released, so that mask
// and buffers agree.
bool filledFrameUsable(MirelanFrameData& frame, bool headerOnly);
