#include <gtest/gtest.h>
#include <vesk_core/messaging/Msg.h>

TEST (MsgTest, EqualityComparesIdAndValue)
{
    EXPECT_EQ ((vesk::Msg{3, "a"}), (vesk::Msg{3, "a"}));
    EXPECT_NE ((vesk::Msg{3, "a"}), (vesk::Msg{4, "a"}));
    EXPECT_NE ((vesk::Msg{3, "a"}), (vesk::Msg{3, 1}));
}
