// The COM bridge: values both ways, calls through IDispatch both ways, errors through
// EXCEPINFO, identity across the boundary, and the class registry's way to COM.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VariantPrinter.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "nvx/Dictionary.h"
#include "win32/ComClasses.h"
#include "win32/ComRef.h"
#include "win32/DispatchObject.h"
#include "win32/Dispatcher.h"
#include "win32/Identity.h"
#include "win32/Text.h"
#include "win32/UnavailableObject.h"
#include "win32/VariantBridge.h"

namespace {

using com::Variant;

// Echo(x) returns x; Bump(x) changes the caller's variable; Fail(n) raises n;
// Label is a property that can be put.
class Probe final : public com::Object {
public:
    enum : com::DispId { kEcho = 1, kBump = 2, kFail = 3, kLabel = 4, kJoin = 5, kNest = 6 };
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override {
        switch (id) {
        case kEcho: expectArgs(args, 1, 1); return args[0].get();
        case kBump:
            expectArgs(args, 1, 1);
            if (args[0].get().isText())
                args[0].get() = Variant(args[0].get().str() + "！");
            else
                args[0].get() = Variant(com::toInt32(args[0].get()) + 1);
            return {};
        case kFail: throw com::AutomationError(com::toInt32(args[0].get()), "Probe", "探针失败");
        case kJoin: {  // every argument's text, each followed by ';'; by-reference ones get 改 before them
            std::string all;
            for (com::Arg& a : args) {
                all += com::toText(a.get()) + ";";
                if (a.isByRef()) a.get() = Variant("改" + com::toText(a.get()));
            }
            return Variant(all);
        }
        case kNest: {  // Nest(a, b): a, then what Echo(b) through `back` answered, while a's call runs
            expectArgs(args, 2, 2);
            const Variant answer = com::callMethod(back, "Echo", {com::Arg(args[1].get())});
            return Variant(com::toText(args[0].get()) + "|" + com::toText(answer));
        }
        case kLabel:
            if (kind == com::InvokeKind::PropertyPut) {
                label = args.back().get();
                return {};
            }
            return label;
        }
        raiseMemberNotFound();
    }
    std::string_view className() const override { return "Probe"; }
    Variant label;
    com::ObjectPtr back;  // what Nest calls

protected:
    std::span<const com::Member> members() const override {
        static constexpr com::Member m[] = {{"Echo", kEcho}, {"Bump", kBump}, {"Fail", kFail}, {"Label", kLabel}, {"Join", kJoin},
                                            {"Nest", kNest}};
        return m;
    }
};

// A Probe seen from the other side: our dispatcher, called through a DispatchObject as
// any foreign IDispatch would be (made directly, so that the bridge does not unwrap it).
struct Across {
    // The order of the members matters: they are initialised from top to bottom, and each is made
    // from the one before it.
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    IDispatch* disp = win32::dispatchFor(probe);
    std::shared_ptr<win32::DispatchObject> remote = std::make_shared<win32::DispatchObject>(disp);
    // Gives back the reference that dispatchFor returned. The body runs before the members are
    // destroyed, so the probe still exists at this point.
    ~Across() { disp->Release(); }
};

// The values are picked to expose a wrong conversion: 65536 does not fit 16 bits, 45000.25 has a
// time of day (06:00) besides the date, and Empty, Null, "" and Nothing must stay four different
// things.
std::vector<Variant> everyKind(const com::ObjectPtr& obj) {
    return {Variant(),
            Variant::null(),
            Variant(std::int16_t{-7}),
            Variant(std::int32_t{65536}),
            Variant(-1234.5),
            Variant::date(45000.25),
            Variant(""),
            Variant("商品编号 ABC"),
            Variant::boolean(true),
            Variant::boolean(false),
            Variant::error(2042),
            Variant::nothing(),
            Variant(obj)};
}

TEST(VariantBridge, EveryKindRoundTripsThroughVariant) {
    auto probe = std::make_shared<Probe>();
    for (const Variant& v : everyKind(probe)) {
        VARIANT raw;
        win32::toVariant(v, &raw);
        Variant back = win32::fromVariant(raw);
        VariantClear(&raw);
        EXPECT_EQ(back.type(), v.type()) << com::typeName(v.type());
        EXPECT_EQ(back, v);
    }
}

// Automation's True has all 16 bits set. With 1 instead, a client that negates bitwise would get
// -2, which again counts as true.
TEST(VariantBridge, BooleansAreAutomationBooleans) {
    VARIANT raw;
    win32::toVariant(Variant::boolean(true), &raw);
    EXPECT_EQ(V_VT(&raw), VT_BOOL);
    EXPECT_EQ(V_BOOL(&raw), VARIANT_TRUE);  // -1, not 1
}

TEST(VariantBridge, OtherKindsAndReferencesBecomeOurs) {
    LONG i4 = 42;
    BSTR text = SysAllocString(L"批号");
    VARIANT inner;
    VariantInit(&inner);
    V_VT(&inner) = VT_R8;
    V_R8(&inner) = 2.5;
    struct Case {
        VARIANT raw;
        Variant expected;
    };
    std::vector<Case> cases(7);
    for (auto& c : cases) VariantInit(&c.raw);
    V_VT(&cases[0].raw) = VT_UI1;
    V_UI1(&cases[0].raw) = 200;
    cases[0].expected = Variant(std::int16_t{200});
    V_VT(&cases[1].raw) = VT_I8;
    V_I8(&cases[1].raw) = 5000000000LL;
    cases[1].expected = Variant(5e9);
    V_VT(&cases[2].raw) = VT_R4;
    V_R4(&cases[2].raw) = 0.5f;
    cases[2].expected = Variant(0.5);
    V_VT(&cases[3].raw) = VT_CY;
    V_CY(&cases[3].raw).int64 = 123450;
    cases[3].expected = Variant(12.345);
    V_VT(&cases[4].raw) = VT_BYREF | VT_I4;
    V_I4REF(&cases[4].raw) = &i4;
    cases[4].expected = Variant(std::int32_t{42});
    V_VT(&cases[5].raw) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&cases[5].raw) = &text;
    cases[5].expected = Variant("批号");
    V_VT(&cases[6].raw) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&cases[6].raw) = &inner;
    cases[6].expected = Variant(2.5);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Variant got = win32::fromVariant(cases[i].raw);
        EXPECT_EQ(got, cases[i].expected) << "case " << i;
    }
    SysFreeString(text);

    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT arr;
    VariantInit(&arr);
    V_VT(&arr) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&arr) = array;
    try {
        win32::fromVariant(arr);
        ADD_FAILURE() << "an array was taken";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), com::err::TypeMismatch);
    }
    VariantClear(&arr);
}

