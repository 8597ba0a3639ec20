#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "com/AutomationError.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

using com::Variant;

// Four calls leave three entries: the second SetValue of 商品编号 replaces the value in the slot the
// key already has, so the key stays at index 1.
TEST(Dictionary, SetValueInsertsOrReplacesKeepingInsertionOrder) {
    auto d = nvx::Dictionary::create();
    d->SetValue("RowNo", Variant(std::int32_t{2}));
    d->SetValue("商品编号", Variant("A001"));
    d->SetValue("备注", Variant());  // an empty value is stored and counts
    d->SetValue("商品编号", Variant("A002"));
    ASSERT_EQ(d->Count(), 3);
    EXPECT_EQ(d->entries()[0].first.text(), "RowNo");
    EXPECT_EQ(d->entries()[1].first.text(), "商品编号");
    EXPECT_EQ(d->find("商品编号")->str(), "A002");
    EXPECT_TRUE(d->find("备注")->isEmpty());
    // An absent key gives a result that tests false, which keeps it apart from 备注 above, where
    // find succeeds and the value found is empty.
    EXPECT_FALSE(d->find("missing"));
}

// Keys set in any order, before and after the one set last, on a clone and after
// RemoveAll: each key is held once, in the order it first came, with its last value.
TEST(Dictionary, SetValueInAnyOrderHoldsEachKeyOnce) {
    const nvx::Key k[4] = {nvx::Key("a"), nvx::Key("b"), nvx::Key("c"), nvx::Key("d")};
    auto d = nvx::Dictionary::create();
    // The value depends on the index alone, so repeats write the same number again and the source
    // ends as a=0 b=10 c=20 d=30.
    for (int i : {0, 1, 2, 3, 2, 0, 3, 1, 1, 0}) d->SetValue(k[i], Variant(std::int32_t{i * 10}));
    auto c = d->Clone();
    // The clone gets d=3, a=0 and c=2 in that order; b is not set and keeps 10, and the order
    // stays a b c d.
    for (int i : {3, 0, 2}) c->SetValue(k[i], Variant(std::int32_t{i}));
    d->RemoveAll();
    // After RemoveAll the old order is forgotten: c comes first now and is set twice, then b,
    // which gives "c=2 b=1".
    for (int i : {2, 2, 1}) d->SetValue(k[i], Variant(std::int32_t{i}));
    // i4 throws on a value of another kind, so this helper fits only records whose values are all
    // Int32.
    auto texts = [](const nvx::Dictionary& x) {
        std::string s;
        for (const auto& [key, v] : x.entries()) s += key.text() + "=" + std::to_string(v.i4()) + " ";
        return s;
    };
    EXPECT_EQ(texts(*c), "a=0 b=10 c=2 d=3 ");
    EXPECT_EQ(texts(*d), "c=2 b=1 ");
}

TEST(Dictionary, CloneIsIndependentOfLaterChanges) {
    auto d = nvx::Dictionary::create();
    d->SetValue("a", Variant("1"));
    auto c = d->Clone();
    // The source is changed in three ways after the clone was taken: a value replaced, a key
    // added, and everything removed. The clone must show none of them.
    d->SetValue("a", Variant("2"));
    d->SetValue("b", Variant("3"));
    d->RemoveAll();
    EXPECT_EQ(d->Count(), 0);
    // ASSERT rather than EXPECT, because the next line dereferences what find returns and must not
    // run on an empty clone.
    ASSERT_EQ(c->Count(), 1);
    EXPECT_EQ(c->find("a")->str(), "1");
}

TEST(Dictionary, RecordsShareOneCopyOfEachKeyText) {
    nvx::Key key("结存数量");
    auto a = nvx::Dictionary::create();
    auto b = nvx::Dictionary::create();
    a->SetValue(key, Variant(1.0));
    b->SetValue("结存数量", Variant(2.0));
    // The addresses are compared, not the contents. One record was given the Key and the other a
    // plain literal, so equal addresses mean that the literal was resolved to the text already
    // held.
    EXPECT_EQ(&a->entries()[0].first.text(), &b->entries()[0].first.text());
    // The clone is a temporary that lives until the end of this statement, long enough for the
    // comparison.
    EXPECT_EQ(&a->Clone()->entries()[0].first.text(), &key.text());
}

