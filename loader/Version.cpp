/*
 * Gives C callers the SDK's version number as a fixed constant.
 */
#include "oskloader/oskloader.h"

OSK_EXTERN_C OSK_API unsigned int MirelanSDKGetVersionNumber() {
    return 0x30400;
}
