/*
 * Tests object creation by ProgID, late-bound calls, the ASCII text helpers, the JSON string
 * writer and the huge page advice for the heap. The class registry is shared by the whole process,
 * so the tests that register a class also take it out again, by a scoped object or an explicit
 * remove. errorOf turns a raised AutomationError into its number for comparison. The heap test
 * reads Linux's own view of the process and skips itself where that cannot show a result.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "HostFakes.h"
#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/HeapAdvice.h"
#include "com/JsonText.h"

namespace {
// Returns 0 when nothing was raised, so a comparison with an expected number fails in that case
// too. Exceptions of other types pass through and fail the test.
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
    // A null object is reported with its own number, 91, and not as a missing member, 438.
    EXPECT_EQ(errorOf([] { com::callMethod(nullptr, "Anything"); }), 91);
}

TEST(ClassRegistry, ScopedRegistrationRestoresWhatWasThere) {
    int which = 0;
    // This registration has no scope to end it, hence the remove on the last line. The factory
    // holds a reference to the local variable which, so it must not stay registered after the test
    // returns.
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
            // Hides the class while the override is in force. The scopes end in reverse order:
            // first the override comes back, then the factory added at the start, which sets which
            // to 1.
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
        // The second argument was passed by value, so this write reaches only the Arg's own copy
        // and other stays "kept".
        a[1].get() = com::Variant("ignored");
        return com::Variant(std::int32_t{a[0].isByRef() ? 1 : 0});
    });
    com::Variant mine("before"), other("kept");
    std::vector<com::Arg> args{com::Arg::byRef(mine), com::Arg(other)};
    EXPECT_EQ(com::toInt32(com::callMethod(obj, "Fill", args)), 1);
    EXPECT_EQ(mine.str(), "filled");
    EXPECT_EQ(other.str(), "kept");
}

// The one case fold and the one trim every layer uses: ASCII letters only, U+0020 only.
TEST(AsciiText, FoldsOnlyAsciiLettersAndTrimsOnlyOrdinarySpaces) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"Workbook", "WORKBOOK", true},
        {"sqlite:", "SQLite:", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"É", "é", false},
        {"[", "{", false},  // '[' + 32 is '{'
        {"商品", "商品", true},
    };
    for (const Case& c : cases) EXPECT_EQ(com::equalsAsciiNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_TRUE(com::equalsAsciiNoCase(std::u16string_view(u"Workbook"), "WORKBOOK"));
    EXPECT_FALSE(com::equalsAsciiNoCase(std::u16string_view(u"Bookı"), "booki"));  // U+0131 is no i
    EXPECT_TRUE(com::startsWithAsciiNoCase("PostgreSQL://h/db", "postgresql://"));
    EXPECT_FALSE(com::startsWithAsciiNoCase("postgres", "postgresql://"));

    EXPECT_EQ(com::trimSpaces("  商品编号 "), "商品编号");
    EXPECT_EQ(com::trimSpaces("   "), "");
    EXPECT_EQ(com::trimSpaces("\t1\u00A0"), "\t1\u00A0");
    EXPECT_EQ(com::trimSpaces("\u3000备注"), "\u3000备注");
}

// The one JSON string writer of the save records and the host's received calls.
TEST(JsonText, EscapesQuotesBackslashesAndControlsAndKeepsUtf8) {
    // The row of control characters states its length of 3, because its last character is a NUL
    // that would end a plain literal.
    const struct {
        std::string_view text, json;
    } cases[] = {
        {"", R"("")"},
        {"商品\"编号\"", R"("商品\"编号\"")"},
        {"C:\\价格.xls", R"("C:\\价格.xls")"},
        {"a\r\nb\tc", R"("a\r\nb\tc")"},
        {std::string_view("\x01\x1F\0", 3), R"("\u0001\u001f\u0000")"},
        {"\x7F\xC3\xA9", "\"\x7F\xC3\xA9\""},  // DEL and é pass as they are
    };
    for (const auto& c : cases) {
        // The output starts with some text, to show that the writer appends and does not replace
        // what is there.
        std::string out = "x:";
        com::appendJsonString(out, c.text);
        EXPECT_EQ(out, "x:" + std::string(c.json)) << c.json;
    }
}

namespace {
// Bytes of [from, to) in mappings that carry the huge page advice ("hg" in VmFlags).
std::uintptr_t AdvisedBytes(std::uintptr_t from, std::uintptr_t to) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::uintptr_t start = 0, end = 0, advised = 0;
    while (std::getline(smaps, line)) {
        std::uintptr_t a = 0, b = 0;
        char dash = 0;
        std::istringstream range(line);
        // A mapping's header starts with two hex addresses joined by a dash. The dash test matters
        // because a line such as "Anonymous:" also starts with a hex digit, A, but goes on with an
        // n. The range is kept until that mapping's VmFlags line comes.
        if (range >> std::hex >> a >> dash >> b && dash == '-') {
            start = a;
            end = b;
        } else if (line.rfind("VmFlags:", 0) == 0 && end > from && start < to &&
                   (line + " ").find(" hg ") != std::string::npos) {
            // Counts only the overlap. For a range of 100 to 200 and a mapping of 150 to 300 it
            // adds 200 - 150 = 50. The condition above ensures that the two overlap, so the
            // unsigned difference cannot wrap.
            advised += std::min(end, to) - std::max(start, from);
        }
    }
    return advised;
}
// sbrk(0) returns the current program break without moving it.
std::uintptr_t HeapEnd() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }
}  // namespace

TEST(HeapAdvice, WhatTheHeapGrowsByInAScopeIsAdvisedForHugePages) {
    std::string modes;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), modes);
    // The kernel puts the mode in force in brackets. An empty line means that the file could not
    // be read.
    if (modes.empty() || modes.find("[never]") != std::string::npos) GTEST_SKIP() << "no transparent huge pages";
    std::vector<std::unique_ptr<char[]>> blocks;  // records' worth: many small blocks
    // Room for the 100000 blocks of the first phase and up to 2000000 of the second, so the
    // pointer array is never reallocated while the heap is being measured.
    blocks.reserve(2200000);
    auto allocate = [&] {
        for (int i = 0; i < 100000; ++i) {
            blocks.emplace_back(new char[200]);
            com::noteHeapGrowth();
        }
    };
    // Held in an optional so that the scope can end in mid-test while the blocks stay allocated.
    std::optional<com::HugeHeapScope> scope(std::in_place);
    const std::uintptr_t before = HeapEnd();
    allocate();
    const std::uintptr_t after = HeapEnd();
    if (after <= before) GTEST_SKIP() << "this allocator does not take the heap from the program break";
    const std::uintptr_t advised = AdvisedBytes(before, after);
    EXPECT_GE(advised, (after - before) / 2) << "advised " << advised << " of " << (after - before) << " bytes";

    // After the scope the heap grows in small steps again, and without the advice.
    scope.reset();
    std::uintptr_t grown = after;
    // Memory left over from the scope is used up first, so the loop allocates until the break
    // moves for the first time. The bound ends it if that never happens, and the ASSERT below then
    // fails.
    for (int i = 0; i < 2000000 && grown == after; ++i) {
        blocks.emplace_back(new char[200]);
        com::noteHeapGrowth();
        grown = HeapEnd();
    }
    ASSERT_GT(grown, after);
    EXPECT_LT(grown - after, 8u << 20) << "grew by " << (grown - after) << " bytes for 200";
    EXPECT_EQ(AdvisedBytes(after, grown), 0u);
}
