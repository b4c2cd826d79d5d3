#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_folders.h"

namespace kx::test {

// A file folder of the test's own with an open key-value store; the cache folder is the same
// folder. The previous file folder is restored afterwards.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        previous_ = fileDirectory();
        setFileDirectoryForTesting(folder_.path());
        initQvs();
    }
    void TearDown() override {
        QvsBox::instance().close();
        setFileDirectoryForTesting(previous_);
    }

    QString folder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    QString previous_;
};

}  // namespace kx::test
