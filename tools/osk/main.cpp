// osk: make, inspect, validate, convert and look at cache frames from the command line.
#include "tools/osk/Commands.h"

int main(int argc, char** argv) {
    return osktool::runOsk(argc, argv);
}
