// A library loaded at first call: the real function is found and called; a library or a
// function that cannot be found stops the program with exit 3 and a message naming it.
#include <gtest/gtest.h>

#include "ondemand/Library.h"

namespace {

ondemand::Library libm("the maths library", "libm.so.6");
ondemand::Library missing("the missing library", "libqel-not-installed.so.9");

}  // namespace

TEST(OnDemandTest, FindsAndCallsTheRealFunction) {
    auto cbrt = reinterpret_cast<double (*)(double)>(libm.function("cbrt"));
    ASSERT_NE(cbrt, nullptr);
    EXPECT_DOUBLE_EQ(cbrt(27.0), 3.0);
    EXPECT_EQ(libm.function("cbrt"), reinterpret_cast<void*>(cbrt));
}

TEST(OnDemandDeathTest, WhatCannotBeLoadedStopsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(missing.function("anything"), testing::ExitedWithCode(3),
                "the missing library libqel-not-installed.so.9 cannot be loaded: .*libqel-not-installed");
    EXPECT_EXIT(libm.function("qel_no_such_function"), testing::ExitedWithCode(3),
                "the maths library libm.so.6 cannot be loaded: .*qel_no_such_function");
}
