// The main of every test program: sets the environment the tests expect (unless the caller set it
// already), then runs GoogleTest. Tests run on Qt's offscreen platform and find the source and build
// trees through KEELWISE_SOURCE_DIR and KEELWISE_BUILD_DIR.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KEELWISE_SOURCE_DIR", KEELWISE_SOURCE_DIR, 0);
    setenv("KEELWISE_BUILD_DIR", KEELWISE_BUILD_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
