// Import of OpenVDB and Field3D frames through the companion plug-ins.
#pragma once

class MirelanFrameData;

// Results of the imports that are the library's own; every other non-zero result is the
// plug-in's.
constexpr int kForeignPlugInNotReady = 2;
constexpr int kForeignNoMappings = 9;

// Fill `frame` from a foreign grid file through its companion plug-in. 0 on success; 2 when
// the plug-in is not ready; 9 when the mapping string holds no mapping; any other value is the
// plug-in's own result, and the failure is logged as one line in words (PlugInResults.h).
// After a successful import the frame holds all three velocity channels or none, and its
// transform is turned when the axis mode asks for it.
int importF3DFrame(const char* fileName, MirelanFrameData* frame, const char* mappings,
                   bool headerOnly);
int importVDBFrame(const char* fileName, MirelanFrameData* frame, const char* mappings,
                   bool headerOnly);
