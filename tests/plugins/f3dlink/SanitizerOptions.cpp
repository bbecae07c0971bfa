// AddressSanitizer options of the plug-in's test executable (options given in ASAN_OPTIONS
// take precedence).
// - allocator_may_return_null: HDF5 itself (not the plug-in) may ask for a huge block while it
//   decodes a damaged object header, and handles the null it gets back by reporting an error,
//   as it does without the sanitizer. The damaged-file tests refuse the plug-in's own
//   out-of-memory result, so an oversized allocation by the plug-in still fails them.
// - suppressions: reads past HDF5's own buffers inside libhdf5 (see the file).
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1:suppressions=" F3DLINK_ASAN_SUPPRESSIONS;
}

// HDF5 1.10 leaves a few blocks behind on some of its error paths through damaged files. The
// plug-in cannot reach them: it closes every identifier it opens, and closes each file with
// H5F_CLOSE_STRONG.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libhdf5_serial.so\n";
}
