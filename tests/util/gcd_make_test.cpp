/*
 * Checks that GCDNums reduces a fraction in place, turning the nonzero side to 1 when the other is
 * zero, and leaving 0/0 as it is.
 */
#include <gtest/gtest.h>

#include "util/olm_text.h"

TEST(GCDNumsMake, HasNoZeroTest) {
  struct Case {
    uint32_t n, d, want_n, want_d;
  } cases[] = {{0, 5, 0, 1}, {5, 0, 1, 0}, {0, 0, 0, 0}, {30000, 1001, 30000, 1001}, {50, 10, 5, 1}};
  for (const Case &c : cases) {
    uint32_t n = c.n, d = c.d;
    GCDNums(&n, &d);
    EXPECT_EQ(n, c.want_n) << c.n << "/" << c.d;
    EXPECT_EQ(d, c.want_d) << c.n << "/" << c.d;
  }
}