TEST(Bridge, CallsCarryEveryKindAndByReferenceArgumentsComeBack) {
    Across a;
    for (const Variant& v : everyKind(a.probe)) {
        Variant back = com::callMethod(a.remote, "echo", {com::Arg(v)});
        EXPECT_EQ(back, v);
    }
    Variant n(std::int32_t{41}), s("数量");
    com::callMethod(a.remote, "Bump", {com::Arg::byRef(n)});
    com::callMethod(a.remote, "Bump", {com::Arg::byRef(s)});
    EXPECT_EQ(n, Variant(std::int32_t{42}));
    EXPECT_EQ(s, Variant("数量！"));

    com::putProperty(a.remote, "Label", Variant("仓库"));
    EXPECT_EQ(a.probe->label, Variant("仓库"));
    EXPECT_EQ(com::getProperty(a.remote, "Label"), Variant("仓库"));
}

// A caller may pass a pointer to a plain LONG or BSTR instead of a VARIANT. The result must then
// be written in that type: the count goes from 9 to 10, and the string is replaced in place.
TEST(Bridge, TypedByReferenceVariablesOfTheCallerAreWritten) {
    auto probe = std::make_shared<Probe>();
    IDispatch* disp = win32::dispatchFor(probe);
    LONG count = 9;
    BSTR text = SysAllocString(L"原文");
    VARIANT args[1];
    for (int round = 0; round < 2; ++round) {
        VariantInit(&args[0]);
        if (round == 0) {
            V_VT(&args[0]) = VT_BYREF | VT_I4;
            V_I4REF(&args[0]) = &count;
        } else {
            V_VT(&args[0]) = VT_BYREF | VT_BSTR;
            V_BSTRREF(&args[0]) = &text;
        }
        // One positional argument and no named ones.
        DISPPARAMS params{args, nullptr, 1, 0};
        // The caller may pass null for the result, the error details and the argument index when
        // it does not want them; Invoke must accept that.
        ASSERT_EQ(disp->Invoke(Probe::kBump, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    }
    EXPECT_EQ(count, 10);
    EXPECT_EQ(win32::narrow(text), "原文！");
    // Frees whichever string the variable holds by now, which is the one the call put there.
    SysFreeString(text);
    disp->Release();
}

TEST(Bridge, AutomationErrorsCrossBothWays) {
    Across a;
    struct Case {
        std::int32_t number;
        HRESULT scode;
    };
    // A small error number travels in the low 16 bits of 0x800A0000: 13 is 0x000D and 449 is
    // 0x01C1. A number that is already a failure code, such as 0x80040E57, passes unchanged.
    const Case cases[] = {{13, static_cast<HRESULT>(0x800A000Du)},
                          {449, static_cast<HRESULT>(0x800A01C1u)},
                          {static_cast<std::int32_t>(0x80040E57u), static_cast<HRESULT>(0x80040E57u)}};
    for (const Case& c : cases) {
        // Raw: what a COM client sees.
        VARIANT arg;
        VariantInit(&arg);
        V_VT(&arg) = VT_I4;
        V_I4(&arg) = c.number;
        DISPPARAMS params{&arg, nullptr, 1, 0};
        EXCEPINFO info{};
        EXPECT_EQ(a.disp->Invoke(Probe::kFail, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(info.scode, c.scode);
        EXPECT_EQ(win32::narrow(info.bstrSource), "Probe");
        EXPECT_EQ(win32::narrow(info.bstrDescription), "探针失败");
        // The strings in EXCEPINFO belong to the caller once Invoke has returned.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        // Through the bridge: the same error as raised.
        try {
            // The way back must undo the mapping, so that 0x800A000D arrives as 13 again, with
            // source and description intact.
            com::callMethod(a.remote, "Fail", {com::Arg(Variant(c.number))});
            ADD_FAILURE() << "no error for " << c.number;
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.source(), "Probe");
            EXPECT_EQ(e.description(), "探针失败");
        }
    }
    try {
        com::callMethod(a.remote, "NoSuchMember");
        ADD_FAILURE() << "unknown member answered";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), com::err::MemberNotFound);
    }
}

// UTF-8 <-> UTF-16 both ways, for texts on either side of the length up to which a
// conversion is made on the stack, and into room that held a longer text before.
namespace {
// What the system's own conversions make of a text: the bridge's must give the same,
// for well-formed text and for text that is not (which gets the system's replacements).
std::wstring systemWide(std::string_view s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}
std::string systemNarrow(std::wstring_view w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}
}  // namespace

TEST(Text, ConversionsKeepEveryCharacter) {
    auto times = [](std::string_view s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const std::string texts[] = {"", "RowNo", "商品编号", "结算金额/进销差额", "A4复印纸 70g 500张/包",
                                 "\xF0\x9F\x93\xA6 箱",  // a character beyond the BMP: a surrogate pair
                                 "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
                                 "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",  // each kind's first and last
                                 times("a", 255), times("a", 256), times("a", 257), times("b", 5000),
                                 times("价", 85), times("价", 86), times("价", 87), times("价", 300),
                                 times("x价", 200), times("é", 200)};
    std::string reused = times("旧", 1000);
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.size());
        BSTR b = win32::allocBstr(t);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::wstring(b, SysStringLen(b)), systemWide(t));
        EXPECT_EQ(win32::widen(t), systemWide(t));
        EXPECT_EQ(win32::narrow(b), t);
        win32::narrowInto(b, SysStringLen(b), reused);
        EXPECT_EQ(reused, t);
        SysFreeString(b);
    }
}

