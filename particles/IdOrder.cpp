// Finding particles by ID: the order of the particles by ascending ID and the search over it.
//
// IDs that never decrease (and start at 0 or above) are searched where they lie; otherwise
// idOrder lists the particle indices by ascending ID. Either way a lookup halves its interval
// at every step. What the first lookup finds out is kept in idState, so later lookups neither
// take the lock nor look at every ID again.
#include <algorithm>
#include <cstdint>

#include "frame/PGroup.h"

using Group = MirelanFrameData::PGroup;

namespace {
struct IdAndIndex {
    std::int64_t id;
    std::int32_t index;
};

// Orders distinct IDs with a plain sort: when no two IDs are equal there is only one ascending
// order, the one idOrder's own sort would give too. False when two IDs are equal (their order
// is then the one of IDORD's sort) or there is no room.
bool orderDistinctIds(const std::int64_t* ids, std::int32_t n, int* order) {
    iArray<IdAndIndex, std::int64_t, 0> pairs;
    if (!pairs.SetSize(n, nullptr, true)) return false;
    for (std::int32_t i = 0; i < n; ++i) pairs[i] = {ids[i], i};
    std::sort(pairs.Data(), pairs.Data() + n,
              [](const IdAndIndex& a, const IdAndIndex& b) { return a.id < b.id; });
    for (std::int32_t i = 1; i < n; ++i)
        if (pairs[i].id == pairs[i - 1].id) return false;
    for (std::int32_t i = 0; i < n; ++i) order[i] = pairs[i].index;
    return true;
}
}  // namespace

int Group::IDORD::Compare(const int* a, const int* b) {
    return ids[*a] > ids[*b] ? 1 : 0;
}

const std::int64_t* Group::decodedIds() {
    return reinterpret_cast<const std::int64_t*>(particleData(0, kIdChannel));
}

// Sorts idOrder (sized to count) by ID; true when the IDs are distinct.
bool Group::orderIds(const std::int64_t* ids) {
    int* order = idOrder.Data();
    idOrder.ids = ids;
    if (orderDistinctIds(ids, count, order)) return true;
    for (std::int32_t i = 0; i < count; ++i) order[i] = i;
    idOrder.Sort();
    return false;
}

// Fills sortedIds from idOrder; true when they ascend strictly (and there was room for them).
bool Group::copySortedIds(const std::int64_t* ids) {
    if (idOrder.Count() != count || !sortedIds.SetSize(count, nullptr, true)) return false;
    for (std::int32_t i = 0; i < count; ++i) sortedIds[i] = ids[idOrder[i]];
    for (std::int32_t i = 1; i < count; ++i) {
        if (sortedIds[i] <= sortedIds[i - 1]) {
            sortedIds.SetSize(0);
            return false;
        }
    }
    return true;
}

// Made on the first lookup, under groupLock, never while the file is read: a group that is
// never searched costs nothing beyond its IDs.
int Group::buildIdOrder() {
    if (idState.load(std::memory_order_acquire) != kIdsUnknown) return 1;
    osk::platform::ScopedLock hold(groupLock);
    const std::int64_t* ids = decodedIds();
    if (idState.load(std::memory_order_relaxed) != kIdsUnknown) return 1;  // built meanwhile
    if (!ids) return 0;
    // The first ID is compared with 0: a negative first ID counts as a decrease.
    bool ascending = true, distinct = true;
    std::int64_t previous = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (ids[i] < previous) {
            ascending = false;
            break;
        }
        if (i > 0 && ids[i] == previous) distinct = false;
        previous = ids[i];
    }
    if (ascending) {
        idsDistinct = distinct;
        idState.store(kIdsAscending, std::memory_order_release);
        return 1;
    }
    if (!idOrder.SetSize(count, nullptr, true)) return 0;
    idsDistinct = orderIds(ids) && copySortedIds(ids);
    idState.store(kIdsOrdered, std::memory_order_release);
    return 1;
}

namespace {
// The position of the last of n strictly ascending values that is not above id (0 when all
// are): the only place id can be.
std::int64_t searchDistinct(const std::int64_t* values, std::int64_t n, std::int64_t id) {
    const std::int64_t* base = values;
    while (n > 1) {
        const std::int64_t half = n / 2;
        __builtin_prefetch(base + half / 2);
        __builtin_prefetch(base + half + half / 2);
        base = base[half] <= id ? base + half : base;
        n -= half;
    }
    return base - values;
}
}  // namespace

int Group::indexOfId(long long id) {
    if (!hasParticleChannel(kIdChannel)) return -1;
    buildIdOrder();
    const std::int64_t* ids = decodedIds();
    if (!ids || count <= 0) return -1;
    const int* order =
        idState.load(std::memory_order_acquire) == kIdsOrdered ? idOrder.Data() : nullptr;
    auto particleAt = [order](std::int64_t position) {
        return order ? static_cast<int>(order[position]) : static_cast<int>(position);
    };

    if (idsDistinct) {
        const std::int64_t* values = order ? sortedIds.Data() : ids;
        const std::int64_t position = searchDistinct(values, count, id);
        return values[position] == id ? particleAt(position) : -1;
    }

    // Equal IDs: the search meets one of them first, as the halving below does.
    auto valueAt = [ids, order](std::int64_t position) {
        return order ? ids[order[position]] : ids[position];
    };
    std::int64_t lo = 0, hi = count;
    while (hi - lo > 1) {
        const std::int64_t mid = (lo + hi) / 2;
        const std::int64_t value = valueAt(mid);
        if (id < value)
            hi = mid;
        else if (id == value)
            return particleAt(mid);
        else
            lo = mid;
    }
    return valueAt(lo) == id ? particleAt(lo) : -1;
}
