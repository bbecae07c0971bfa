// The osk program: make, inspect, validate, convert and look at cache frames.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "tools/osk/Commands.h"

namespace osktool {

int fail(const char* command, const std::string& reason) {
    std::cerr << "osk " << command << ": " << reason << "\n";
    return 1;
}

int runOsk(int argc, char** argv) {
    CLI::App app{"osk: inspect, check, convert, preview and make cache frames"};
    app.require_subcommand(1);
    int status = 0;
    addInfoCommand(app, status);
    addCheckCommand(app, status);
    addLsCommand(app, status);
    addConvertCommand(app, status);
    addPreviewCommand(app, status);
    addSampleCommand(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
    }
    return status;
}

}  // namespace osktool
