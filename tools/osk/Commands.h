// The subcommands of `osk`. Each one adds itself to the program and leaves its exit status in
// `status` when it runs: 0 on success, 1 when it failed (after a one-line reason on stderr).
#pragma once

#include <CLI/CLI.hpp>

namespace osktool {

// The whole program: parses the arguments and runs one subcommand; its exit status (2 for
// arguments that do not parse). Output goes to std::cout and std::cerr.
int runOsk(int argc, char** argv);

void addInfoCommand(CLI::App& app, int& status);
void addCheckCommand(CLI::App& app, int& status);
void addLsCommand(CLI::App& app, int& status);
void addConvertCommand(CLI::App& app, int& status);
void addPreviewCommand(CLI::App& app, int& status);
void addSampleCommand(CLI::App& app, int& status);
void addStatsCommand(CLI::App& app, int& status);
void addDumpCommand(CLI::App& app, int& status);
void addDiffCommand(CLI::App& app, int& status);
void addVersionCommand(CLI::App& app, int& status);

// What `osk --version` and `osk version` print; returns 0.
int printVersion();

// "osk <command>: <reason>" on stderr; returns 1.
int fail(const char* command, const std::string& reason);
// The same for arguments that cannot work together or name what the tool cannot do; returns 2,
// the status of arguments that do not parse.
int usage(const char* command, const std::string& reason);

}  // namespace osktool
