// The extension as the batch row keeps it, and its canonical form, which decides which
// earlier stock count a new one is checked against.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HostFakes.h"
#include "com/OleDate.h"
#include "hostsys/ExtensionText.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace {

com::Variant date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return com::Variant::date(*com::makeOleDate(y, m, d, h, mi, s));
}

nvx::DictionaryPtr dictionaryOf(const std::string& key, const com::Variant& value) {
    auto d = nvx::Dictionary::create();
    d->SetValue(key, value);
    return d;
}

// One row per kind of value: what the entry "k" becomes in the JSON.
TEST(ExtensionTextTest, EachKindOfValueHasOneForm) {
    auto nested = nvx::Dictionary::create();
    nested->SetValue("b", 1);
    nested->SetValue("a", "x");
    auto list = nvx::Vector::create();
    list->Add(com::Variant(std::int16_t{7}));
    list->Add(com::Variant::boolean(false));
    auto deep = nvx::Dictionary::create();
    for (int i = 0; i < 9; ++i) deep = dictionaryOf("d", com::Variant(com::ObjectPtr(deep)));
    struct Case {
        const char* what;
        com::Variant value;
        const char* json;
    } cases[] = {
        {"16-bit integer", com::Variant(std::int16_t{-12}), "-12"},
        {"32-bit integer", com::Variant(std::int32_t{2147483647}), "2147483647"},
        {"double", com::Variant(2.5), "2.5"},
        {"whole double", com::Variant(100.0), "100"},
        {"shortest double", com::Variant(0.1), "0.1"},
        {"large double", com::Variant(1e21), "1e+21"},
        {"infinity", com::Variant(std::numeric_limits<double>::infinity()), "null"},
        {"NaN", com::Variant(std::nan("")), "null"},
        {"True", com::Variant::boolean(true), "true"},
        {"False", com::Variant::boolean(false), "false"},
        {"date", date(2024, 1, 31), "\"2024-01-31 00:00:00\""},
        {"date and time", date(2024, 2, 29, 13, 5, 9), "\"2024-02-29 13:05:09\""},
        {"text", com::Variant("仓库\"W1\"\\\n"), "\"仓库\\\"W1\\\"\\\\\\n\""},
        {"empty", com::Variant(), "null"},
        {"null", com::Variant::null(), "null"},
        {"error value", com::Variant::error(static_cast<std::int32_t>(0x800A07FAu)), "null"},
        {"dictionary, in its order", com::Variant(com::ObjectPtr(nested)), "{\"b\":1,\"a\":\"x\"}"},
        {"vector", com::Variant(com::ObjectPtr(list)), "[7,false]"},
        {"nothing", com::Variant::nothing(), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hostsys::extensionToJson(dictionaryOf("k", c.value)), std::string("{\"k\":") + c.json + "}");
    }
    // Past a depth of eight a dictionary is null.
    const std::string json = hostsys::extensionToJson(deep);
    EXPECT_NE(json.find("null"), std::string::npos);
    EXPECT_EQ(json.find("{}"), std::string::npos);
}

// A host's own dictionary, read through Count, Key(i) and Value(key), in its order.
TEST(ExtensionTextTest, AHostsDictionaryIsReadLateBound) {
    const std::vector<std::pair<std::string, com::Variant>> entries = {{"日期", date(2024, 1, 31)}, {"仓库", "W1"}};
    auto host = std::make_shared<fakes::LambdaObject>();
    host->on("Count", [&](com::InvokeKind, com::Args) { return com::Variant(static_cast<std::int32_t>(entries.size())); });
    host->on("Key", [&](com::InvokeKind, com::Args a) {
        return com::Variant(entries.at(static_cast<std::size_t>(com::toInt32(a[0].get()) - 1)).first);
    });
    host->on("Value", [&](com::InvokeKind, com::Args a) {
        for (const auto& [k, v] : entries)
            if (k == com::toText(a[0].get())) return v;
        return com::Variant();
    });
    const std::string json = hostsys::extensionToJson(host);
    EXPECT_EQ(json, "{\"日期\":\"2024-01-31 00:00:00\",\"仓库\":\"W1\"}");
    // Our own dictionary with the same entries in the other order is the same count.
    auto ours = nvx::Dictionary::create();
    ours->SetValue("仓库", "W1");
    ours->SetValue("日期", date(2024, 1, 31));
    EXPECT_NE(hostsys::extensionToJson(ours), json);
    EXPECT_EQ(hostsys::canonicalExtension(hostsys::extensionToJson(ours)), hostsys::canonicalExtension(json));
}

TEST(ExtensionTextTest, TheCanonicalFormOrdersEveryObjectByItsNames) {
    struct Case {
        const char* json;
        const char* canonical;
    } cases[] = {
        {"{\"b\":1,\"a\":2}", "{\"a\":2,\"b\":1}"},
        {"{\"仓库\":\"W1\",\"日期\":\"2024-01-31\"}", "{\"仓库\":\"W1\",\"日期\":\"2024-01-31\"}"},
        {"{\"日期\":\"2024-01-31\",\"仓库\":\"W1\"}", "{\"仓库\":\"W1\",\"日期\":\"2024-01-31\"}"},
        {"{\"z\":{\"y\":[{\"b\":true,\"a\":null}],\"x\":-1.5e+21}}", "{\"z\":{\"x\":-1.5e+21,\"y\":[{\"a\":null,\"b\":true}]}}"},
        {" { \"b\" : [ ] , \"a\" : { } } ", "{\"a\":{},\"b\":[]}"},
        // Escapes come back as the writer writes them.
        {"{\"k\":\"\\u0041\\/\\u001F\\ud83d\\ude00\\t\"}", "{\"k\":\"A/\\u001f\xF0\x9F\x98\x80\\t\"}"},
        {"{}", "{}"},
        // Not JSON: kept as it is.
        {"{\"a\":1", "{\"a\":1"},
        {"plain text", "plain text"},
        {"{\"a\":1} trailing", "{\"a\":1} trailing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(hostsys::canonicalExtension(c.json), c.canonical);
        EXPECT_EQ(hostsys::canonicalExtension(hostsys::canonicalExtension(c.json)), c.canonical);
    }
}

}  // namespace
