// Every public header, as a host or a plug-in of any C++ standard from C++11 on includes them:
// compiled (not run) by the build tests with each standard and the strictest warnings.
#include <oskloader/constants.h>
#include <oskloader/export.h>
#include <oskloader/oskloader.h>
#include <oskloader/plugin.h>

static_assert(osk::kGridSmoke == 2 && osk::kParticleId == 10, "constants are constant");

int main() {
    return osk::particleChannelLayout(osk::kParticlePosition).words == 3 &&
                   osk::gridChannelName(osk::kGridSmoke) != nullptr
               ? 0
               : 1;
}
