// AddressSanitizer options of the plug-in's test executable (options given in ASAN_OPTIONS
// take precedence).
// - allocator_may_return_null: HDF5 itself (not the plug-in) may ask for a huge block while it
//   decodes a damaged object header, and handles the null it gets back by reporting an error,
//   as it does without the sanitizer. The damaged-file tests refuse the plug-in's own
//   out-of-memory result, so an oversized allocation by the plug-in still fails them.
// - max_allocation_size_mb, hard_rss_limit_mb: a block beyond 1 GiB, or a resident size beyond
//   3 GiB, is refused or ends the program: the damage sweeps' bound on memory (the address-space
//   cap of the normal build does not work under the sanitizer, SweepLimits.h).
// Reads past HDF5's own buffers are reported like any other: the plug-in holds an object's
// header against its file before HDF5 decodes its attributes (ObjectHeaderCheck.h).
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=1024:hard_rss_limit_mb=3072";
}

// HDF5 1.10 leaves a few blocks behind on some of its error paths through damaged files. The
// plug-in cannot reach them: it closes every identifier it opens, and closes each file with
// H5F_CLOSE_STRONG.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libhdf5_serial.so\n";
}
