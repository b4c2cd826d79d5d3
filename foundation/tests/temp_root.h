#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "foundation/util/file_folders.h"

// Points the file folder at a fresh temporary folder for the length of one test, then back at the
// folder the binary's main chose.
class TempRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = kx::fileDirectory();
        kx::setFileDirectoryForTesting(dir_.path());
    }
    void TearDown() override { kx::setFileDirectoryForTesting(previous_); }

    QString root() const { return dir_.path(); }

    QTemporaryDir dir_;
    QString previous_;
};
