// The lines a plug-in logs while an object of this class lives: the plug-in's SetLogSink points
// at it (one object at a time), and is cleared again when it goes.
#pragma once

#include <string>
#include <vector>

#include "oskloader/plugin.h"

namespace osk {
namespace test {

class PlugInLog {
public:
    explicit PlugInLog(OskPlugInSetLogSinkFn setLogSink) : setLogSink_(setLogSink) {
        current() = this;
        if (setLogSink_) setLogSink_(&PlugInLog::take);
    }
    ~PlugInLog() {
        if (setLogSink_) setLogSink_(nullptr);
        current() = nullptr;
    }
    PlugInLog(const PlugInLog&) = delete;
    PlugInLog& operator=(const PlugInLog&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    static PlugInLog*& current() {
        static PlugInLog* log = nullptr;
        return log;
    }
    static void take(const char* line) {
        if (current() && line) current()->lines_.push_back(line);
    }

    OskPlugInSetLogSinkFn setLogSink_;
    std::vector<std::string> lines_;
};

}  // namespace test
}  // namespace osk
