// Block marks against a plain set: runs of blocks one after another, jumps,
// blocks met again, numbers past the last block and clearing in between
// give the same answers.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "suite/store/block_file.h"

namespace {

TEST(BlockMarks, AnswerAsASetOfTheBlocksMarked) {
    std::mt19937 random(65536);
    const auto pick = [&random](uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(random);
    };
    BlockMarks marks;
    std::set<uint32_t> marked;
    uint32_t next = 1;
    for (int step = 0; step < 200000; ++step) {
        uint32_t n;
        switch (pick(10)) {
            case 0:
                marks.Clear();
                marked.clear();
                next = 1 + pick(65536);
                continue;
            case 1:
                n = 1 + pick(65536);  // a jump anywhere
                break;
            case 2:
                n = marked.empty() ? next : *marked.begin();  // one met before
                break;
            case 3:
                n = 65536 + pick(3);  // the last block and past it
                break;
            default:
                n = next;  // block by block
                break;
        }
        next = n + 1;
        const bool fresh = n <= 65536 && marked.insert(n).second;
        ASSERT_EQ(marks.Mark(n), fresh) << "step " << step << ", block " << n;
        const uint32_t probe = 1 + pick(65537);
        ASSERT_EQ(marks.Marked(probe), marked.count(probe) == 1) << "step " << step;
        ASSERT_EQ(marks.Marked(n), n <= 65536);
    }
}

}  // namespace
