// Loading one frame from one file: the reader is chosen by the file's extension.
#pragma once

#include "foundations/CharString.h"

class MirelanFrameData;

// Result codes (only zero and non-zero matter to the registry).
constexpr int kLoadOk = 0;
constexpr int kLoadNoFrame = 1;   // probeFrame without a frame object
constexpr int kLoadNoReader = 3;  // no name, or an extension none of the readers takes

// Empties `frame` and fills it from `fileName` ("osk", "f3d" or "vdb", in any letter case).
// `time` becomes the frame time of an imported foreign frame; `singleAttempt` is passed on to
// the "osk" reader. The frame's fileName is the name after success and empty after a failure.
int loadFrame(MirelanFrameData* frame, const char* fileName, const char* mappings, double time,
              bool singleAttempt, bool headerOnly);

// The header-only dispatch of loadFrame; does not empty the frame.
int probeFrame(const char* fileName, MirelanFrameData* frame, const char* mappings);
