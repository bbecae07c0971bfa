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

int usage(const char* command, const std::string& reason) {
    fail(command, reason);
    return 2;
}

// Each add…Command call registers one subcommand, whose callback runs inside app.parse and leaves
// its exit code in status. Failures while running give 1 through fail; bad usage gives 2.
int runOsk(int argc, char** argv) {
    CLI::App app{"osk: inspect, check, convert, preview and make cache frames"};
    // With no subcommand, CLI11 throws RequiredError at the end of parsing, and the --version
    // branch below relies on that.
    app.require_subcommand(1);
    int status = 0;
    addInfoCommand(app, status);
    addCheckCommand(app, status);
    addLsCommand(app, status);
    addConvertCommand(app, status);
    addPreviewCommand(app, status);
    addSampleCommand(app, status);
    addStatsCommand(app, status);
    addDumpCommand(app, status);
    addDiffCommand(app, status);
    addVersionCommand(app, status);
    bool version = false;
    app.add_flag("--version", version, "Print the versions of osk, the library and the plug-ins");
    // CLI11 would say "the following argument was not expected" of a mistyped command.
    if (argc > 1 && argv[1][0] != '-') {
        std::string name = argv[1];
        bool known = false;
        std::string names;
        // The empty filter makes CLI11 return all registered subcommands; called without an
        // argument it would return those already parsed, none at this point.
        for (const CLI::App* sub : app.get_subcommands({})) {
            known = known || sub->get_name() == name;
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        if (!known) {
            std::cerr << "osk: unknown command " << name << " (the commands are " << names
                      << "; osk --help tells more)\n";
            return 2;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // "osk --version" alone ends up here: the flag is already set when the missing subcommand
        // throws.
        if (version && dynamic_cast<const CLI::RequiredError*>(&e)) return printVersion();
        // Help also arrives as an exception, but with exit code 0; CLI11's other codes are folded
        // into 2.
        return app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
    }
    return status;
}

}  // namespace osktool
