#include "tests/tools/ToolRun.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "tools/osk/Commands.h"

namespace osk {
namespace test {

Outcome runTool(std::vector<std::string> args) {
    args.insert(args.begin(), "osk");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    int status = osktool::runOsk(static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {status, out.str(), err.str()};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

TempDir* SampleSequence::dir_ = nullptr;

void SampleSequence::SetUpTestSuite() {
    dir_ = new TempDir;
    Outcome r = runTool({"sample", dir_->path() + "/seq", "--frames", "3", "--size", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
}

void SampleSequence::TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
}

std::string SampleSequence::frame(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/seq/smoke_%04d.osk", n);
    return dir_->path() + name;
}

std::string SampleSequence::damaged(const std::string& name, void (*edit)(std::string&)) {
    std::string bytes = readFile(frame(1));
    edit(bytes);
    return dir_->write(name, bytes);
}

}  // namespace test
}  // namespace osk
