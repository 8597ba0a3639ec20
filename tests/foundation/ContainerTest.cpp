#include <gtest/gtest.h>

#include <string>

#include "com/AutomationError.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

using com::Variant;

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
    EXPECT_EQ(d->find("missing"), nullptr);
}

// Keys set in any order, before and after the one set last, on a clone and after
// RemoveAll: each key is held once, in the order it first came, with its last value.
TEST(Dictionary, SetValueInAnyOrderHoldsEachKeyOnce) {
    const nvx::Key k[4] = {nvx::Key("a"), nvx::Key("b"), nvx::Key("c"), nvx::Key("d")};
    auto d = nvx::Dictionary::create();
    for (int i : {0, 1, 2, 3, 2, 0, 3, 1, 1, 0}) d->SetValue(k[i], Variant(std::int32_t{i * 10}));
    auto c = d->Clone();
    for (int i : {3, 0, 2}) c->SetValue(k[i], Variant(std::int32_t{i}));
    d->RemoveAll();
    for (int i : {2, 2, 1}) d->SetValue(k[i], Variant(std::int32_t{i}));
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
    d->SetValue("a", Variant("2"));
    d->SetValue("b", Variant("3"));
    d->RemoveAll();
    EXPECT_EQ(d->Count(), 0);
    ASSERT_EQ(c->Count(), 1);
    EXPECT_EQ(c->find("a")->str(), "1");
}

TEST(Dictionary, RecordsShareOneCopyOfEachKeyText) {
    nvx::Key key("结存数量");
    auto a = nvx::Dictionary::create();
    auto b = nvx::Dictionary::create();
    a->SetValue(key, Variant(1.0));
    b->SetValue("结存数量", Variant(2.0));
    EXPECT_EQ(&a->entries()[0].first.text(), &b->entries()[0].first.text());
    EXPECT_EQ(&a->Clone()->entries()[0].first.text(), &key.text());
}

TEST(Containers, LateBoundMembers) {
    auto d = nvx::Dictionary::create();
    com::ObjectPtr obj = d;
    com::callMethod(obj, "SetValue", {com::Arg(Variant("k")), com::Arg(Variant(std::int32_t{5}))});
    EXPECT_EQ(com::toInt32(com::getProperty(obj, "Count")), 1);
    EXPECT_EQ(com::toInt32(com::getProperty(obj, "Value", {com::Arg(Variant("k"))})), 5);
    EXPECT_EQ(com::toText(com::getProperty(obj, "Key", {com::Arg(Variant(std::int32_t{1}))})), "k");
    auto clone = com::callMethod(obj, "Clone").as<nvx::Dictionary>();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone, d);

    auto v = nvx::Vector::create();
    com::ObjectPtr vo = v;
    com::callMethod(vo, "Add", {com::Arg(Variant(com::ObjectPtr(d)))});
    auto vc = com::callMethod(vo, "Clone").as<nvx::Vector>();
    v->RemoveAll();
    ASSERT_EQ(vc->Count(), 1);
    EXPECT_EQ(vc->at(0).as<nvx::Dictionary>(), d);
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