TEST(Containers, LateBoundMembers) {
    auto d = nvx::Dictionary::create();
    com::ObjectPtr obj = d;
    com::callMethod(obj, "SetValue", {com::Arg(Variant("k")), com::Arg(Variant(std::int32_t{5}))});
    EXPECT_EQ(com::toInt32(com::getProperty(obj, "Count")), 1);
    EXPECT_EQ(com::toInt32(com::getProperty(obj, "Value", {com::Arg(Variant("k"))})), 5);
    // The late-bound Key counts positions from 1, so 1 is the first key here, while entries(),
    // keyAt and at count from 0.
    EXPECT_EQ(com::toText(com::getProperty(obj, "Key", {com::Arg(Variant(std::int32_t{1}))})), "k");
    auto clone = com::callMethod(obj, "Clone").as<nvx::Dictionary>();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone, d);

    auto v = nvx::Vector::create();
    com::ObjectPtr vo = v;
    // The vector holds a reference to d itself. Cloning the vector copies that reference and not
    // the dictionary, which is why the check on vc below expects the very same pointer.
    com::callMethod(vo, "Add", {com::Arg(Variant(com::ObjectPtr(d)))});
    auto vc = com::callMethod(vo, "Clone").as<nvx::Vector>();
    v->RemoveAll();
    ASSERT_EQ(vc->Count(), 1);
    EXPECT_EQ(vc->at(0).as<nvx::Dictionary>(), d);
    // The vector was emptied above, so even position 1 is past its end. The late-bound call
    // reports this as an AutomationError, unlike the C++ at, which throws std::out_of_range.
    EXPECT_THROW(com::getProperty(vo, "Item", {com::Arg(Variant(std::int32_t{1}))}), com::AutomationError);
}

TEST(Dictionary, CloneAndRemoveAllEqualsCloneThenRemoveAll) {
    auto d = nvx::Dictionary::create();
    d->SetValue("RowNo", Variant(std::int32_t{7}));
    d->SetValue("批号", Variant("L2004A"));
    auto c = d->CloneAndRemoveAll();
    EXPECT_EQ(d->Count(), 0);
    ASSERT_EQ(c->Count(), 2);
    EXPECT_EQ(c->entries()[1].first.text(), "批号");
    EXPECT_EQ(c->find("批号")->str(), "L2004A");
    d->SetValue("RowNo", Variant(std::int32_t{8}));  // the emptied one is reused, the clone untouched
    EXPECT_EQ(com::toInt32(*c->find("RowNo")), 7);
}

namespace {

// One value of every type the records hold, numbers and texts of every size class around
// the packed form's limits (2- and 3-byte whole numbers, numbers held as 4-byte hundredths,
// inline length, 4-byte length, a record beyond 64 KiB), and a text with a NUL in it.
std::vector<Variant> sampleValues() {
    std::vector<Variant> v{Variant(),
                           Variant::null(),
                           Variant(std::int16_t{-3}),
                           Variant(std::int32_t{-70000}),
                           Variant(std::int32_t{32767}),
                           Variant(std::int32_t{-32768}),
                           Variant(std::int32_t{32768}),
                           Variant(std::int32_t{65535}),
                           Variant(std::int32_t{65536}),
                           Variant(std::int32_t{-32769}),
                           Variant(std::int32_t{16777215}),
                           Variant(std::int32_t{16777216}),
                           Variant(12.3456),
                           Variant(12.5),
                           Variant(-21474836.48),
                           Variant(2147483648.0),
                           Variant::date(45000.5),
                           Variant::date(45000),
                           Variant::boolean(true),
                           Variant::boolean(false),
                           Variant::error(com::kParamNotFound),
                           Variant::nothing(),
                           Variant(com::ObjectPtr(nvx::Vector::create())),
                           Variant(std::string("a\0b", 3))};
    for (std::size_t n : {0, 1, 13, 14, 15, 16, 254, 255, 256, 70000}) v.emplace_back(std::string(n, 'x') + "货");
    v.emplace_back(std::string());
    return v;
}

// Gives the type and, for a text, its size instead of its content, which keeps messages short even
// for the 70003-byte sample. str is called only after isText, because it throws on any other kind.
std::string describe(const Variant& v) {
    return std::string(com::typeName(v.type())) + (v.isText() ? "(" + std::to_string(v.str().size()) + ")" : "");
}

}  // namespace

