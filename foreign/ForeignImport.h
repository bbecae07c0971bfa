// Import of OpenVDB and Field3D frames through the companion plug-ins.
#pragma once

class MirelanFrameData;

// The library's result for an import whose entry point let an exception out.
constexpr int kImportPlugInThrew = 14;

// Fill `frame` from a foreign grid file through its companion plug-in. 0 on success; 2 when
// the plug-in is not ready; 9 when the mapping string holds no mapping; 13 when the plug-in
// reported success with a frame that cannot be handed out (FilledFrame.h); 14 when it threw;
// any other value is the plug-in's own result. After a successful import the frame holds all
// three velocity channels or none, mask and buffers agree, and its transform is turned when the
// axis mode asks for it.
int importF3DFrame(const char* fileName, MirelanFrameData* frame, const char* mappings,
                   bool headerOnly);
int importVDBFrame(const char* fileName, MirelanFrameData* frame, const char* mappings,
                   bool headerOnly);