TEST(Text, TextNotWellFormedGetsTheSystemsReplacements) {
    const std::string longTail(300, 'x');
    // Stray and cut-off bytes, overlong forms, a surrogate's code point, past U+10FFFF;
    // on the stack and past it.
    const std::string utf8[] = {"\xFF",
                                "a\x80" "b",
                                "价\xE4\xBB",
                                "\xC0\x80",
                                "\xC1\xBF",
                                "\xE0\x80\xAF",
                                "\xED\xA0\x80",
                                "\xF0\x80\x80\x80",
                                "\xF4\x90\x80\x80",
                                "\xF5\x80\x80\x80",
                                "\xF0\x9F\x93",
                                "价" + longTail + "\xFE",
                                longTail + "价\xED\xBF\xBF"};
    for (const std::string& t : utf8) {
        SCOPED_TRACE(t.size());
        BSTR b = win32::allocBstr(t);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::wstring(b, SysStringLen(b)), systemWide(t));
        EXPECT_EQ(win32::widen(t), systemWide(t));
        SysFreeString(b);
    }
    const std::wstring wideTail(300, L'y');
    // Lone surrogates: high at the end, high before a non-surrogate, low alone, two highs.
    const std::wstring utf16[] = {std::wstring(L"价") + wchar_t(0xD83D),
                                  std::wstring(1, wchar_t(0xD83D)) + L"a",
                                  std::wstring(1, wchar_t(0xDCA6)) + L"价",
                                  std::wstring{wchar_t(0xD83D), wchar_t(0xD83D), wchar_t(0xDCA6)},
                                  wideTail + L"价" + wchar_t(0xDFFF)};
    std::string reused = "旧的内容，比结果长得多的一段文字";
    for (const std::wstring& w : utf16) {
        SCOPED_TRACE(w.size());
        EXPECT_EQ(win32::narrow(w), systemNarrow(w));
        win32::narrowInto(w.data(), w.size(), reused);
        EXPECT_EQ(reused, systemNarrow(w));
    }
}

