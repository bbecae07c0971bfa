// osk: make, inspect, validate, convert and look at cache frames from the command line.
#include "jobs/TaskPool.h"
#include "tools/osk/Commands.h"

int main(int argc, char** argv) {
    // One thread per processor for decoding and encoding, unless OSKLOADER_THREADS says
    // otherwise.
    osk::jobs::installDefaultProcessThreads();
    return osktool::runOsk(argc, argv);
}
