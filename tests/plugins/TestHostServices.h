// Host services for a plug-in under test, in place of the library's: the lines it logs and
// quantisation steps set per channel. Installed through the
// plug-in's SetHostServices while an object lives (one at a time), removed when it goes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "oskloader/plugin.h"

namespace osk {
namespace test {

class TestHostServices {
public:
    explicit TestHostServices(OskPlugInSetHostServicesFn setHostServices)
        : setHostServices_(setHostServices) {
        current() = this;
        static const oskplugin::HostServices table = {sizeof(oskplugin::HostServices), &logLine,
                                                      &channelStep};
        if (setHostServices_) setHostServices_(&table);
    }
    ~TestHostServices() {
        if (setHostServices_) setHostServices_(nullptr);
        current() = nullptr;
    }
    TestHostServices(const TestHostServices&) = delete;
    TestHostServices& operator=(const TestHostServices&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    std::map<int, float> steps;  // by channel, for every frame

private:
    static TestHostServices*& current() {
        static TestHostServices* services = nullptr;
        return services;
    }
    static void logLine(const char* line) {
        if (current() && line) current()->lines_.push_back(line);
    }
    static float channelStep(oskplugin::Frame*, int channel) {
        if (!current()) return 0.0f;
        auto it = current()->steps.find(channel);
        return it == current()->steps.end() ? 0.0f : it->second;
    }

    OskPlugInSetHostServicesFn setHostServices_;
    std::vector<std::string> lines_;
};

}  // namespace test
}  // namespace osk