// A raw IDispatch whose one member hands back the text it was given, with the BSTR it
// came in; it may call back into a DispatchObject with the same text while it runs.
class TextSink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* id) override {
        return *id = 1, S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        if (p->cArgs != 1 || V_VT(&p->rgvarg[0]) != VT_BSTR) return DISP_E_TYPEMISMATCH;
        BSTR b = V_BSTR(&p->rgvarg[0]);
        seen.push_back(b);
        if (nested) {
            auto again = std::exchange(nested, nullptr);
            const Variant answer = com::callMethod(again, "Echo", {com::Arg(win32::narrow(b))});
            nestedAnswer = com::toText(answer);
            nestedSeen = seen.back();
            seen.pop_back();
        }
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocStringLen(b, SysStringLen(b));
        }
        return S_OK;
    }
    ULONG refs = 1;
    std::vector<BSTR> seen;
    com::ObjectPtr nested;  // called once, from inside the next call
    std::string nestedAnswer;
    BSTR nestedSeen = nullptr;
};

// A text passed by value call after call: from its second call on it goes as one BSTR
// made for it; the callee always reads the text it was given, whatever else was
// passed between, and a call made while another holds the BSTR gets one of its own.
TEST(Bridge, ATextPassedAgainAndAgainGoesAsOneBstrAndAlwaysReadsRight) {
    TextSink sink;
    auto remote = std::make_shared<win32::DispatchObject>(&sink);
    auto echo = [&](const std::string& t) { return com::toText(com::callMethod(remote, "Echo", {com::Arg(Variant(t))})); };

    // Many texts, some passed twice in a row, in an order that makes them meet in the
    // cache's slots: each comes back as given.
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back("字段" + std::to_string(i * 7919 % 1000));
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string& t = texts[(i * (round + 1)) % texts.size()];
            ASSERT_EQ(echo(t), t);
            if (i % 3 == 0) {
                ASSERT_EQ(echo(t), t);
            }
        }
    ASSERT_EQ(echo(std::string(100, 'L')), std::string(100, 'L'));  // past what is kept

    // Kept: the third call gets the second's BSTR, though the block it would have been
    // freed into is taken in between.
    sink.seen.clear();
    const std::string key = "结算金额/进销差额";
    echo(key);
    echo(key);
    std::vector<BSTR> blockers;
    for (int i = 0; i < 16; ++i) blockers.push_back(win32::allocBstr(key));
    echo(key);
    ASSERT_EQ(sink.seen.size(), 3u);
    EXPECT_EQ(sink.seen[2], sink.seen[1]);
    for (BSTR b : blockers) SysFreeString(b);

    // Nested: the inner call passes the same text while the outer holds the kept BSTR.
    Across inner;
    sink.nested = inner.remote;
    EXPECT_EQ(echo(key), key);
    EXPECT_EQ(sink.nestedAnswer, key);
    EXPECT_EQ(sink.refs, 2u);  // the DispatchObject's
}

