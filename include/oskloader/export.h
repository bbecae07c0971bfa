// Export decoration of the library's C entry points.
#pragma once

#if defined(_WIN32)
#if defined(OSK_BUILDING_LIBRARY)
#define OSK_API __declspec(dllexport)
#elif defined(OSK_STATIC_LINK)
#define OSK_API
#else
#define OSK_API __declspec(dllimport)
#endif
#else
#define OSK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define OSK_EXTERN_C extern "C"
#else
#define OSK_EXTERN_C
#endif

// Entry points of a companion plug-in library (include/oskloader/plugin.h): unmangled C
// functions exported from the plug-in.
#if defined(_WIN32)
#define OSK_PLUGIN_ENTRY extern "C" __declspec(dllexport)
#else
#define OSK_PLUGIN_ENTRY extern "C" __attribute__((visibility("default")))
#endif
