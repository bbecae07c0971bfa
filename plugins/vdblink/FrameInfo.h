// What a frame says about itself besides its grid, in plain types: the entry points fill it
// from the frame (plugin.h's frameInfoFields) for an export and give an import's back.
#pragma once

#include <cstdint>
#include <string>

namespace vdblink {

struct FrameInfo {
    bool hasNumber = false, hasTime = false, hasStep = false, hasComment = false;
    std::int32_t number = 0;
    double time = 0;  // seconds
    float step = 0;   // seconds
    std::string comment;
};

}  // namespace vdblink