// Every value overwritten with every other, between two neighbours: each reads back as
// set, through find, entries and forEach, and the neighbours are untouched.
TEST(Dictionary, EveryValueOverwritesEveryOtherInPlace) {
    // The list has 29 values, so the loops below cover 841 pairs, including each value overwritten
    // by itself.
    const std::vector<Variant> values = sampleValues();
    for (const Variant& a : values) {
        for (const Variant& b : values) {
            auto d = nvx::Dictionary::create();
            d->SetValue("before", Variant("前"));
            d->SetValue("k", a);
            // This entry comes after k, so it is the one to show damage if a longer or shorter new
            // value shifted or overran what follows.
            d->SetValue("after", Variant(std::int32_t{12345}));
            ASSERT_EQ(*d->find("k"), a) << describe(a);
            // Taken while k still holds a, so that the overwrite on the next line can be checked
            // against a clone made before it.
            auto c = d->Clone();
            d->SetValue("k", b);
            ASSERT_EQ(d->Count(), 3);
            EXPECT_EQ(*d->find("k"), b) << describe(a) << " -> " << describe(b);
            EXPECT_EQ(d->entries()[1].second, b);
            EXPECT_EQ(*d->find("before"), Variant("前"));
            EXPECT_EQ(*d->find("after"), Variant(std::int32_t{12345})) << describe(a) << " -> " << describe(b);
            EXPECT_EQ(*c->find("k"), a) << "the clone keeps " << describe(a);
            std::vector<Variant> seen;
            // The view is turned into a Variant inside the callback, so seen owns its values and
            // does not depend on the record.
            d->forEach([&](const nvx::Key&, const nvx::ValueView& v) { seen.push_back(v.toVariant()); });
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_EQ(seen[1], b);
        }
    }
}

// Numbers and dates read back bit for bit, those held in two, three or four bytes (whole
// numbers, tenths, hundredths, at each width's limits) as well as those that must keep eight.
TEST(Dictionary, NumbersAndDatesReadBackBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,   -0.0,         1.0,           -1.0,         0.1,          0.05,
                             0.005, 9 * 3.1,      3 * 3.1,       1.25 * 777,   500.5,        21474836.47,
                             -21474836.48,        2147483647.0,  -2147483648.0, 2147483648.0, 214748364.8,
                             1e-300,              4.9e-324,      1e300,        nan,          -nan,
                             inf,                 -inf,          45000.0,      45000.25,     2958465.0,
                             0.1 + 0.2,           123456.78,     -0.01,        32767.0,      32768.0,
                             -32768.0,            -32769.0,      8388607.0,    8388608.0,    -8388608.0,
                             -8388609.0,          3276.7,        3276.8,       -3276.8,      -3276.9,
                             83886.07,            83886.08,      -83886.08,    -83886.09,    327.67,
                             327.68};
    const std::int32_t whole[] = {0, 65535, 65536, 65537, 1000001, 16777215, 16777216, -65536, INT32_MIN, INT32_MAX};
    auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    auto d = nvx::Dictionary::create();
    for (double x : values) {
        d->SetValue("n", Variant(x));
        d->SetValue("d", Variant::date(x));
        d->SetValue("after", Variant("后"));
        auto c = d->Clone();
        for (const auto& r : {d, c}) {
            const Variant n = *r->find("n"), t = *r->find("d");
            ASSERT_EQ(n.type(), com::VarType::R8);
            ASSERT_EQ(t.type(), com::VarType::Date);
            EXPECT_EQ(bits(n.r8()), bits(x)) << x;
            EXPECT_EQ(bits(t.dateValue()), bits(x)) << x;
            EXPECT_EQ(*r->find("after"), Variant("后")) << x;
        }
        d->RemoveAll();
    }
    for (std::int32_t i : whole) {
        d->SetValue("i", Variant(i));
        d->SetValue("after", Variant(std::int16_t{7}));
        const auto c = d->CloneAndRemoveAll();
        EXPECT_EQ(*c->find("i"), Variant(i)) << i;
        EXPECT_EQ(*c->find("after"), Variant(std::int16_t{7})) << i;
    }
}

