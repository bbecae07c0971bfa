// The frame information (number, time, step, comment) as OpenVDB file metadata: ExportFrame
// writes it, the import reads it back from files that hold it. Other writers never set these
// names, so their files import as before.
#pragma once

#include <openvdb/MetaMap.h>

#include "FrameInfo.h"

namespace vdblink {

// File metadata names.
constexpr const char* kFrameNumberMeta = "osk_frame_number";  // int32
constexpr const char* kFrameTimeMeta = "osk_frame_time";      // double, seconds
constexpr const char* kStepTimeMeta = "osk_step_time";        // float, seconds
constexpr const char* kCommentMeta = "osk_comment";           // string

// Inserts what `info` has into the file metadata.
void putFrameInfo(const FrameInfo& info, openvdb::MetaMap& fileMeta);
// What of it the file metadata holds (entries of another type are not taken).
FrameInfo frameInfoOf(const openvdb::MetaMap& fileMeta);

}  // namespace vdblink
