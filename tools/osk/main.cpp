// osk: make, inspect, validate, convert and look at cache frames from the command line.
#include <cstdlib>

#include "jobs/TaskPool.h"
#include "tools/osk/Commands.h"

int main(int argc, char** argv) {
    // One thread per processor for decoding and encoding, unless OSKLOADER_THREADS says
    // otherwise (the library has read it already).
    if (!std::getenv("OSKLOADER_THREADS")) osk::jobs::installProcessThreads(0);
    return osktool::runOsk(argc, argv);
}
