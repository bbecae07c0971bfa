// What a companion plug-in filled, checked before the frame goes to the host.
#pragma once

class MirelanFrameData;

// The library's result for an import that the plug-in reported as done but that filled a frame
// the host cannot be given: a negative resolution or one of more cells than a frame may have,
// or a channel that the mask announces and no buffer holds.
constexpr int kImportFilledBadFrame = 13;

// Checks the frame a plug-in filled (the velocity already completed): 0 when it can be handed
// out, else kImportFilledBadFrame with the reason logged. Buffers of channels that the mask does
// not announce (any buffer of a header-only import) are released, so that mask and buffers
// agree.
int checkFilledFrame(MirelanFrameData& frame, bool headerOnly, const char* entryPoint);
