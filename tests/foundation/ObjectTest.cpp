#include <gtest/gtest.h>

#include "HostFakes.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"

namespace {
std::int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const com::AutomationError& e) {
        EXPECT_FALSE(e.description().empty());
        return e.number();
    }
    return 0;
}
}  // namespace

TEST(ClassRegistry, UnknownProgIdAndMemberRaise429And438) {
    EXPECT_EQ(errorOf([] { com::createObject("No.SuchClass"); }), 429);
    com::ScopedClass cls("Test.Thing", [] { return std::make_shared<fakes::LambdaObject>(); });
    auto obj = com::createObject("test.THING");  // ProgIDs ignore case
    EXPECT_EQ(errorOf([&] { com::callMethod(obj, "Missing"); }), 438);
    EXPECT_EQ(errorOf([] { com::callMethod(nullptr, "Anything"); }), 91);
}

TEST(ClassRegistry, ScopedRegistrationRestoresWhatWasThere) {
    int which = 0;
    com::ClassRegistry::instance().add("Test.Restore", [&] {
        which = 1;
        return std::make_shared<fakes::LambdaObject>();
    });
    {
        com::ScopedClass over("Test.Restore", [&] {
            which = 2;
            return std::make_shared<fakes::LambdaObject>();
        });
        com::createObject("Test.Restore");
        EXPECT_EQ(which, 2);
        {
            com::ScopedAbsence gone("Test.Restore");
            EXPECT_EQ(errorOf([] { com::createObject("Test.Restore"); }), 429);
        }
    }
    com::createObject("Test.Restore");
    EXPECT_EQ(which, 1);
    com::ClassRegistry::instance().remove("Test.Restore");
}

TEST(LateBinding, ByReferenceArgumentsReachTheCallersVariable) {
    auto obj = std::make_shared<fakes::LambdaObject>();
    obj->on("Fill", [](com::InvokeKind, com::Args a) {
        a[0].get() = com::Variant("filled");
        a[1].get() = com::Variant("ignored");
        return com::Variant(std::int32_t{a[0].isByRef() ? 1 : 0});
    });
    com::Variant mine("before"), other("kept");
    std::vector<com::Arg> args{com::Arg::byRef(mine), com::Arg(other)};
    EXPECT_EQ(com::toInt32(com::callMethod(obj, "Fill", args)), 1);
    EXPECT_EQ(mine.str(), "filled");
    EXPECT_EQ(other.str(), "kept");
}
