// The caption buttons' hover rule: a button's image changes only when the
// pointer's being over it differs from what the button shows.
#include "launcher/Launcher.h"

#include <gtest/gtest.h>

TEST(HoverState, FollowsTheTable)
{
    struct Row { bool before, over, changes, after; };
    const Row rows[] = {
        {false, false, false, false},
        {false, true, true, true},
        {true, true, false, true},
        {true, false, true, false},
    };
    for (const Row& r : rows) {
        bool flag = r.before;
        EXPECT_EQ(TakeHoverState(flag, r.over), r.changes) << r.before << "/" << r.over;
        EXPECT_EQ(flag, r.after) << r.before << "/" << r.over;
    }
}
