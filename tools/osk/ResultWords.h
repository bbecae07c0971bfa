// The result codes osk meets, in words: the osk reader's, the loader's own codes around the
// companion plug-ins, each plug-in's, and the writer's. One table for every subcommand.
#pragma once

#include <string>

namespace osktool {

// Who gave the code.
enum class ResultSource {
    oskReader,  // MirelanFrameData::ImportOsk
    vdbImport,  // the loader's OpenVDB import, and vdblink's ImportFrameVDB behind it
    f3dImport,  // the loader's Field3D import, and f3dlink's ImportFrameF3D behind it
    oskWriter,  // the cache writer (saveFrame to an "osk" name)
    vdbExport,  // saveFrame to a "vdb" name, and vdblink's ExportFrame behind it
};

// "<words> (vdblink result N)", or "vdblink result N" for a code the source does not document.
std::string resultInWords(ResultSource source, int code);

}  // namespace osktool
