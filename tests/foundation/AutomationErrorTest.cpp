// com::currentError: what a trapped exception becomes at an operation boundary. Only an
// automation error's own description reaches the user; any other exception's text (a
// server's, a program's) goes to the log line on standard error.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "com/AutomationError.h"

namespace {

com::AutomationError trapped(const std::function<void()>& f, std::string& logged) {
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (...) {
        com::AutomationError e = com::currentError("QelImport");
        logged = testing::internal::GetCapturedStderr();
        return e;
    }
    logged = testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "nothing was thrown";
    return com::AutomationError(0, "");
}

TEST(CurrentError, OnlyAnAutomationErrorsDescriptionReachesTheMessage) {
    const std::string serverText = "duplicate key value violates unique constraint \"qel_stock_count_live\"\nDETAIL: x";
    struct Case {
        const char* kind;
        std::function<void()> raise;
        std::int32_t number;
        std::string source, description, logged;
    };
    const Case cases[] = {
        {"automation error", [] { throw com::AutomationError(13, "Save", "类型不匹配：第3行"); }, 13, "Save",
         "类型不匹配：第3行", ""},
        {"server text", [&] { throw std::runtime_error(serverText); }, 5, "QelImport", "无效的过程调用或参数",
         "[QelImport] duplicate key value violates unique constraint \"qel_stock_count_live\" DETAIL: x\n"},
        {"program text", [] { throw std::out_of_range("NVX.Vector: no such item"); }, 5, "QelImport",
         "无效的过程调用或参数", "[QelImport] NVX.Vector: no such item\n"},
        {"memory", [] { throw std::bad_alloc(); }, 7, "QelImport", "内存不足", ""},
        {"not an exception", [] { throw 42; }, 5, "QelImport", "无效的过程调用或参数", ""},
    };
    for (const Case& c : cases) {
        std::string logged;
        const com::AutomationError e = trapped(c.raise, logged);
        EXPECT_EQ(e.number(), c.number) << c.kind;
        EXPECT_EQ(e.source(), c.source) << c.kind;
        EXPECT_EQ(e.description(), c.description) << c.kind;
        EXPECT_EQ(logged, c.logged) << c.kind;
    }
}

}  // namespace
