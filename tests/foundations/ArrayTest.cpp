/*
 * Pins down the growable array by what can be observed from outside: its memory layout, the
 * capacities it grows to, its state after a failed allocation, the number of live elements and the
 * order a sort leaves. Element lifetimes are followed through a static counter, and sort orders
 * come from subclasses that override Compare. Tests that force allocations to fail put the setting
 * back with -1 before they check the outcome.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundations/Allocation.h"
#include "foundations/iArray.h"
#include "support/DebugCapture.h"

namespace {

// The plug-in boundary's form of an array: table pointer, block, count, capacity, divisor.
static_assert(sizeof(iArray<int, int, 0>) == 32, "iArray object form");
// Plug-ins read the array through a view of their own, so a member that is moved or inserted has
// to fail the build here.
static_assert(iArrayLayout<int, int, 0>::blockOffset() == 8, "block pointer after the table");
static_assert(iArrayLayout<int, int, 0>::countOffset() == 16, "count");
static_assert(iArrayLayout<int, int, 0>::capacityOffset() == 20, "capacity");
static_assert(iArrayLayout<int, int, 0>::divisorOffset() == 24, "grow divisor");

TEST(iArray, GrowthCapacitiesWithTheDefaultDivisor) {
    iArray<int> a;
    std::vector<int> capacities;
    int allocations = 0;
    const int* block = nullptr;
    for (int i = 0; i < 92; ++i) {
        ASSERT_TRUE(a.Add(i));
        // A changed block address marks a reallocation; starting from null makes the first
        // allocation count too.
        if (a.Data() != block) {
            block = a.Data();
            ++allocations;
            capacities.push_back(a.Capacity());
        }
    }
    // These values fit the needed count plus the larger of 8 and a quarter of that count: 1 + 8 =
    // 9, 10 + 8 = 18, and later 37 + 9 = 46.
    EXPECT_EQ(capacities, (std::vector<int>{9, 18, 27, 36, 46, 58, 73, 92}));
    for (int i = 0; i < 92; ++i) EXPECT_EQ(a[i], i);
}

TEST(iArray, SetSizeCases) {
    iArray<int> a;
    for (int i = 0; i < 5; ++i) a.Add(i);
    EXPECT_EQ(a.Capacity(), 9);

    osk::test::DebugCapture capture;
    EXPECT_FALSE(a.SetSize(-1));
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(a[4], 4);

    EXPECT_TRUE(a.SetSize(2));  // shrinking keeps the block
    EXPECT_EQ(a.Capacity(), 9);
    EXPECT_TRUE(a.SetSize(2));

    iArray<int> exact;
    int fill = 7;
    // The last argument asks for no spare room, so the capacity is 5 and not 5 + 8 = 13.
    EXPECT_TRUE(exact.SetSize(5, &fill, true));
    EXPECT_EQ(exact.Capacity(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(exact[i], 7);

    // A divisor of 2 adds half of the needed count as spare room: 40 + 20 = 60.
    iArray<int> divided(0, 2);
    EXPECT_TRUE(divided.SetSize(40));
    EXPECT_EQ(divided.Capacity(), 60);
}

TEST(iArray, FailedGrowthEmptiesTheArray) {
    iArray<int> a;
    // Nine elements fill the first block, so the tenth Add must allocate and meets the forced
    // failure. The nine are lost, but the array can be used again.
    for (int i = 0; i < 9; ++i) a.Add(i);
    osk::failAllocationsAfter(0);
    EXPECT_FALSE(a.Add(9));
    osk::failAllocationsAfter(-1);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_TRUE(a.Add(1));
}

// Elements are relocated by their bytes, so the element holds its text through a pointer
// (a short std::string points into itself and may not be an element).
struct Counted {
    static int alive;
    std::shared_ptr<std::string> text = std::make_shared<std::string>("default");
    Counted() { ++alive; }
    Counted(const Counted& o) : text(std::make_shared<std::string>(*o.text)) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(iArray, ClassElementsAreConstructedAndDestroyedInPlace) {
    {
        iArray<Counted> a;
        Counted proto;
        *proto.text = "copy";
        a.SetSize(3);
        // Three elements and proto.
        EXPECT_EQ(Counted::alive, 4);
        EXPECT_EQ(*a[2].text, "default");
        // Only the 17 new elements are copied from proto; the first three keep their text.
        a.SetSize(20, &proto);  // relocation moves bytes, without copies
        EXPECT_EQ(Counted::alive, 21);
        EXPECT_EQ(*a[19].text, "copy");
        a.SetSize(1);
        EXPECT_EQ(Counted::alive, 2);
        iArray<Counted> b(a);
        EXPECT_EQ(Counted::alive, 3);
        iArray<Counted>& same = b;
        b = same;  // assignment to itself changes nothing
        EXPECT_EQ(b.Count(), 1);
    }
    EXPECT_EQ(Counted::alive, 0);
}

// A nonzero Compare means that a belongs after b, so testing for less gives descending order.
struct Descending : iArray<int> {
    int Compare(const int* a, const int* b) override { return *a < *b; }
};
struct ByKey : iArray<std::pair<int, int>> {
    int Compare(const std::pair<int, int>* a, const std::pair<int, int>* b) override {
        return a->first > b->first;
    }
};

TEST(iArray, SortBelowAndAboveTheThreshold) {
    for (int n : {2, 6, 7, 8, 100, 1001}) {
        Descending d;
        // 7919 is prime and divides none of these sizes, so the values are 0 to n - 1 once each,
        // shuffled; n = 8 gives 0, 7, 6, 5 and so on.
        for (int i = 0; i < n; ++i) d.Add((i * 7919) % n);
        d.Sort();
        for (int i = 1; i < n; ++i) ASSERT_GE(d[i - 1], d[i]) << n;
    }
    // The base Compare keeps every order.
    iArray<int> plain;
    for (int i : {5, 3, 9, 1, 7, 2, 8, 0}) plain.Add(i);
    plain.Sort();
    EXPECT_EQ(plain[0], 5);
    EXPECT_EQ(plain[7], 0);

    // The merge takes the left run first on equal keys: with runs of 7 or more, equal keys
    // keep their order.
    ByKey k;
    for (int i = 0; i < 28; ++i) k.Add({i < 14 ? 1 : 0, i});
    k.Sort();
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(k[i].second, 14 + i);
        EXPECT_EQ(k[14 + i].second, i);
    }
    // Partial range with caller scratch.
    Descending part;
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) part.Add(i);
    int scratch[8];
    // Both bounds are inclusive: indexes 1 to 8 are sorted, eight elements, while the first and
    // last stay put.
    part.Sort(1, 8, scratch);
    EXPECT_EQ(part[0], 1);
    EXPECT_EQ(part[1], 9);
    EXPECT_EQ(part[8], 2);
    EXPECT_EQ(part[9], 10);
}

TEST(iArray, SortWithoutScratchMemoryStillSorts) {
    Descending d;
    for (int i = 0; i < 50; ++i) d.Add(i);
    // Failures start only after the Adds, which need memory themselves. The ascending input is the
    // reverse of the wanted order, so a sort that gave up would be noticed.
    osk::failAllocationsAfter(0);
    d.Sort();
    osk::failAllocationsAfter(-1);
    for (int i = 1; i < 50; ++i) ASSERT_GE(d[i - 1], d[i]);
}

}  // namespace
