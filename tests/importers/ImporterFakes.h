/*
 * Lets the importers run against fakes that they reach in the usual way, by automation calls and
 * program ids. ImporterTest registers the fake host classes, switches to the zh_CN locale and
 * holds an empty FakeSheet, which a test fills with Row and Set before passing wsheet to an
 * importer. The sheet counts cell reads and name lookups, FlagDb answers the edition query, and a
 * log collects the reported errors. Tests share this state with the fakes and may change it
 * between calls. EntriesOf and Describe then turn records into pairs to compare and text to print.
 */
#pragma once
// A worksheet of cells in memory and a host database whose edition flag a test can
// change between queries, for the importer tests.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HostFakes.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/Locale.h"
#include "com/Object.h"
#include "com/OleDate.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace importer_tests {

using com::Variant;
using Cell = std::pair<std::int32_t, std::int32_t>;

// Give it a real calendar date: the result of makeOleDate is dereferenced without a test.
inline Variant Date(int y, int m, int d) { return Variant::date(*com::makeOleDate(y, m, d)); }

// Cells(row, column) answers with the value; Rows.Count with rowCount. Counts reads and
// name lookups, and can fail at one cell.
class FakeSheet : public com::Object {
public:
    std::map<Cell, Variant> cells;
    std::map<Cell, int> reads;
    // Mutable because getIdsOfNames, which counts here, is const.
    mutable int lookups = 0;
    std::int32_t rowCount = 65536;
    // A read of this cell throws error 1004, but is counted in reads first.
    std::optional<Cell> failAt;

    // Row r from column 1 on; an empty Variant leaves the cell empty.
    void Row(std::int32_t r, std::vector<Variant> values) {
        // Value i goes to column i + 1. Empty values are skipped, so a cell filled earlier keeps
        // its content; blank it with Set and an empty Variant, or clear cells first.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!values[i].isEmpty()) cells[{r, static_cast<std::int32_t>(i + 1)}] = std::move(values[i]);
    }
    void Set(std::int32_t r, std::int32_t c, Variant v) { cells[{r, c}] = std::move(v); }
    int ReadsOf(std::int32_t r, std::int32_t c) const {
        auto it = reads.find({r, c});
        return it == reads.end() ? 0 : it->second;
    }
    int ReadsOfRow(std::int32_t r) const {
        int n = 0;
        for (const auto& [cell, count] : reads)
            if (cell.first == r) n += count;
        return n;
    }

    com::DispId getIdsOfNames(std::string_view name) const override {
        ++lookups;
        return com::Object::getIdsOfNames(name);
    }
    Variant invoke(com::DispId id, com::InvokeKind, com::Args args) override {
        if (id == 1) {
            // The arguments arrive in the order written, row and then column.
            Cell cell{com::toInt32(args[0].get()), com::toInt32(args[1].get())};
            ++reads[cell];
            if (failAt && *failAt == cell)
                throw com::AutomationError(1004, "Excel.Worksheet", "应用程序定义或对象定义错误");
            auto it = cells.find(cell);
            return it == cells.end() ? Variant() : it->second;
        }
        if (id == 2) {
            auto rows = std::make_shared<fakes::LambdaObject>();
            // The count is copied when Rows is fetched; a later change of rowCount shows only in a
            // newly fetched Rows.
            rows->on("Count", [n = rowCount](com::InvokeKind, com::Args) { return Variant(n); });
            return Variant(com::ObjectPtr(rows));
        }
        raiseMemberNotFound();
    }

protected:
    std::span<const com::Member> members() const override {
        // Static, because the returned span only points at the array. The ids are the ones invoke
        // tests for.
        static constexpr com::Member kMembers[] = {{"Cells", 1}, {"Rows", 2}};
        return kMembers;
    }
};

// The host database: answers the edition-flag query with flag(n), n counting queries
// from 1; or fails when failing is set.
struct FlagDb {
    int queries = 0;
    std::function<Variant(int)> flag = [](int) { return Variant("0"); };
    bool failing = false;

    void Always(const char* value) {
        flag = [v = std::string(value)](int) { return Variant(v); };
    }
};

inline com::Factory FlagConnection(std::shared_ptr<FlagDb> db) {
    // The lambdas hold the shared FlagDb, not a copy, so a test can change the flag after the
    // class is registered, and all connections add to one query count.
    return [db] {
        auto o = std::make_shared<fakes::LambdaObject>();
        o->className_ = "orvqelconnection.connection";
        o->on("ExecReturnRS", [db](com::InvokeKind, com::Args) -> Variant {
            // Counted before the failure test, so failed queries are in the number too.
            int n = ++db->queries;
            if (db->failing) throw com::AutomationError(-2147467259, "Provider", "连接数据库失败");
            // Asked once per query: a record set already handed out keeps its value when the flag
            // changes.
            Variant value = db->flag(n);
            auto field = std::make_shared<fakes::LambdaObject>();
            field->on("Value", [value](com::InvokeKind, com::Args) { return value; });
            auto rs = std::make_shared<fakes::LambdaObject>();
            rs->on("Fields", [field](com::InvokeKind, com::Args) { return Variant(com::ObjectPtr(field)); });
            return Variant(com::ObjectPtr(rs));
        });
        return o;
    };
}

// The host servers the importers reach, a zh_CN locale, and helpers to look at records.
struct ImporterTest : ::testing::Test {
    // The three logs must stay above the ScopedClass members, whose factories take them: members
    // are initialised in the order they are declared.
    std::shared_ptr<fakes::PropertyManagerLog> props = std::make_shared<fakes::PropertyManagerLog>();
    std::shared_ptr<FlagDb> db = std::make_shared<FlagDb>();
    std::shared_ptr<fakes::ReporterLog> reports = std::make_shared<fakes::ReporterLog>();
    com::ScopedClass propsClass{"Dovrin.Tallyset", fakes::propertyManager(props)};
    com::ScopedClass dbClass{"orvqelconnection.connection", FlagConnection(db)};
    com::ScopedClass reporterClass{"ZUBEL.ZUF", fakes::reporter(reports)};
    com::LocaleInfo savedLocale = com::currentLocale();
    // sheet and wsheet are one object, seen as the fake to fill and inspect and as the worksheet
    // to hand to importers. Replace both together.
    std::shared_ptr<FakeSheet> sheet = std::make_shared<FakeSheet>();
    com::ObjectPtr wsheet = sheet;

    void SetUp() override { com::setCurrentLocale(com::localeByName("zh_CN")); }
    void TearDown() override { com::setCurrentLocale(savedLocale); }
};

// A record as (key, value) pairs in its order.
using Entries = std::vector<std::pair<std::string, Variant>>;

inline Entries EntriesOf(const Variant& item) {
    Entries out;
    auto d = item.as<nvx::Dictionary>();
    // An item that is no dictionary gives an empty list, so a comparison fails with a message.
    if (!d) return out;
    for (const auto& [k, v] : d->entries()) out.emplace_back(k.text(), v);
    return out;
}

inline std::string Describe(const Entries& e) {
    std::string s;
    for (const auto& [k, v] : e) {
        s += k + "=";
        // toText can throw, for example on an error value; the type name alone is printed then, so
        // that describing a failure does not end the test.
        try {
            s += std::string(com::typeName(v.type())) + ":" + com::toText(v);
        } catch (...) {
            s += std::string(com::typeName(v.type()));
        }
        s += "; ";
    }
    return s;
}

}  // namespace importer_tests
