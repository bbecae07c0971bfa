/*
 * Checks how a group finds a particle by its ID. The IDs are put into the group decoded or stored,
 * and a lookup decodes them if needed, builds an order of particle positions sorted by ID where
 * the IDs call for one, and searches through it. The tests compare both the particle found and the
 * order left in idOrder, which stays empty when the IDs can be searched as they lie. They also
 * cover missing, empty and undecodable IDs and a failed allocation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

#include "GroupFixture.h"
#include "foundations/Allocation.h"

namespace {

using namespace osk::test;

// The count has to be set first: the call passes just a pointer and -1, so nothing else tells how
// many IDs there are.
void setIds(Group& group, const std::vector<std::int64_t>& ids) {
    group.count = static_cast<std::int32_t>(ids.size());
    ASSERT_EQ(group.setDecodedData(Group::kIdChannel, ids.data(), -1), 1);
}

std::vector<int> orderOf(Group& group) {
    return std::vector<int>(group.idOrder.Data(), group.idOrder.Data() + group.idOrder.Count());
}

TEST(IdLookup, OrdersOnlyIdsThatAreNotAscending) {
    struct Case {
        std::vector<std::int64_t> ids;
        std::vector<int> order;
        std::vector<std::pair<std::int64_t, int>> lookups;
    };
    // The distance between these two overflows 64 bits, so comparing IDs by subtraction would
    // misplace them.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // For 9, 5, 7 the order is 1, 2, 0: the smallest ID belongs to particle 1. The pair -3, -1
    // ascends and still gets an order, while 0, 0, 4 gets none.
    const Case cases[] = {
        {{5, 7, 9}, {}, {{7, 1}, {6, -1}, {5, 0}, {9, 2}, {4, -1}, {10, -1}}},
        {{9, 5, 7}, {1, 2, 0}, {{9, 0}, {5, 1}, {7, 2}, {8, -1}}},
        {{-3, -1}, {0, 1}, {{-1, 1}, {-3, 0}, {-2, -1}}},
        {{0, 0, 4}, {}, {{4, 2}, {1, -1}}},
        // Of equal IDs the search returns the one it meets first.
        {{3, 5, 3, 1}, {3, 2, 0, 1}, {{3, 0}, {5, 1}, {1, 3}, {4, -1}}},
        {{highest, lowest, 0}, {1, 2, 0}, {{lowest, 1}, {highest, 0}, {0, 2}, {1, -1}}},
        {{42}, {}, {{42, 0}, {41, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ids));
        Group group;
        setIds(group, c.ids);
        for (const auto& lookup : c.lookups)
            EXPECT_EQ(group.indexOfId(lookup.first), lookup.second);
        EXPECT_EQ(orderOf(group), c.order);
        // Success is reported even where the order stays empty.
        EXPECT_EQ(group.buildIdOrder(), 1);
    }
}

TEST(IdLookup, FindsEveryParticleOfALargeGroup) {
    std::mt19937_64 random(3);
    for (bool shuffled : {false, true}) {
        std::vector<std::int64_t> ids(5000);
        std::int64_t id = 0;
        // Steps of 1 to 1000 from zero keep the IDs distinct and positive, so -7 below cannot be
        // among them.
        for (auto& value : ids) value = id += 1 + static_cast<std::int64_t>(random() % 1000);
        if (shuffled) std::shuffle(ids.begin(), ids.end(), random);
        Group group;
        setIds(group, ids);
        for (std::size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(group.indexOfId(ids[i]), static_cast<int>(i));
        EXPECT_EQ(group.indexOfId(-7), -1);
        EXPECT_EQ(group.idOrder.Count(), shuffled ? 5000 : 0);
    }
}

// Distinct IDs are ordered by a plain sort, IDs with duplicates by IDORD's own; both give the
// order IDORD's sort gives, which decides which of equal IDs a search meets.
TEST(IdLookup, TheOrderIsTheOneIdordsSortGives) {
    std::mt19937_64 random(21);
    // With 40 possible values 300 IDs must repeat; among a million they seldom do.
    for (int range : {1000000, 40}) {
        std::vector<std::int64_t> ids(300);
        for (auto& id : ids) id = static_cast<std::int64_t>(random() % range) - 7;
        Group group;
        setIds(group, ids);
        ASSERT_EQ(group.buildIdOrder(), 1);

        Group::IDORD reference;
        reference.SetSize(300);
        for (int i = 0; i < 300; ++i) reference[i] = i;
        // Must be set before Sort(), as the entries are mere positions and the IDs decide their
        // order.
        reference.ids = ids.data();
        reference.Sort();
        EXPECT_EQ(orderOf(group), std::vector<int>(reference.Data(), reference.Data() + 300));
    }
}

TEST(IdLookup, DecodesAStoredIdChannel) {
    Group group;
    group.count = 3;
    const std::vector<std::int64_t> ids = {30, 10, 20};
    store(group, Group::kIdChannel, 1, zlibPacked(bytesOf(ids)));
    EXPECT_EQ(group.indexOfId(10), 1);
    EXPECT_EQ(group.recordFor(Group::kIdChannel)->compressed.Count(), 0);
}

TEST(IdLookup, GroupsWithoutUsableIds) {
    Group none;
    none.count = 3;
    EXPECT_EQ(none.indexOfId(0), -1);

    Group empty;
    setIds(empty, {});
    EXPECT_EQ(empty.indexOfId(0), -1);

    Group broken;
    broken.count = 2;
    // Nine letters that are no zlib stream, so decoding fails.
    store(broken, Group::kIdChannel, 1, std::string(9, 'z'));
    LogCapture log;
    EXPECT_EQ(broken.indexOfId(0), -1);
    EXPECT_EQ(broken.buildIdOrder(), 0);
}

// An order made by the reader from coded IDs is used as it stands.
TEST(IdLookup, AnOrderGivenByTheReaderIsUsed) {
    Group group;
    setIds(group, {10, 15, 12});
    group.idOrder.SetSize(3);
    group.idOrder[0] = 0;
    group.idOrder[1] = 2;
    group.idOrder[2] = 1;
    group.idOrder.ids = reinterpret_cast<const std::int64_t*>(group.recordFor(10)->decoded.Data());
    EXPECT_EQ(group.indexOfId(12), 2);
    EXPECT_EQ(group.indexOfId(15), 1);
}

// Without room for the order the search runs on the IDs as they lie, as if they were
// ascending, and the order is tried again on the next lookup.
TEST(IdLookup, NoRoomForTheOrder) {
    Group group;
    setIds(group, {9, 5, 7});
    osk::failAllocationsAfter(0, 1);
    EXPECT_EQ(group.buildIdOrder(), 0);
    osk::failAllocationsAfter(-1);
    // The failed build leaves nothing behind, so the next lookup starts afresh.
    EXPECT_EQ(group.idOrder.Count(), 0);
    EXPECT_EQ(group.indexOfId(9), 0);
    EXPECT_EQ(orderOf(group), (std::vector<int>{1, 2, 0}));
}

}  // namespace
