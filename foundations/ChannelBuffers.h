// Buffers of decoded channels: the float arrays a frame hands to its host.
//
// A large buffer is written once in full right after it is made (a channel being decoded), so
// the cost that matters is the first touch of its pages. Large buffers therefore come from whole
// pages of the system, aligned for huge pages and advised to use them (platform/Platform.h), and
// a small pool keeps the buffers of released frames for the next frame that asks for the same
// size (playback): such a buffer is already faulted in. Pooled buffers go back to the system
// once they have waited kIdleMilliseconds, looked at on every acquire and release, and when the
// pool is full.
//
// Small buffers are plain new[] blocks. releaseChannelBuffer takes any channel buffer, also one
// a companion plug-in or a tool made with new[]: what this file did not make is deleted with
// delete[], as before.
#pragma once

#include <cstdint>

namespace osk {

// Room for `count` floats (count >= 0), or null when the memory cannot be had (logged as
// newArray logs). `fresh`, when given, is set to true when the pages have never been touched
// (a caller may then spread their first touch over several threads) and false for a buffer
// from the pool or the heap. Honours the allocation failure hook of Allocation.h.
float* acquireChannelBuffer(std::int64_t count, bool* fresh = nullptr);
// Releases a buffer of acquireChannelBuffer into the pool (or to the system), or deletes one
// made with new[]. Null does nothing.
void releaseChannelBuffer(float* buffer);
// Returns every pooled buffer to the system.
void trimChannelBufferPool();

// Buffers of at least this many bytes come from pages.
constexpr std::int64_t kPagedChannelBytes = std::int64_t(2) << 20;
// The pool's bounds.
constexpr int kPooledBuffersMax = 16;
constexpr std::int64_t kPooledBytesMax = std::int64_t(1) << 30;
constexpr std::int64_t kIdleMilliseconds = 2000;

// What the pool holds now (for tests and benchmarks).
struct ChannelBufferPoolState {
    int buffers = 0;
    std::int64_t bytes = 0;
    int live = 0;  // paged buffers handed out and not released
};
ChannelBufferPoolState channelBufferPoolState();

}  // namespace osk