TEST(Dictionary, ForEachHandsOutTextsAsViewsOfTheRecord) {
    auto d = nvx::Dictionary::create();
    d->SetValue("RowNo", Variant(std::int32_t{9}));
    d->SetValue("商品名称", Variant(std::string(40, 'n')));
    d->SetValue("备注", Variant(std::string()));
    // Key texts are copied, but the values are kept as views into the record. d must therefore
    // stay alive and unchanged until the last check on seen.
    std::vector<std::pair<std::string, nvx::ValueView>> seen;
    d->forEach([&](const nvx::Key& k, const nvx::ValueView& v) { seen.emplace_back(k.text(), v); });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "RowNo");
    EXPECT_EQ(seen[0].second.type(), com::VarType::I4);
    EXPECT_EQ(com::toInt32(seen[0].second.toVariant()), 9);
    EXPECT_TRUE(seen[1].second.isText());
    EXPECT_EQ(seen[1].second.text(), std::string(40, 'n'));
    EXPECT_TRUE(seen[2].second.isText());
    EXPECT_TRUE(seen[2].second.text().empty());
    // A view of a variant's own value reads the same.
    const Variant text("货号");
    // The view refers to the variant it was made from. text is a named variable, and the temporary
    // in the next line lives until its statement ends, so both views are read in time.
    EXPECT_EQ(nvx::ValueView(text).text(), "货号");
    EXPECT_EQ(nvx::ValueView(Variant(2.5)).toVariant(), Variant(2.5));
}

// Clones share nothing that changes: values, object references and the key layout.
TEST(Dictionary, ClonesAndTheirSourceChangeIndependently) {
    auto inner = nvx::Dictionary::create();
    auto d = nvx::Dictionary::create();
    d->SetValue("a", Variant("1"));
    d->SetValue("obj", Variant(com::ObjectPtr(inner)));
    d->SetValue("b", Variant(2.0));
    // The baseline is taken once d holds its reference to inner. Later checks count relative to
    // it: one more per living clone, one less when d lets go.
    const long refs = inner.use_count();
    {
        // The inner block bounds the lifetime of c and moved, so that the count after it can show
        // that their references were released.
        auto c = d->Clone();
        EXPECT_EQ(inner.use_count(), refs + 1);
        c->SetValue("a", Variant(std::string(300, 'c')));  // grows the clone beyond its room
        c->SetValue("c", Variant::null());
        d->SetValue("d", Variant(std::int32_t{4}));  // the source takes another key at the same place
        d->SetValue("b", Variant("22"));
        // Both sides have four keys now, the first three in common: c has a, obj, b, c and d has
        // a, obj, b, d.
        EXPECT_EQ(c->Count(), 4);
        EXPECT_EQ(c->entries()[3].first.text(), "c");
        EXPECT_EQ(c->find("a")->str(), std::string(300, 'c'));
        EXPECT_EQ(*c->find("b"), Variant(2.0));
        EXPECT_FALSE(c->Exists("d"));
        EXPECT_EQ(c->find("obj")->as<nvx::Dictionary>(), inner);
        // The reference passes from c to moved. c is empty afterwards, so the total stays at refs
        // + 1 and does not rise to refs + 2.
        auto moved = c->CloneAndRemoveAll();
        EXPECT_EQ(c->Count(), 0);
        EXPECT_EQ(moved->find("obj")->as<nvx::Dictionary>(), inner);
        EXPECT_EQ(inner.use_count(), refs + 1);
    }
    EXPECT_EQ(inner.use_count(), refs);  // the clones' references went with them
    EXPECT_EQ(d->Count(), 4);
    EXPECT_EQ(d->entries()[3].first.text(), "d");
    EXPECT_EQ(d->find("a")->str(), "1");
    EXPECT_EQ(d->find("b")->str(), "22");
    d->RemoveAll();
    EXPECT_EQ(inner.use_count(), refs - 1);
}

