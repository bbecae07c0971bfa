// Result codes of the foreign imports and exports, in words.
//
// An import's result is the loader's own (2: the plug-in is not ready, 9: no mapping, 14: the
// plug-in filled an unusable frame, 15: it threw) or the companion plug-in's, passed on
// unchanged. vdblink and f3dlink number their results apart (vdblink 1 to 19, f3dlink from 20),
// but a code means something only together with the plug-in that returned it, so each look-up
// names the plug-in. Used by the failure line of the log and by
// the tools that report a failed open.
#pragma once

enum class PlugInKind { f3d, vdb };

// A short phrase for `result` of the plug-in `kind` (or of the loader around it), e.g. "the
// mapped grids do not share one transform"; "success" for 0 and "unknown result" for a code that
// neither the loader nor the plug-in defines. Never null; the text is static.
const char* describePlugInResult(PlugInKind kind, int result);

// "OpenVDB" or "Field3D".
const char* plugInFormatName(PlugInKind kind);

// Logs the one line of a failed import of `fileName`:
//   [ERROR] OpenVDB import of "smoke_0012.vdb" failed: <words> (result 5)
void logFailedImport(PlugInKind kind, const char* fileName, int result);
