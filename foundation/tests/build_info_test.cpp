/*
 * Checks that the version name and build number are not empty.
 */
#include "foundation/build_info.h"

#include <gtest/gtest.h>

TEST(BuildInfo, VersionComesFromTheBuild) {
    EXPECT_FALSE(kx::appVersionName().isEmpty());
    EXPECT_FALSE(kx::appBuildNumber().isEmpty());
}