// Records filled in other orders than the ones before them (after RemoveAll, in new
// Dictionaries, in clones) keep their own order.
TEST(Dictionary, KeyOrderIsEachRecordsOwnAfterRemoveAllAndReAdd) {
    auto keysOf = [](const nvx::Dictionary& x) {
        std::string s;
        for (std::int32_t i = 0; i < x.Count(); ++i) s += x.keyAt(static_cast<std::size_t>(i)).text();
        return s;
    };
    auto fill = [](nvx::Dictionary& x, std::string_view keys) {
        // The view points at the loop variable and is valid only during the call, so the record
        // must keep a text of its own. The value repeats the key's text, which lets the last loop
        // of the test check that each value stayed with its key.
        for (char k : keys) x.SetValue(std::string_view(&k, 1), Variant(std::string(1, k)));
    };
    auto d = nvx::Dictionary::create();
    fill(*d, "abc");
    auto first = d->CloneAndRemoveAll();
    // Shares its first key with the earlier "abc" and then departs from it; "bca" below differs
    // from the first key on.
    fill(*d, "acb");
    auto second = d->CloneAndRemoveAll();
    fill(*d, "bca");
    auto e = nvx::Dictionary::create();
    // Follows "abc" for two keys and then takes d in place of c. f repeats the same order in a
    // second dictionary.
    fill(*e, "abd");
    auto f = nvx::Dictionary::create();
    fill(*f, "abd");
    auto g = first->Clone();
    g->RemoveAll();
    fill(*g, "cab");
    // first is extended after g was cloned from it, and g was emptied and refilled before. Neither
    // change may show in the other.
    first->SetValue("z", Variant("z"));
    EXPECT_EQ(keysOf(*first), "abcz");
    EXPECT_EQ(keysOf(*second), "acb");
    EXPECT_EQ(keysOf(*d), "bca");
    EXPECT_EQ(keysOf(*e), "abd");
    EXPECT_EQ(keysOf(*f), "abd");
    EXPECT_EQ(keysOf(*g), "cab");
    for (const auto& x : {first, second, d, e, f, g})
        for (const auto& [key, value] : x->entries()) EXPECT_EQ(value.str(), key.text());
}

TEST(Dictionary, ManyKeysBeyondAnySmallLimit) {
    constexpr int kKeys = 3000;
    auto d = nvx::Dictionary::create();
    // The second round sets the same 3000 keys to i + 1, so the count does not grow and the clones
    // below are expected to hold i + 1.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kKeys; ++i) d->SetValue("键" + std::to_string(i), Variant(std::int32_t{i + round}));
    ASSERT_EQ(d->Count(), kKeys);
    auto c = d->Clone();
    auto moved = d->CloneAndRemoveAll();
    // The emptied dictionary is refilled from the last key down, with texts instead of numbers.
    // 键2999 thus becomes its first key, while c and moved must keep the ascending order.
    for (int i = kKeys - 1; i >= 0; --i) d->SetValue("键" + std::to_string(i), Variant(std::to_string(i)));
    for (const auto& x : {c, moved}) {
        int i = 0;
        for (const auto& [key, value] : x->entries()) {
            EXPECT_EQ(key.text(), "键" + std::to_string(i));
            EXPECT_EQ(value, Variant(std::int32_t{i + 1}));
            ++i;
        }
        EXPECT_EQ(i, kKeys);
        // Position kKeys is valid because the late-bound Key counts from 1: 3000 gives the last
        // key, 键2999.
        EXPECT_EQ(com::toText(com::getProperty(x, "Key", {com::Arg(Variant(std::int32_t{kKeys}))})),
                  "键" + std::to_string(kKeys - 1));
    }
    EXPECT_EQ(d->keyAt(0).text(), "键" + std::to_string(kKeys - 1));
    EXPECT_EQ(d->find("键0")->str(), "0");
}

