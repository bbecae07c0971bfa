// Metadata that ExportFrame writes and the import reads back. Other writers never set these
// names, so their files import exactly as OpenVDB describes them.
#pragma once

namespace vdblink {

// File metadata (bool): the grids hold the frame's transform as the frame had it, so the loader
// must not turn the frame again when it imports the file (keepOrientation).
constexpr const char* kKeepOrientationMeta = "osk_keep_orientation";
// Grid metadata (int32): the frame channel the grid was written from.
constexpr const char* kChannelMeta = "osk_channel";
// Grid metadata (vec3i): the index box of the whole frame, so that an import gives the frame's
// resolution back even when its border cells are all 0.
constexpr const char* kFrameMinMeta = "osk_frame_min";
constexpr const char* kFrameMaxMeta = "osk_frame_max";

}  // namespace vdblink
