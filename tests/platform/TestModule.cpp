/*
 * Exports one function whose fixed answer shows that a library call worked.
 */
#include "oskloader/export.h"

OSK_EXTERN_C OSK_API int oskTestModuleAnswer() {
    return 42;
}
