// Entry point of the native tests of the launcher's own classes: no display
// is opened, so only what needs none runs here.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
