// The movies of tests/quicktime/make_qt_fixtures.py, written once per test suite into a
// temporary folder: test suites derive from qt_test::Fixtures and find the files in dir.
#ifndef ZUVO_TESTS_QUICKTIME_QT_FIXTURES_H
#define ZUVO_TESTS_QUICKTIME_QT_FIXTURES_H

#include <gtest/gtest.h>

#include "tests/avi/avi_test_util.h"

namespace qt_test {

// The folder of the fixtures while a suite derived from Fixtures runs.
inline avi_test::TempDir *dir = nullptr;

class Fixtures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new avi_test::TempDir;
    ASSERT_TRUE(avi_test::run("/usr/bin/python3 " + avi_test::source_dir() + "/tests/quicktime/make_qt_fixtures.py " +
                              dir->path()));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

}  // namespace qt_test

#endif