// Calls with more arguments than the bridge keeps room for on the stack, by value and
// by reference mixed, texts among them.
TEST(Bridge, CallsOfManyArgumentsCarryEachInItsPlace) {
    Across a;
    for (std::size_t n : {0u, 1u, 3u, 8u, 9u, 12u}) {
        SCOPED_TRACE(n);
        std::vector<Variant> values;
        for (std::size_t i = 0; i < n; ++i)
            values.push_back(i % 2 ? Variant("第" + std::to_string(i) + "列") : Variant(static_cast<std::int32_t>(i)));
        std::vector<com::Arg> args;
        for (std::size_t i = 0; i < n; ++i)
            args.push_back(i % 3 == 2 ? com::Arg::byRef(values[i]) : com::Arg(values[i]));
        std::string expected;
        for (std::size_t i = 0; i < n; ++i) expected += com::toText(values[i]) + ";";
        const std::vector<Variant> before = values;
        EXPECT_EQ(com::callMethod(a.remote, "Join", args), Variant(expected));
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(values[i], i % 3 == 2 ? Variant("改" + com::toText(before[i])) : before[i]) << i;
    }
}

// Texts by value arrive in rooms kept from earlier calls: whatever their lengths and
// order, in a call made while another runs, and on several threads at once, each call
// reads its own text.
TEST(Bridge, TextArgumentsArriveWholeInEveryCallNestedAndOnManyThreads) {
    Across a;
    auto text = [](int who, int i) {
        return "线程" + std::to_string(who) + "第" + std::to_string(i) + "次" + std::string(static_cast<std::size_t>(i % 41), 'x');
    };
    for (int i = 0; i < 200; ++i) {
        const std::string t = text(0, 200 - i);
        ASSERT_EQ(com::callMethod(a.remote, "Echo", {com::Arg(Variant(t))}), Variant(t));
    }
    a.probe->back = a.remote;
    EXPECT_EQ(com::callMethod(a.remote, "Nest", {com::Arg(Variant(text(1, 40))), com::Arg(Variant(text(2, 30)))}),
              Variant(text(1, 40) + "|" + text(2, 30)));
    a.probe->back = nullptr;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int who = 1; who <= 4; ++who)
        threads.emplace_back([&, who] {
            for (int i = 0; i < 2000; ++i) {
                const std::string t = text(who, i);
                if (com::callMethod(a.remote, "Echo", {com::Arg(Variant(t))}) != Variant(t)) ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A result read into a variant of the caller's: texts of any length into the room of
// the one before, other kinds in their place, a failure raised as invoke raises it.
TEST(Bridge, AResultReadIntoAVariantIsTheResultWhateverItHeldBefore) {
    Across a;
    const com::BoundMember echo(a.remote, "Echo"), fail(a.remote, "Fail");
    Variant into(std::int32_t{7});
    const Variant results[] = {Variant(std::string(40, 'k') + "商品编号"), Variant("短"), Variant(std::string(300, 'z')),
                               Variant(""), Variant(-1234.5), Variant("辅助属性编号"), Variant::null(), Variant("A01")};
    for (const Variant& r : results) {
        com::Arg arg[] = {com::Arg(r)};
        echo.into(com::InvokeKind::Method, arg, into);
        EXPECT_EQ(into, r);
    }
    com::Arg number[] = {com::Arg(Variant(std::int32_t{5}))};
    try {
        fail.into(com::InvokeKind::Method, number, into);
        ADD_FAILURE() << "no error";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_EQ(e.description(), "探针失败");
    }
}

TEST(Bridge, IdentityIsKeptAcrossTheBoundary) {
    auto probe = std::make_shared<Probe>();
    IDispatch* first = win32::dispatchFor(probe);
    IDispatch* second = win32::dispatchFor(probe);
    // Asking twice for the same object must give the same pointer, since COM clients compare
    // pointers to tell objects apart.
    EXPECT_EQ(first, second);
    // One of our own dispatchers is unwrapped to the object behind it instead of being wrapped a
    // second time.
    EXPECT_EQ(win32::objectFor(first), com::ObjectPtr(probe));
    first->Release();
    second->Release();

    // A foreign object: one wrapper while it lives, and it goes back out as itself.
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"Scripting.Dictionary", &clsid), S_OK);
    IDispatch* foreign = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&foreign)),
              S_OK);
    com::ObjectPtr wrapped = win32::objectFor(foreign);
    EXPECT_EQ(win32::objectFor(foreign), wrapped);
    // Sending the wrapper out gives the original pointer with a further reference, which is why
    // both `out` and `foreign` are released although they are equal.
    IDispatch* out = win32::dispatchFor(wrapped);
    EXPECT_EQ(out, foreign);
    out->Release();
    foreign->Release();
}

