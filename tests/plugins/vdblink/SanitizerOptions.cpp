// AddressSanitizer options of the plug-in's test program (options given in ASAN_OPTIONS take
// precedence): a block beyond 1 GiB, or a resident size beyond 3 GiB, ends the program with a
// report. Sizes a damaged file claims must be stopped before OpenVDB allocates for them; the
// address-space cap of the normal build does not work under the sanitizer (SweepLimits.h).
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "max_allocation_size_mb=1024:hard_rss_limit_mb=3072";
}