// Records made at once on several threads, in shared and in diverging key orders.
TEST(Dictionary, RecordsMadeOnSeveralThreadsKeepTheirKeys) {
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start, so each thread writes to its own string
    // without a lock. The slots are read after all joins.
    std::vector<std::string> failures(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            auto work = nvx::Dictionary::create();
            for (int r = 0; r < 2000; ++r) {
                // Seven different third keys per thread, 28 in all, each coming back every seven
                // rounds. Together with the alternating second key this makes the key orders of
                // the threads diverge after RowNo.
                const std::string own = "线程" + std::to_string(t) + "-" + std::to_string(r % 7);
                work->SetValue("RowNo", Variant(std::int32_t{r}));
                work->SetValue(r % 2 ? "甲" : "乙", Variant(std::int32_t{t}));
                work->SetValue(own, Variant(own));
                // Both ways leave work empty for the next round: CloneAndRemoveAll in two rounds
                // of three, Clone followed by RemoveAll in the third. Leftover keys would push the
                // next record's count above 3.
                auto rec = r % 3 ? work->CloneAndRemoveAll() : work->Clone();
                if (r % 3 == 0) work->RemoveAll();
                // The count is tested first, so a record that is short of keys is reported before
                // keyAt(2) or a dereferenced find can run on it.
                if (rec->Count() != 3 || rec->keyAt(2).text() != own || rec->find(own)->str() != own ||
                    com::toInt32(*rec->find("RowNo")) != r)
                    failures[static_cast<std::size_t>(t)] = "record " + std::to_string(r);
            }
        });
    for (auto& th : threads) th.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
}

TEST(Vector, ACloneSharesItsListUntilEitherChanges) {
    auto v = nvx::Vector::create();
    for (int i = 0; i < 3; ++i) v->Add(Variant(std::int32_t{i}));
    auto c = v->Clone();
    // First the clone changes and the source must stay at three items. Below, the source is
    // emptied and refilled, and c2 must stay at three.
    c->Add(Variant("新"));
    EXPECT_EQ(v->Count(), 3);
    EXPECT_EQ(c->Count(), 4);
    auto c2 = v->Clone();
    v->RemoveAll();
    EXPECT_EQ(c2->Count(), 3);
    EXPECT_EQ(c2->at(2), Variant(std::int32_t{2}));
    v->Add(Variant(std::int32_t{9}));
    EXPECT_EQ(v->Count(), 1);
    EXPECT_EQ(c2->Count(), 3);
    EXPECT_EQ(com::toInt32(com::getProperty(c2, "Item", {com::Arg(Variant(std::int32_t{1}))})), 0);
}

// Items of every kind come back as added, in their places, in clones too.
TEST(Vector, HoldsItemsOfEveryKindInTheirPlaces) {
    auto d = nvx::Dictionary::create();
    const std::vector<Variant> items{
        Variant(com::ObjectPtr(d)), Variant(),      Variant::nothing(), Variant("文本"), Variant(com::ObjectPtr(d)),
        Variant(std::int32_t{7}),   Variant::null()};
    auto v = nvx::Vector::create();
    for (const Variant& item : items) v->Add(item);
    auto c = v->Clone();
    // Added after the clone was taken, so v has eight items and c seven. The loop below serves
    // both and therefore asks for at least seven.
    v->Add(Variant(2.5));
    for (const auto& x : {v, c}) {
        ASSERT_GE(x->Count(), 7);
        std::size_t i = 0;
        for (const Variant& item : x->items()) {
            // The eighth item of v has no counterpart in items, so it is counted here and compared
            // after the loop.
            if (i < items.size()) {
                EXPECT_EQ(item, items[i]) << i;
            }
            ++i;
        }
        EXPECT_EQ(i, static_cast<std::size_t>(x->Count()));
        EXPECT_EQ(x->items().toVector().size(), i);
        // A "nothing" value is still of the object kind, but there is no object in it.
        EXPECT_TRUE(x->at(2).isObject());
        EXPECT_FALSE(x->at(2).objectOrNull());
    }
    EXPECT_EQ(v->at(7), Variant(2.5));
    // Indexes start at 0, so 7 is the eighth item: present in v, one past the end in c.
    EXPECT_THROW(c->at(7), std::out_of_range);
}
