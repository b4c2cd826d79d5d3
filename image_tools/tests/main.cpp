#include <gtest/gtest.h>

#include <QThreadPool>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // A test may leave a decode running on a worker; the process must not tear down Qt's statics
    // under it.
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}
