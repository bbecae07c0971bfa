// iArray: the growable array every collection of the library lives in.
//
// Its memory form is shared with the companion plug-ins, which append to channel lists the
// library hands them: the object is its table pointer, the element block pointer, then count,
// capacity and grow divisor. Element blocks are raw memory from
// ::operator new[](bytes, std::nothrow), released with ::operator delete[]; elements are
// constructed and destroyed in place and relocated by copying their bytes, so an element type
// must not hold a pointer into itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundations/Allocation.h"
#include "foundations/Log.h"

template <class T, class IndexT = int, int N = 0>
class iArray {
public:
    iArray() = default;

    // A block of initialCapacity elements (none when that is 0 or less, or when it cannot be
    // had) and the given grow divisor.
    iArray(IndexT initialCapacity, IndexT growDivisor) : growDivisor_(growDivisor) {
        if (initialCapacity > 0) {
            block_ = allocateBlock(initialCapacity);
            if (block_) capacity_ = initialCapacity;
        }
    }

    iArray(const iArray& other) { copyFrom(other); }

    iArray& operator=(const iArray& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }

    virtual ~iArray() {
        SetSize(0, nullptr, true);
        ::operator delete[](static_cast<void*>(block_));
        block_ = nullptr;
        capacity_ = 0;
    }

    // Non-zero when *a must come after *b. The base order keeps everything where it is.
    virtual int Compare(const T* a, const T* b) {
        (void)a;
        (void)b;
        return 0;
    }

    // Sets the count to n. Growth past the capacity takes n + max(8, n / divisor) elements, or
    // exactly n when `exact`; new elements are copies of *fill, or default-constructed (plain
    // types are left as the block holds them). A negative n is refused and changes nothing. A
    // failed growth leaves the array empty, without a block, and returns false.
    bool SetSize(IndexT n, const T* fill = nullptr, bool exact = false) {
        if (n < 0) {
            logMessage("[ERROR] iArray SetSize() overflow!\n");
            return false;
        }
        if (n < count_) {
            destroyRange(n, count_);
            count_ = n;
            return true;
        }
        if (n == count_) return true;

        bool ok = true;
        if (n > capacity_) {
            IndexT extra = 0;
            if (!exact) {
                IndexT divisor = growDivisor_ > 0 ? growDivisor_ : 4;
                extra = n / divisor;
                if (extra < 8) extra = 8;
            }
            IndexT newCapacity = n + extra;
            if (newCapacity < n) newCapacity = n;  // the slack would overflow the index type
            T* fresh = allocateBlock(newCapacity);
            if (fresh) {
                if (count_ > 0)
                    std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(block_),
                                bytesOf(count_));
                capacity_ = newCapacity;
            } else {
                destroyRange(0, count_);
                count_ = 0;
                capacity_ = 0;
                n = 0;
                ok = false;
            }
            ::operator delete[](static_cast<void*>(block_));
            block_ = fresh;
        }
        for (IndexT i = count_; i < n; ++i) {
            if constexpr (std::is_copy_constructible<T>::value) {
                if (fill) {
                    new (static_cast<void*>(block_ + i)) T(*fill);
                    continue;
                }
            }
            // Elements that cannot be copied (particle groups hold locks) are always
            // default-constructed.
            if (!std::is_trivially_default_constructible<T>::value) {
                new (static_cast<void*>(block_ + i)) T();
            }
        }
        count_ = n;
        return ok;
    }

    bool Add(const T& value) {
        // value may live inside the block that SetSize is about to move.
        T copy(value);
        if (!SetSize(count_ + 1, nullptr, false)) return false;
        block_[count_ - 1] = copy;
        return true;
    }

    // Sorts the n elements from `start` by Compare (n = 0: the whole array). Below 7 elements an
    // exchange sort; otherwise a merge sort that keeps equal elements in their order, using
    // `scratch` (room for n elements) or a buffer of its own.
    void Sort(IndexT start = 0, IndexT n = 0, T* scratch = nullptr) {
        if (n == 0) n = count_ - start;
        if (start < 0 || n <= 1 || start > count_ - n) return;
        T* range = block_ + start;
        if (n < 7) {
            exchangeSort(range, n);
            return;
        }
        T* own = nullptr;
        if (!scratch) {
            own = allocateBlock(n);
            if (!own) {
                // No room for a merge buffer: an in-place insertion sort gives the same order
                // for any consistent Compare, only slower.
                insertionSort(range, n);
                return;
            }
            scratch = own;
        }
        mergeSort(range, n, scratch);
        ::operator delete[](static_cast<void*>(own));
    }

    T& operator[](IndexT i) { return block_[i]; }
    const T& operator[](IndexT i) const { return block_[i]; }

    IndexT Count() const { return count_; }
    IndexT Capacity() const { return capacity_; }
    IndexT GrowDivisor() const { return growDivisor_; }
    T* Data() { return block_; }
    const T* Data() const { return block_; }

