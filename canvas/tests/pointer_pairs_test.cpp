#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "canvas/manager/pointer_pairs.h"

namespace kx {
namespace {

// Inserts and erases at random against a plain set of pairs, with few first pointers and many
// pairs each: long probe runs that wrap the table's end, and erasures inside them.
TEST(PointerPairs, FindsWhatASetOfPairsHoldsThroughInsertsAndErasures) {
    static int firsts[40];
    static int seconds[30];
    std::mt19937 random(7);
    PointerPairs<int> table;
    std::set<std::pair<const int*, const int*>> model;
    for (int step = 0; step < 20000; ++step) {
        const int* first = &firsts[random() % std::size(firsts)];
        const int* second = &seconds[random() % std::size(seconds)];
        // Grows first, then shrinks: erasures outnumber inserts in the second half.
        const bool insert = random() % 100 < (step < 10000 ? 70 : 35);
        if (insert)
            EXPECT_EQ(table.insert(first, second), model.insert({first, second}).second);
        else
            EXPECT_EQ(table.erase(first, second), model.erase({first, second}) == 1);
        ASSERT_EQ(table.size(), model.size()) << "step " << step;
        if (step % 97 != 0) continue;
        for (const int& f : firsts) {
            std::multiset<const int*> found;
            table.forEach(&f, [&](const int* s) { found.insert(s); });
            std::multiset<const int*> wanted;
            for (auto it = model.lower_bound({&f, nullptr}); it != model.end() && it->first == &f; ++it)
                wanted.insert(it->second);
            ASSERT_EQ(found, wanted) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace kx
