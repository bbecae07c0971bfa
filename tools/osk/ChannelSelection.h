// What a --channel argument names in a frame: a grid channel, a channel triple (velocity,
// colour, advection, uvw) or a particle group, by the names `osk info` prints or by index.
#pragma once

#include <string>

#include "frame/MirelanFrame.h"
#include "tools/osk/FrameFile.h"

namespace osktool {

struct Selection {
    enum Kind { gridChannel, triple, particleGroup } kind = gridChannel;
    int channel = -1;  // grid: the channel; triple: the first of its three channels
    MirelanFrameData::PGroup* group = nullptr;
    std::string name;  // the selection's own name: "smoke", "velocity", "embers"
};

// Finds `text` among the channels and groups `f` holds: an index, a grid channel name
// ("vel.x", "packed.colour" is the colour triple), a triple name or a group name. False when
// nothing matches; `error` then says so and lists the names the frame offers.
bool selectChannel(MirelanFrameData& f, const std::string& text, Selection& out,
                   std::string& error);

// Opens `path` (FrameFile.h's openFrame) and finds `text` in it, as selectChannel does; "" finds
// nothing and succeeds. False after one line on stderr that names the file and says why.
bool openSelected(const char* command, const std::string& path, const std::string& text,
                  const InputOptions& input, OpenedFrame& opened, Selection& out);

// The names the frame offers, as selectChannel takes them: "temperature, smoke, speed, velocity
// (vel.x, vel.y, vel.z), colour (red, green, blue), fuel; groups embers, sparks".
std::string offeredNames(MirelanFrameData& f);

}  // namespace osktool
