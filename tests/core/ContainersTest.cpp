/*
 * Exercises the core containers and ownership helpers: Array with its delete, unique and
 * allocation policies, intrusive counting through SmartPointer and MakeRefCounted, member-function
 * closures, and SortPointers. The destructors of Tracked and Shared append to the shared g_log.
 * Each test clears the log first, then compares it to see which objects were destroyed and in what
 * order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Array.h"
#include "engine/core/Closure.h"
#include "engine/core/RefCounting.h"
#include "engine/core/SortPointers.h"

namespace {

// This log is shared by every test in this file, so each test that reads it clears it first.
std::vector<std::string> g_log;

struct Tracked {
    explicit Tracked(std::string n) : name(std::move(n)) {}
    virtual ~Tracked() { g_log.push_back(name); }
    std::string name;
};

// Per the tests below, a new Shared starts at a count of one, and the Release that takes the count
// to zero destroys it and logs "shared".
struct Shared : Orvel::RefCounting {
    ~Shared() override { g_log.push_back("shared"); }
};

}  // namespace

TEST(Array, DeletePolicyDeletesLastFirst) {
    g_log.clear();
    {
        // Add returns the new count: four after four adds, including the null entry. The null
        // entry adds nothing to the log.
        Orvel::Array<Tracked*, Orvel::DeletePolicy_Delete> a;
        a.Add(new Tracked("A"));
        a.Add(nullptr);
        a.Add(new Tracked("B"));
        EXPECT_EQ(a.Add(new Tracked("C")), 4u);
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"C", "B", "A"}));
}

namespace {
// Storage that refuses to grow past two elements, as a full heap would.
template <typename T>
struct AllocPolicy_TwoAtMost : Orvel::AllocPolicy_Malloc<T, 1> {
    // Reallocate fails for any size above two, so a third element can never be stored.
    bool Reallocate(uint32_t n) { return n <= 2 && Orvel::AllocPolicy_Malloc<T, 1>::Reallocate(n); }
};
}  // namespace

// An owning pointer handed to an array that deletes: taken when it fits, freed
// at once when the buffer cannot grow (the sanitizer run would see a leak).
TEST(Array, OwningAddTakesOrFrees) {
    g_log.clear();
    {
        Orvel::Array<Tracked*, Orvel::DeletePolicy_Delete, Orvel::UniquePolicy_UniqueDontCare,
                     AllocPolicy_TwoAtMost<Tracked*>>
            a;
        EXPECT_EQ(a.Add(std::make_unique<Tracked>("A")), 1u);
        EXPECT_EQ(a.InsertAt(0, std::make_unique<Tracked>("B")), 2u);
        EXPECT_TRUE(g_log.empty());
        // A return of 0 means the element was not stored. The moved-in object is destroyed at
        // once, which puts "C" and "D" in the log before the scope ends.
        EXPECT_EQ(a.Add(std::make_unique<Tracked>("C")), 0u);
        EXPECT_EQ(a.InsertAt(1, std::make_unique<Tracked>("D")), 0u);
        EXPECT_EQ(g_log, (std::vector<std::string>{"C", "D"}));
        EXPECT_EQ(a[0]->name, "B");
    }
    // InsertAt(0) left the array as [B, A]. Deleting from the last element gives A before B.
    EXPECT_EQ(g_log, (std::vector<std::string>{"C", "D", "A", "B"}));
}

TEST(Array, ReleasePolicyAndNoDelete) {
    g_log.clear();
    Shared* s = new Shared;
    {
        Orvel::Array<Shared*, Orvel::DeletePolicy_Release> a;
        // The Release policy drops one reference when the array is destroyed, so an extra AddRef
        // keeps the count at one afterwards.
        s->AddRef();
        a.Add(s);
    }
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(s->RefCount(), 1);
    {
        Orvel::Array<Shared*, Orvel::DeletePolicy_NoDelete> b;
        b.Add(s);
    }
    EXPECT_EQ(s->RefCount(), 1);
    s->Release();
    EXPECT_EQ(g_log, (std::vector<std::string>{"shared"}));
}

TEST(Array, GrowsInStepsOf32AndRemoves) {
    Orvel::Array<unsigned> a;
    for (unsigned i = 0; i < 33; ++i) a.Add(i);
    // Thirty-three elements pass one 32-slot step, so the capacity becomes 64.
    EXPECT_EQ(a.Capacity(), 64u);
    a.RemoveAt(0);
    EXPECT_EQ(a[0], 1u);
    EXPECT_EQ(a.Count(), 32u);
    a.InsertAt(5, 99);
    EXPECT_EQ(a[5], 99u);
    EXPECT_EQ(a.IndexOf(99), 5);
    a.Clear();
    EXPECT_EQ(a.Count(), 0u);
    // Clear also frees the storage, so the capacity returns to zero.
    EXPECT_EQ(a.Capacity(), 0u);
}

// A long list built one element at a time grows by half of what it holds
// (attributes of a huge start tag must not take quadratic time).
TEST(Array, GrowsGeometricallyWhenLong) {
    Orvel::Array<unsigned> a;
    unsigned growths = 0;
    uint32_t last = 0;
    for (unsigned i = 0; i < 300000; ++i) {
        ASSERT_EQ(a.Add(i), i + 1);
        if (a.Capacity() != last) {
            ++growths;
            last = a.Capacity();
            ASSERT_EQ(last % 32, 0u) << i;
            // Capacity stays within about one and a half times the count plus 64. Together with
            // fewer than 40 growths for 300000 adds, this shows the growth is geometric, not 32 at
            // a time.
            ASSERT_LE(last, a.Count() + a.Count() / 2 + 64) << i;
        }
    }
    EXPECT_LT(growths, 40u);
    for (unsigned i = 0; i < 300000; i += 9973) EXPECT_EQ(a[i], i);
}

TEST(RefCounting, SmartPointerSharesAndDeletesOnce) {
    g_log.clear();
    Shared* s = new Shared;
    Orvel::SmartPointer<Shared> p;
    // Count trace: new gives 1, this assignment gives 2, copying into q gives 3, q.Reset gives 2,
    // s->Release gives 1, and p.Reset reaches 0 and deletes.
    p = s;
    EXPECT_EQ(s->RefCount(), 2);
    p = s;  // same pointer: nothing happens
    EXPECT_EQ(s->RefCount(), 2);
    Orvel::SmartPointer<Shared> q(p);
    EXPECT_EQ(s->RefCount(), 3);
    q.Reset();
    s->Release();
    EXPECT_TRUE(g_log.empty());
    p.Reset();
    EXPECT_EQ(g_log, (std::vector<std::string>{"shared"}));
}

// A fresh object held by its smart pointer alone: the last reset deletes it.
TEST(RefCounting, MakeRefCountedHoldsTheOnlyReference) {
    g_log.clear();
    Orvel::SmartPointer<Shared> p = Orvel::MakeRefCounted<Shared>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->RefCount(), 1);
    Orvel::SmartPointer<Shared> q(p);
    EXPECT_EQ(p->RefCount(), 2);
    p.Reset();
    EXPECT_TRUE(g_log.empty());
    q.Reset();
    EXPECT_EQ(g_log, (std::vector<std::string>{"shared"}));
}

namespace {
struct Listener {
    void OnEvent(int a, const std::string& b) { seen += std::to_string(a) + b; }
    bool Ask(int v) { return v > 2; }
    std::string seen;
};
}  // namespace

TEST(Closure, BindCloneAndReset) {
    Listener l;
    // The closure holds the object and its member function. The copy below keeps working after the
    // original is Reset.
    auto c = Orvel::Closure_2<int, const std::string&>::Bind(&l, &Listener::OnEvent);
    ASSERT_TRUE(c.IsSet());
    c.Invoke(1, "x");
    Orvel::Closure_2<int, const std::string&> copy;
    copy = c;
    // Through a reference: a plain self-assignment is what compilers warn about.
    const auto& same = copy;
    copy = same;
    c.Reset();
    EXPECT_FALSE(c.IsSet());
    copy.Invoke(2, "y");
    EXPECT_EQ(l.seen, "1x2y");
    auto ask = Orvel::Closure_1R<int, bool>::Bind(&l, &Listener::Ask);
    EXPECT_TRUE(ask.Invoke(3));
    EXPECT_FALSE(ask.Invoke(1));
}

TEST(SortPointers, SortsAllSizes) {
    for (unsigned n : {0u, 1u, 2u, 4u, 5u, 6u, 17u, 100u, 1000u}) {
        std::vector<int> values(n);
        unsigned x = 12345;
        for (auto& v : values) {
            // A linear congruential step taken modulo 50 yields many repeated keys. The sizes
            // include 0 and 1 so empty and trivial inputs are covered.
            x = x * 1103515245u + 12345u;
            v = static_cast<int>((x >> 16) % 50);  // many equal keys
        }
        std::vector<int*> ptrs;
        for (auto& v : values) ptrs.push_back(&v);
        Orvel::SortPointers(ptrs.data(), n, [](const int* a, const int* b) { return *a < *b; });
        for (unsigned i = 1; i < n; ++i) ASSERT_LE(*ptrs[i - 1], *ptrs[i]) << n;
    }
}
