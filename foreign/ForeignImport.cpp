#include "foreign/ForeignImport.h"

// Until the plug-in loader is in place no companion plug-in is ever ready.
int importF3DFrame(const char*, MirelanFrameData*, const char*, bool) {
    return 2;
}
int importVDBFrame(const char*, MirelanFrameData*, const char*, bool) {
    return 2;
}
