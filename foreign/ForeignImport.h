// Import of OpenVDB and Field3D frames through the companion plug-ins.
#pragma once

class MirelanFrameData;

// Results of the imports that are the library's own; every other non-zero result is the
// plug-in's.
constexpr int kForeignPlugInNotReady = 2;
constexpr int kForeignNoMappings = 9;
// The plug-in reported success with a frame the host cannot be given (FilledFrame.h).
constexpr int kForeignFilledBadFrame = 14;
// An exception came out of the plug-in's entry point.
constexpr int kForeignPlugInThrew = 15;

// Fill `frame` from a foreign grid file through its companion plug-in. 0 on success; 2 when
// the plug-in is not ready; 9 when the mapping string holds no mapping; 14 when what the
// plug-in filled fails the checks of FilledFrame.h; 15 when the plug-in threw; any other value
// is the plug-in's own result. A failure other than 2 and 9 is logged as one line in words
// (PlugInResults.h). After a successful import the frame holds all three velocity channels or
// none, its mask and buffers agree, and its transform is turned when the axis mode asks for it.
int importF3DFrame(const char* fileName, MirelanFrameData* frame, const char* mappings,
                   bool headerOnly);
int importVDBFrame(const char* fileName, MirelanFrameData* frame, const char* mappings,
                   bool headerOnly);