protected:
    T* block_ = nullptr;
    IndexT count_ = 0;
    IndexT capacity_ = 0;
    IndexT growDivisor_ = 4;

private:
    static std::size_t bytesOf(IndexT n) { return static_cast<std::size_t>(n) * sizeof(T); }

    static T* allocateBlock(IndexT n) {
        if (n <= 0) return nullptr;
        if (static_cast<std::uint64_t>(n) > SIZE_MAX / sizeof(T)) return nullptr;
        if (osk::allocationShouldFail(bytesOf(n))) return nullptr;
        return static_cast<T*>(::operator new[](bytesOf(n), std::nothrow));
    }

    void destroyRange(IndexT from, IndexT to) {
        if (!std::is_trivially_destructible<T>::value)
            for (IndexT i = from; i < to; ++i) block_[i].~T();
    }

    void copyFrom(const iArray& other) {
        if (!SetSize(other.count_, nullptr, true)) return;
        for (IndexT i = 0; i < other.count_; ++i) block_[i] = other.block_[i];
    }

    static void swapBytes(T* a, T* b) {
        alignas(T) unsigned char tmp[sizeof(T)];
        std::memcpy(tmp, static_cast<void*>(a), sizeof(T));
        std::memcpy(static_cast<void*>(a), static_cast<void*>(b), sizeof(T));
        std::memcpy(static_cast<void*>(b), tmp, sizeof(T));
    }

    void exchangeSort(T* range, IndexT n) {
        for (IndexT i = 0; i + 1 < n; ++i)
            for (IndexT j = i + 1; j < n; ++j)
                if (Compare(range + i, range + j)) swapBytes(range + i, range + j);
    }

    void insertionSort(T* range, IndexT n) {
        for (IndexT i = 1; i < n; ++i)
            for (IndexT j = i; j > 0 && Compare(range + j - 1, range + j); --j)
                swapBytes(range + j - 1, range + j);
    }

    void mergeSort(T* range, IndexT n, T* scratch) {
        if (n < 7) {
            exchangeSort(range, n);
            return;
        }
        IndexT h = n / 2;
        mergeSort(range, h, scratch);
        mergeSort(range + h, n - h, scratch + h);
        IndexT l = 0, r = h, o = 0;
        while (l < h && r < n) {
            if (Compare(range + l, range + r))
                std::memcpy(static_cast<void*>(scratch + o++), static_cast<void*>(range + r++),
                            sizeof(T));
            else
                std::memcpy(static_cast<void*>(scratch + o++), static_cast<void*>(range + l++),
                            sizeof(T));
        }
        if (l < h) {
            std::memcpy(static_cast<void*>(scratch + o), static_cast<void*>(range + l),
                        bytesOf(h - l));
            o += h - l;
        }
        if (r < n)
            std::memcpy(static_cast<void*>(scratch + o), static_cast<void*>(range + r),
                        bytesOf(n - r));
        std::memcpy(static_cast<void*>(range), static_cast<const void*>(scratch), bytesOf(n));
    }

    template <class, class, int>
    friend struct iArrayLayout;
};

// The plug-in boundary relies on this layout; keep it checked where it is defined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <class T, class IndexT, int N>
struct iArrayLayout {
    using Array = iArray<T, IndexT, N>;
    static constexpr std::size_t blockOffset() { return offsetof(Array, block_); }
    static constexpr std::size_t countOffset() { return offsetof(Array, count_); }
    static constexpr std::size_t capacityOffset() { return offsetof(Array, capacity_); }
    static constexpr std::size_t divisorOffset() { return offsetof(Array, growDivisor_); }
};
#pragma GCC diagnostic pop