TEST(ComFallback, UnknownProgIdsAreCreatedThroughCom) {
    win32::installComFallback();
    com::ObjectPtr d = com::createObject("Scripting.Dictionary");
    ASSERT_TRUE(std::dynamic_pointer_cast<win32::DispatchObject>(d));
    com::callMethod(d, "Add", {com::Arg(Variant("键")), com::Arg(Variant(std::int32_t{5}))});
    EXPECT_EQ(com::getProperty(d, "Count"), Variant(std::int32_t{1}));
    EXPECT_EQ(com::getProperty(d, "Item", {com::Arg(Variant("键"))}), Variant(std::int32_t{5}));
    try {
        com::createObject("No.Such.Class");
        ADD_FAILURE() << "an unknown class was created";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), com::err::CannotCreateObject);
    }
    com::ClassRegistry::instance().setFallback({});
}

// An IUnknown that counts its references, to see who releases what.
class Counted final : public IUnknown {
public:
    long refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
        *out = this;
        ++refs;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
};

TEST(ComRef, OwnsOneReferenceOnEveryPathOut) {
    Counted c;
    {
        win32::ComRef<IUnknown> adopted(&c);  // takes over the reference c started with
        win32::ComRef<IUnknown> shared = win32::ComRef<IUnknown>::share(&c);
        EXPECT_EQ(c.refs, 2);
        win32::ComRef<IUnknown> moved = std::move(shared);
        EXPECT_FALSE(shared);
        EXPECT_EQ(c.refs, 2);
        ASSERT_EQ(moved->QueryInterface(IID_IUnknown, adopted.outVoid()), S_OK);  // out() drops the old one first
        EXPECT_EQ(c.refs, 2);
    }
    EXPECT_EQ(c.refs, 0);
    c.refs = 1;
    try {
        win32::ComRef<IUnknown> held(&c);
        throw std::runtime_error("a call that throws");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(c.refs, 0);
    c.refs = 1;
    win32::ComRef<IUnknown> handed(&c);
    EXPECT_EQ(handed.release(), &c);  // given away: not released here
    EXPECT_EQ(c.refs, 1);
}

TEST(ComFallback, AStandInIsCreatedWhereTheSystemHasNoSuchClassAndTheReasonOtherwise) {
    // The stand-in is a registered class as any other: here one Wine has.
    struct Case {
        const char* standInProgId;
        bool made;
    } cases[] = {{"Scripting.Dictionary", true}, {"QelTest.NoSuchStandIn", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standInProgId);
        win32::installComFallback({{"QelTest.NoSuchApplication", c.standInProgId, "没有可用的测试程序"}});
        com::ObjectPtr obj;
        try {
            obj = com::createObject("QelTest.NoSuchApplication");
        } catch (const com::AutomationError& e) {
            ADD_FAILURE() << "creation raised " << e.number();
        }
        ASSERT_TRUE(obj);
        if (c.made) {
            EXPECT_TRUE(std::dynamic_pointer_cast<win32::DispatchObject>(obj));
            EXPECT_TRUE(com::getProperty(obj, "Count") == Variant(std::int32_t{0}));
            continue;
        }
        try {
            com::getProperty(obj, "Workbooks");
            ADD_FAILURE() << "the unavailable application answered";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), com::err::CannotCreateObject);
            EXPECT_EQ(e.description(), "没有可用的测试程序");
            EXPECT_EQ(e.source(), "QelTest.NoSuchApplication");
        }
    }
    com::ClassRegistry::instance().setFallback({});
}

}  // namespace

int main(int argc, char** argv) {
    // COM must be initialised on this thread before a test creates an object, and may be shut down
    // only after all tests have run.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    CoUninitialize();
    return rc;
}
