// The two operations behind the entry points: listing a file's channels and importing a frame.
#pragma once

#include "oskloader/plugin.h"

namespace f3d {

// Appends the listed channels of the file (see LayerCatalog.h) with their flags: set on every
// component of a vector layer, clear on scalar layers. Appends nothing when the file cannot be
// read. kOk or a result code.
int listChannels(const char* fileName, oskplugin::ChannelList* list);

// Fills the frame from the layers the mappings name. Mappings to a channel outside 0..31, to
// the packed colour channel 18, to a channel an earlier mapping already fills, or naming no
// layer of the file are passed over; at least one must remain. The frame is changed only when
// the whole import succeeds.
int importFrame(const char* fileName, oskplugin::Frame* frame, bool headerOnly,
                const oskplugin::GridMapping* mappings, int count);

}  // namespace f3d
