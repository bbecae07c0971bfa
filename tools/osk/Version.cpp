// osk version (and osk --version): the versions of the tool and the library, the file format
// the writer writes, and where the companion plug-ins were found.
#include <iostream>
#include <string>

#include "foreign/PlugInLoader.h"
#include "foreign/PlugInSearch.h"
#include "oskloader/oskloader.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FailureWords.h"
#include "tools/osk/PlugIns.h"

namespace osktool {

int printVersion() {
    unsigned v = MirelanSDKGetVersionNumber();
    std::string library = std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
                          std::to_string(v & 0xFF);
    std::cout << "osk " << library << " (oskloader " << library
              << ", writes osk frames of version 4)\n";
    usePlugIns("");
    for (const char* plugIn : {"vdblink", "f3dlink"}) {
        bool ready = std::string(plugIn) == "vdblink" ? vdbPlugInReady() : f3dPlugInReady();
        char path[1024];
        defaultPlugInPath(plugIn, nullptr, path, sizeof path);
        std::cout << plugIn << ": " << (ready ? path : plugInMissing(plugIn, "")) << "\n";
    }
    return 0;
}

void addVersionCommand(CLI::App& app, int& status) {
    CLI::App* cmd = app.add_subcommand("version",
                                       "Print the versions of osk, the library and "
                                       "where the plug-ins were found");
    cmd->callback([&status] { status = printVersion(); });
}

}  // namespace osktool
