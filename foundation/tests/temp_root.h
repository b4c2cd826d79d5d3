#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "foundation/util/file_folders.h"

// Points the file folder at a fresh temporary folder for the length of one test.
class TempRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        kx::setFileDirectoryForTesting(dir_.path());
    }
    void TearDown() override { kx::setFileDirectoryForTesting({}); }

    QString root() const { return dir_.path(); }

    QTemporaryDir dir_;
};
