#include <gtest/gtest.h>

#include "foundation/build_info.h"

TEST(BuildInfo, VersionComesFromTheBuild) {
    EXPECT_FALSE(kx::appVersionName().isEmpty());
    EXPECT_FALSE(kx::appBuildNumber().isEmpty());
}
