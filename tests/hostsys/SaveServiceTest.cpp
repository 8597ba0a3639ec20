// The three save services against real databases: what arrives, typed, and that a
// failing save leaves nothing behind.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "HostDbFixture.h"
#include "HostFakes.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/Locale.h"
#include "com/OleDate.h"
#include "hostsys/BatchContext.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostErrors.h"
#include "hostsys/HostRegistration.h"
#include "hostsys/sql/ConnectionPool.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace hostsys_test {
namespace {

// The result of makeOleDate is dereferenced unchecked, so pass real calendar dates. 1700-01-01
// gets through here and is refused later, by the save.
com::Variant date(int y, int m, int d) { return com::Variant::date(*com::makeOleDate(y, m, d)); }

// RowNo goes in first, then the entries in the order given. A test changes one field afterwards
// with SetValue, which replaces the value of a key already there.
nvx::DictionaryPtr record(std::int32_t row, std::initializer_list<std::pair<const char*, com::Variant>> entries) {
    auto d = nvx::Dictionary::create();
    d->SetValue("RowNo", row);
    for (const auto& [key, value] : entries) d->SetValue(key, value);
    return d;
}

// A record of the opening-stock sheet, in the importer's key order.
nvx::DictionaryPtr openingStock(std::int32_t row) {
    // An entry written {} keeps its key in the record with an empty value, which the save stores
    // as NULL.
    return record(row,
                  {{"商品编号", "G01"},
                   {"商品名称", "Pen"},
                   {"辅助属性编号", {}},
                   {"辅助属性名称", {}},
                   {"仓库编号", "W1"},
                   {"仓库名称", "Store"},
                   {"收入日期", date(2004, 1, 5)},
                   {"批号", "B7"},
                   {"到期日", date(2005, 6, 30)},
                   {"结存数量", 120.0},
                   {"结存金额", 360.0},
                   {"结算金额/进销差额", 360.0}});
}

// The order of the list matters: the service numbers records from 1 in this order (record_no),
// independently of the sheet row in RowNo.
nvx::VectorPtr vectorOf(std::initializer_list<nvx::DictionaryPtr> records) {
    auto v = nvx::Vector::create();
    for (const auto& r : records) v->Add(com::Variant(r));
    return v;
}

// Enough good records before the last that rows were written in more than one
// statement before it comes (the service writes 64 records per statement).
constexpr std::int32_t kLastRow = 131;
// Rows 2 to 130 make 129 good records. Two statements of 64 take 128 of them, so the last record,
// the 130th, falls into the third statement. The caller gives that record row number kLastRow
// itself if a message is to name row 131.
nvx::VectorPtr goodRecordsThen(nvx::DictionaryPtr last) {
    auto v = nvx::Vector::create();
    for (std::int32_t row = 2; row < kLastRow; ++row) v->Add(com::Variant(openingStock(row)));
    v->Add(com::Variant(std::move(last)));
    return v;
}

// Keeps the by-reference arguments next to the return value, so that a test can see what the
// service wrote into them.
struct SaveCall {
    com::Variant result;
    com::Variant message;
    com::Variant records;
};

// The call as the controller makes it: created by ProgID, context by value, the rest
// by reference.
SaveCall save(const char* progId, const char* member, const std::string& context, com::Variant records,
              com::Variant* extension = nullptr, com::Variant* gsp = nullptr) {
    // createObject finds the service by its ProgID, so the classes must be registered first. This
    // runs at each save, so registering them again has to be harmless.
    hostsys::registerClasses();
    com::ObjectPtr service = com::createObject(progId);
    SaveCall call{{}, com::Variant(""), std::move(records)};
    // The by-reference arguments refer to the fields of call, which therefore has to be filled
    // before this line and stay in place until callMethod returns.
    std::vector<com::Arg> args{com::Arg(context), com::Arg::byRef(call.records), com::Arg::byRef(call.message)};
    // Arguments go by position: gsp given without extension would land in the extension's place.
    // Pass both or neither.
    if (extension) args.push_back(com::Arg::byRef(*extension));
    if (gsp) args.push_back(com::Arg::byRef(*gsp));
    call.result = com::callMethod(service, member, std::move(args));
    return call;
}

SaveCall saveInitial(const std::string& context, const nvx::VectorPtr& records) {
    return save("OrvQelImport.SaveInitialData", "SaveInitial", context, com::Variant(records));
}

// Dates come back as ISO text from SQLite and as dates from PostgreSQL.
std::string iso(const com::Variant& v) {
    // A real date is written in the layout SQLite returns, such as "2004-01-05 00:00:00", so one
    // expectation serves both databases. NULL becomes the word "NULL", which no date text can
    // equal.
    if (v.isNull()) return "NULL";
    if (v.type() != com::VarType::Date) return com::toText(v);
    com::DateParts p = com::splitOleDate(v.dateValue());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

// Numbers come back as integers or doubles depending on the database.
double number(const com::Variant& v) { return com::toDouble(v); }

// Sets the current locale for one scope. The destructor puts the old one back even when an ASSERT
// returns early or an exception leaves the test, so later tests do not read numbers under a
// foreign locale.
class LocaleGuard {
public:
    // The old locale is read in the initializer list, before the body replaces it.
    explicit LocaleGuard(const char* name) : saved_(com::currentLocale()) {
        com::setCurrentLocale(com::localeByName(name));
    }
    ~LocaleGuard() { com::setCurrentLocale(saved_); }

private:
    com::LocaleInfo saved_;
};

using SaveServiceTest = HostDbTest;

// The other tests call prepareHostDatabase first; this one does not, so the save has to create the
// import tables by itself in a database that already holds something else.
TEST_P(SaveServiceTest, OpeningStockArrivesTypedInItsOwnBatch) {
    exec("CREATE TABLE unrelated (x INTEGER)");  // a database without the import tables
    LocaleGuard locale("en_US");
    // The second record sends each kind of value through conversion: its sheet row is 5 while its
    // record number is 2, which keeps the two columns apart in the checks below.
    auto second = openingStock(5);
    second->SetValue("商品编号", "G02");
    second->SetValue("商品名称", "");                 // empty text: NULL
    second->SetValue("收入日期", "2004-2-29 13:45");  // date text
    second->SetValue("到期日", {});                   // empty: NULL
    second->SetValue("结存数量", " 1,234.56789 ");    // numeric text, rounded to 4 places
    second->SetValue("结存金额", com::Variant::boolean(true));
    second->SetValue("结算金额/进销差额", std::int16_t{-7});
    auto records = vectorOf({openingStock(2), second});

    SaveCall call = saveInitial(context_, records);
    EXPECT_EQ(call.result, com::Variant::boolean(true));
    // The message argument went in as an empty text and comes back with the number of records
    // saved, ending in a line break.
    EXPECT_EQ(call.message, com::Variant("共保存2条记录。\r\n"));
    // Compares object identity, not content: the caller must still hold the very vector it passed
    // in.
    EXPECT_EQ(call.records.objectOrNull(), records) << "the records argument was replaced";

    // Sorted by record_no because that is the position in the vector; rows.at 0 and 1 are then the
    // first and second record passed.
    auto rs = query(
        "SELECT record_no, row_no, goods_code, goods_name, aux_attr_code, warehouse_code, receipt_date, batch_no, "
        "expiry_date, balance_qty, balance_amount, settlement_amount FROM qel_opening_stock ORDER BY record_no");
    ASSERT_EQ(rs.rows.size(), 2u);
    const auto& a = rs.rows[0];
    EXPECT_EQ(number(a[0]), 1);
    EXPECT_EQ(number(a[1]), 2);
    EXPECT_EQ(a[2], com::Variant("G01"));
    EXPECT_EQ(a[3], com::Variant("Pen"));
    EXPECT_TRUE(a[4].isNull());
    EXPECT_EQ(a[5], com::Variant("W1"));
    EXPECT_EQ(iso(a[6]), "2004-01-05 00:00:00");
    EXPECT_EQ(a[7], com::Variant("B7"));
    EXPECT_EQ(iso(a[8]), "2005-06-30 00:00:00");
    EXPECT_EQ(number(a[9]), 120);
    EXPECT_EQ(number(a[10]), 360);
    const auto& b = rs.rows[1];
    EXPECT_EQ(number(b[1]), 5);
    EXPECT_TRUE(b[3].isNull());
    EXPECT_EQ(iso(b[6]), "2004-02-29 13:45:00");
    EXPECT_TRUE(b[8].isNull());
    // " 1,234.56789 " loses its blanks, the comma counts as a thousands separator under en_US, and
    // 1234.56789 rounds to 1234.5679 at four places.
    EXPECT_DOUBLE_EQ(number(b[9]), 1234.5679);
    // Boolean true converts to the number -1, as Automation defines it, not to 1.
    EXPECT_EQ(number(b[10]), -1);
    EXPECT_EQ(number(b[11]), -7);

    auto batch = query("SELECT import_type, record_count, gsp_edition, extension, imported_at FROM qel_import_batch");
    ASSERT_EQ(batch.rows.size(), 1u);
    // The import type tells the three services apart: 1 for base prices, 2 for opening stock, 3
    // for stock counts.
    EXPECT_EQ(number(batch.rows[0][0]), 2);
    EXPECT_EQ(number(batch.rows[0][1]), 2);
    // SaveInitial takes neither an edition flag nor an extension, so both columns stay NULL rather
    // than 0 or an empty text.
    EXPECT_TRUE(batch.rows[0][2].isNull());
    EXPECT_TRUE(batch.rows[0][3].isNull());
    EXPECT_FALSE(batch.rows[0][4].isNull());

    // A second save under add is a second batch; both keep their rows.
    auto previous = hostsys::setBatchInfoProvider([] {
        hostsys::BatchInfo info;
        info.onExisting = hostsys::DuplicatePolicy::Add;
        return info;
    });
    saveInitial(context_, vectorOf({openingStock(2)}));
    // The provider outlasts this test's body, so the one that was installed before is put back for
    // the tests that follow.
    hostsys::setBatchInfoProvider(previous);
    EXPECT_EQ(count("qel_import_batch"), 2);
    EXPECT_EQ(count("qel_opening_stock"), 3);
    // Two rows from the first save and one from the second make three rows over two batch ids, so
    // rows are tied to their own batch and not to the latest.
    EXPECT_EQ(query("SELECT COUNT(DISTINCT batch_id) FROM qel_opening_stock").rows[0][0],
              com::Variant(std::int32_t{2}));
}

TEST_P(SaveServiceTest, BasePricesReadNumericTextOfTheCurrentLocale) {
    hostsys::prepareHostDatabase(context_);
    // Under de_DE the point groups thousands and the comma marks decimals, so "1.234,5" must be
    // read as 1234.5. The same text means something else under en_US.
    LocaleGuard locale("de_DE");
    // Both records carry sheet row 2 and the same goods, and differ in price type and base price.
    // A repeated row number must therefore be accepted, and the check sorts by record_no because
    // row_no would not settle the order.
    auto priced = [](const char* type, com::Variant base) {
        return record(2,
                      {{"商品编号", "A001"},
                       {"商品名称", "螺钉"},
                       {"辅助属性编号", {}},
                       {"辅助属性名称", {}},
                       {"币别编号", "RMB"},
                       {"币别名称", "人民币"},
                       {"基本价格", base},
                       {"最低价格", {}},
                       {"最高价格", 15.0},
                       {"价格类型编号", ""},
                       {"价格类型名称", type},
                       {"备注", "新价"}});
    };
    SaveCall call = save("OrvQelImport.SaveBasePriceTable", "SaveBasePrice", context_,
                         com::Variant(vectorOf({priced("零售价", "1.234,5"), priced("批发价", 11.0)})));
    EXPECT_EQ(call.message, com::Variant("共保存2条记录。\r\n"));
    auto rs = query(
        "SELECT row_no, price_type_code, price_type_name, base_price, lowest_price, highest_price, remark "
        "FROM qel_base_price ORDER BY record_no");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(number(rs.rows[0][0]), 2);
    // The price type code was an empty text and the lowest price an empty value; both are stored
    // as NULL.
    EXPECT_TRUE(rs.rows[0][1].isNull());
    EXPECT_EQ(rs.rows[0][2], com::Variant("零售价"));
    EXPECT_DOUBLE_EQ(number(rs.rows[0][3]), 1234.5);
    EXPECT_TRUE(rs.rows[0][4].isNull());
    EXPECT_EQ(number(rs.rows[0][5]), 15);
    EXPECT_EQ(rs.rows[1][2], com::Variant("批发价"));
    EXPECT_EQ(number(rs.rows[1][3]), 11);
    EXPECT_EQ(number(query("SELECT import_type FROM qel_import_batch").rows[0][0]), 1);
}

TEST_P(SaveServiceTest, StockCountsOfBothLayoutsShareColumnsAndKeepTheExtension) {
    hostsys::prepareHostDatabase(context_);
    // The first record uses the standard layout's keys, the next one the pharmaceutical layout's.
    auto standard = record(2,
                           {{"商品条码", "690123"},
                            {"商品编号", "G01"},
                            {"商品名称", "Pen"},
                            {"规格型号", "S"},
                            {"辅助属性编号", {}},
                            {"辅助属性名称", {}},
                            {"仓库编号", "W1"},
                            {"仓库名称", "Store"},
                            {"单位编号", "pc"},
                            {"单位名称", "piece"},
                            {"批号", "B1"},
                            {"盘点数量", 10.0},
                            {"调整数量", -2.0},
                            {"帐存数量", 12.0}});
    // Three keys differ from the standard record but feed the same columns: 商品代码 goes to
    // goods_code, 辅助属性 to aux_attr_name and 基本单位 to unit_name. The numbers in text fields (0 and
    // 5.0) check the conversion to text.
    auto pharmacy = record(3,
                           {{"商品条码", std::int16_t{0}},
                            {"商品代码", "M01"},
                            {"商品名称", "Tablets"},
                            {"规格型号", "10x10"},
                            {"辅助属性编号", std::int16_t{0}},
                            {"辅助属性", {}},
                            {"仓库编号", "W2"},
                            {"仓库名称", "Pharmacy"},
                            {"单位编号", "box"},
                            {"基本单位", "box"},
                            {"批号", 5.0},
                            {"盘点数量", 38.0},
                            {"调整数量", -2.0},
                            {"帐存数量", 40.0}});
    // The keys are written to the extension column in the order they are set here. The second one
    // holds a quote and a line break, which have to be escaped, and the third an empty value,
    // which becomes null.
    auto ext = nvx::Dictionary::create();
    ext->SetValue("FBillNo", "PD-001");
    ext->SetValue("Quote\"Line\nBreak", std::int32_t{7});
    ext->SetValue("Empty", {});
    com::Variant extension(ext), gsp = com::Variant::boolean(true);
    // One save mixes both layouts while the flag says True, so the columns must be chosen by the
    // keys of each record and not by the flag.
    SaveCall call = save("OrvQelImport.SaveCheckData", "SaveCheckData", context_,
                         com::Variant(vectorOf({standard, pharmacy})), &extension, &gsp);
    EXPECT_EQ(call.result, com::Variant::boolean(true));
    EXPECT_EQ(extension.objectOrNull(), ext);

    auto rs = query(
        "SELECT barcode, goods_code, aux_attr_code, aux_attr_name, unit_code, unit_name, batch_no, counted_qty, "
        "book_qty FROM qel_stock_count ORDER BY record_no");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(rs.rows[0][1], com::Variant("G01"));
    EXPECT_EQ(rs.rows[0][5], com::Variant("piece"));
    // A number in a text column is stored as its shortest text: 0 becomes "0", and the batch
    // number 5.0 becomes "5" without decimals. A zero is a value here, not an empty field.
    EXPECT_EQ(rs.rows[1][0], com::Variant("0"));
    EXPECT_EQ(rs.rows[1][1], com::Variant("M01"));
    EXPECT_EQ(rs.rows[1][2], com::Variant("0"));
    EXPECT_TRUE(rs.rows[1][3].isNull());
    EXPECT_EQ(rs.rows[1][4], com::Variant("box"));
    EXPECT_EQ(rs.rows[1][5], com::Variant("box"));
    EXPECT_EQ(rs.rows[1][6], com::Variant("5"));
    EXPECT_EQ(number(rs.rows[1][7]), 38);
    EXPECT_EQ(number(rs.rows[1][8]), 40);

    auto batch = query("SELECT import_type, gsp_edition, extension FROM qel_import_batch");
    EXPECT_EQ(number(batch.rows[0][0]), 3);
    // True is stored as 1 in this column, unlike the -1 that a boolean gives in a quantity or
    // amount column.
    EXPECT_EQ(number(batch.rows[0][1]), 1);
    // In this raw string the backslashes are real characters: the stored text holds the
    // two-character escapes \" and \n, not a bare quote and line break.
    EXPECT_EQ(batch.rows[0][2], com::Variant(R"({"FBillNo":"PD-001","Quote\"Line\nBreak":7,"Empty":null})"));

    // No extension: a null object reference; the flag False.
    com::Variant none = com::Variant::nothing(), off = com::Variant::boolean(false);
    save("OrvQelImport.SaveCheckData", "SaveCheckData", context_, com::Variant(vectorOf({standard})), &none, &off);
    // The highest id comes first, so row 0 is the batch just saved. Its flag is 0 and not NULL,
    // because False was passed.
    auto second = query("SELECT gsp_edition, extension FROM qel_import_batch ORDER BY id DESC");
    EXPECT_EQ(number(second.rows[0][0]), 0);
    EXPECT_TRUE(second.rows[0][1].isNull());
}

// A value the column cannot take in the last record: the call raises, and neither the
// batch row nor any record row of the import is there afterwards.
TEST_P(SaveServiceTest, AFailureAtTheLastRecordSavesNothing) {
    hostsys::prepareHostDatabase(context_);
    struct Case {
        const char* key;
        com::Variant value;
        std::int32_t number;
        const char* shown;  // the value as the message names it
    } cases[] = {
        {"收入日期", date(1700, 1, 1), hostsys::err::CantConvertValue, "“1700-01-01”"},
        {"到期日", "not a date", hostsys::err::CantConvertValue, "“not a date”"},
        // A cell's line break and escape stay out of the message's line.
        {"到期日", "30\n6\x1b[2J", hostsys::err::CantConvertValue, "“30\\n6\\x1b[2J”"},
        {"结存数量", 1e14, hostsys::err::DataOverflow, "“100000000000000”"},
        {"结存金额", -123456789012345.0, hostsys::err::DataOverflow, "“-123456789012345”"},
        {"结算金额/进销差额", "abc", hostsys::err::DataOverflow, "“abc”"},
        {"颜色", "red", hostsys::err::BadColumnId, "“颜色”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto last = openingStock(kLastRow);
        last->SetValue(c.key, c.value);
        try {
            saveInitial(context_, goodRecordsThen(last));
            ADD_FAILURE() << "saved";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.source(), "OrvQelImport.SaveInitialData");
            EXPECT_NE(e.description().find("第131行"), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(c.key), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(c.shown), std::string::npos) << e.description();
        }
        EXPECT_EQ(count("qel_opening_stock"), 0);
        EXPECT_EQ(count("qel_import_batch"), 0);
    }
    // The connection is usable afterwards.
    saveInitial(context_, vectorOf({openingStock(2)}));
    EXPECT_EQ(count("qel_opening_stock"), 1);
}

// The same when the database itself refuses a row: one in the middle of a statement of
// many rows, and the last, which goes in alone. Afterwards the same records save whole,
// each under its own number and row.
TEST_P(SaveServiceTest, ARowTheDatabaseRefusesRollsTheSaveBack) {
    hostsys::prepareHostDatabase(context_);
    for (std::int32_t refused : {100, kLastRow}) {
        SCOPED_TRACE(refused);
        const std::string when = std::to_string(refused);
        if (sqlite()) {
            exec("CREATE TRIGGER refuse BEFORE INSERT ON qel_opening_stock WHEN NEW.row_no = " + when +
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        } else {
            exec("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.row_no = " +
                 when + " THEN RAISE EXCEPTION 'refused' USING ERRCODE = '23514'; END IF; RETURN NEW; END $$");
            exec("CREATE TRIGGER refuse BEFORE INSERT ON qel_opening_stock FOR EACH ROW EXECUTE FUNCTION refuse()");
        }
        // The message names the row in the system's own words; the database's own text
        // goes to the log line only.
        testing::internal::CaptureStderr();
        try {
            saveInitial(context_, goodRecordsThen(openingStock(kLastRow)));
            ADD_FAILURE() << "saved";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), hostsys::err::IntegrityViolation);
            EXPECT_EQ(e.description(), "保存导入数据失败：第" + when + "行的记录违反数据完整性约束");
        }
        EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
        EXPECT_EQ(count("qel_opening_stock"), 0);
        EXPECT_EQ(count("qel_import_batch"), 0);
        exec(sqlite() ? "DROP TRIGGER refuse" : "DROP TRIGGER refuse ON qel_opening_stock");
    }
    saveInitial(context_, goodRecordsThen(openingStock(kLastRow)));
    EXPECT_EQ(count("qel_opening_stock"), kLastRow - 1);
    auto placed = query("SELECT COUNT(*) FROM qel_opening_stock WHERE row_no = record_no + 1 AND goods_code = 'G01'");
    EXPECT_EQ(number(placed.rows[0][0]), kLastRow - 1);
}

// A text PostgreSQL cannot hold in its encoding is refused by the COPY; the message
// names the row and the text column, not the dates.
// A value a text column cannot store is a problem of its row: the row is left out, the
// rest saved, and the message, the outcome and the batch row say which and why.
TEST_P(SaveServiceTest, AValueATextColumnCannotStoreLeavesItsRowOut) {
    hostsys::prepareHostDatabase(context_);
    auto records = [] {
        auto na = openingStock(3);
        na->SetValue("商品名称", com::Variant::error(static_cast<std::int32_t>(0x800A0000u | 2042)));
        auto nul = openingStock(4);
        nul->SetValue("仓库名称", std::string("Sto\0re", 6));
        auto g = [](std::int32_t row, const char* code) {
            auto d = openingStock(row);
            d->SetValue("商品编号", code);
            return d;
        };
        na->SetValue("商品编号", "G03");
        nul->SetValue("商品编号", "G04");
        return vectorOf({g(2, "G02"), na, nul, g(5, "G05")});
    };
    const std::string lines =
        "第3行“商品名称”的值“#N/A”不能作为文本保存，该行未保存。\r\n"
        "第4行“仓库名称”的值“Sto\\0re”不能作为文本保存，该行未保存。\r\n";
    for (bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "saved");
        auto previous = hostsys::setBatchInfoProvider([dryRun] {
            hostsys::BatchInfo info;
            info.rowsDiscarded = 1;  // one the reading left out
            info.dryRun = dryRun;
            return info;
        });
        SaveCall call = saveInitial(context_, records());
        hostsys::setBatchInfoProvider(previous);
        EXPECT_TRUE(call.result.boolValue());
        EXPECT_EQ(call.message.str(),
                  (dryRun ? "试运行：可保存2条记录，已撤回，未保存任何记录。\r\n" : "共保存2条记录。\r\n") + lines);
        auto outcome = hostsys::lastSaveOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->saved, !dryRun);
        EXPECT_EQ(outcome->dryRun, dryRun);
        EXPECT_EQ(outcome->recordsSaved, 2);
        EXPECT_EQ(outcome->rowsDiscarded, 3);
        EXPECT_EQ(outcome->rowsRead, 5);
        ASSERT_EQ(outcome->rowProblems.size(), 2u);
        EXPECT_EQ(outcome->rowProblems[0].row, 3);
        EXPECT_EQ(outcome->rowProblems[0].column, "商品名称");
        EXPECT_EQ(outcome->rowProblems[0].value, "#N/A");
        EXPECT_EQ(outcome->rowProblems[1].row, 4);
        EXPECT_EQ(count("qel_opening_stock"), dryRun ? 0 : 2);
        EXPECT_EQ(count("qel_import_batch"), dryRun ? 0 : 1);
    }
    auto b = query("SELECT rows_discarded, rows_saved FROM qel_import_batch");
    EXPECT_EQ(number(b.rows.at(0).at(0)), 3);
    EXPECT_EQ(number(b.rows.at(0).at(1)), 2);
    auto rows = query("SELECT row_no FROM qel_opening_stock ORDER BY row_no");
    EXPECT_EQ(number(rows.rows.at(0).at(0)), 2);
    EXPECT_EQ(number(rows.rows.at(1).at(0)), 5);

    // A dry run meets the refusal the real run would meet, and keeps nothing.
    auto previous = hostsys::setBatchInfoProvider([] {
        hostsys::BatchInfo info;
        info.dryRun = true;
        return info;
    });
    EXPECT_THROW(saveInitial(context_, records()), com::AutomationError);
    hostsys::setBatchInfoProvider(previous);
    EXPECT_EQ(count("qel_opening_stock"), 2);
    EXPECT_TRUE(hostsys::lastSaveOutcome()->refused);
}

// A record that does not fit the table is refused by its row before anything is kept:
// two keys of one column (each layout's name for it), a key no column has, no row number.
TEST_P(SaveServiceTest, RecordsThatDoNotFitTheTableAreRefusedByTheirRow) {
    hostsys::prepareHostDatabase(context_);
    struct Case {
        const char* first;
        const char* second;  // added beside the first, or nullptr
        std::int32_t number;
        const char* text;
    } cases[] = {
        {"商品编号", "商品代码", hostsys::err::BadColumnId, "第9行的记录中“商品编号”和“商品代码”是同一列，不能保存。"},
        {"单位名称", "基本单位", hostsys::err::BadColumnId, "第9行的记录中“单位名称”和“基本单位”是同一列，不能保存。"},
        {"辅助属性名称", "辅助属性", hostsys::err::BadColumnId,
         "第9行的记录中“辅助属性名称”和“辅助属性”是同一列，不能保存。"},
        {"货位", nullptr, hostsys::err::BadColumnId, "第9行的记录含有无法保存的键“货位”。"},
        {"RowNo", nullptr, hostsys::err::IntegrityViolation, "第2条记录没有有效的行号“RowNo”，不能保存。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        auto good = record(2, {{"商品编号", "G1"}, {"盘点数量", 1.0}});
        auto bad = record(9, {{"商品名称", "Pen"}});
        if (std::string(c.first) == "RowNo") {
            bad->SetValue("RowNo", "not a row");
        } else {
            bad->SetValue(c.first, "x");
            if (c.second) bad->SetValue(c.second, "y");
        }
        com::Variant extension{com::ObjectPtr()}, gsp = com::Variant::boolean(false);
        try {
            save("OrvQelImport.SaveCheckData", "SaveCheckData", context_, com::Variant(vectorOf({good, bad})),
                 &extension, &gsp);
            ADD_FAILURE() << "saved";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), c.text);
        }
        EXPECT_EQ(count("qel_stock_count"), 0);
    }
}

// A value the server refuses while it takes the rows (a text its encoding cannot hold, a
// number too wide for a column an administrator narrowed) is named with its row and
// column, and shown as the refusals found before the write show it; nothing is saved.
TEST_P(SaveServiceTest, AValueTheServerRefusesLateIsNamedWithItsRowAndColumn) {
    if (sqlite()) GTEST_SKIP() << "SQLite keeps the bytes and the numbers as they are";
    hostsys::prepareHostDatabase(context_);
    struct Case {
        const char* name;
        const char* alter;  // run before the save, or nullptr
        std::int32_t row;
        const char* key;
        com::Variant value;
        std::int32_t number;
        std::string text;
    } cases[] = {
        {"text", nullptr, 7, "仓库名称", std::string("St\x1bore\xff"), hostsys::err::ErrorsOccurred,
         "第7行“仓库名称”的文本“St\\x1bore\\xff”含有数据库无法保存的字符，不能保存。"},
        {"narrowed number, last row",
         "DROP VIEW qel_opening_stock_current; ALTER TABLE qel_opening_stock ALTER COLUMN balance_qty TYPE "
         "numeric(6,2)",
         kLastRow, "结存数量", 123456.5, hostsys::err::DataOverflow,
         "第" + std::to_string(kLastRow) + "行“结存数量”的数值“123456.5”超出范围（主机数据库中该列容纳不下），不能保存。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.alter)
            for (std::string_view rest = c.alter; !rest.empty();) {
                const std::size_t end = std::min(rest.find("; "), rest.size());
                exec(rest.substr(0, end));
                rest.remove_prefix(std::min(end + 2, rest.size()));
            }
        auto bad = openingStock(c.row);
        bad->SetValue(c.key, c.value);
        testing::internal::CaptureStderr();
        try {
            saveInitial(context_, c.row == kLastRow ? goodRecordsThen(bad)
                                                    : vectorOf({openingStock(2), bad, openingStock(9)}));
            ADD_FAILURE() << "saved";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), c.text);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(count("qel_opening_stock"), 0);
    }
}

// A lock another session holds is waited for about 5 s, then the save is refused in the
// same words on both databases, and nothing is saved.
TEST_P(SaveServiceTest, ALockHeldElsewhereEndsTheWaitWithTheSameMessage) {
    hostsys::prepareHostDatabase(context_);
    // locked tells the test that the lock is held; done tells the holder to let go. Between the
    // two, the save runs against a lock that is certain to be there.
    std::promise<void> locked, done;
    std::thread holder([&] {
        // Its own connection: the pool gives every thread one of its own.
        auto db = hostsys::sql::connect(context_);
        // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write. In
        // PostgreSQL a table lock lasts until its transaction ends, so the transaction is left
        // open, and this mode shuts out readers as well as writers.
        db->execute(sqlite() ? "BEGIN IMMEDIATE" : "BEGIN; LOCK TABLE qel_opening_stock IN ACCESS EXCLUSIVE MODE");
        locked.set_value();
        done.get_future().wait();
        db->execute("ROLLBACK");
    });
    // Without this wait the save could finish before the holder has its lock, and the test would
    // fail by chance.
    locked.get_future().wait();
    try {
        saveInitial(context_, vectorOf({openingStock(2)}));
        ADD_FAILURE() << "saved";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), hostsys::err::Fail);
        EXPECT_EQ(e.description(), "保存导入数据失败：主机数据库正被其他用户占用，等候5秒后仍未释放，请稍后再试");
    }
    // The holder must be released before join, or both threads would wait for ever. The count
    // comes after join, because on PostgreSQL the lock would block even that read.
    done.set_value();
    holder.join();
    EXPECT_EQ(count("qel_opening_stock"), 0);
}

// The server going away in the middle of a save: the message says the connection was
// lost and nothing was saved (not that no connection could be made), and it is so.
TEST_P(SaveServiceTest, AServerLostMidSaveSaysNothingWasSaved) {
    if (sqlite()) GTEST_SKIP() << "an embedded database has no server to lose";
    hostsys::prepareHostDatabase(context_);
    // The pool keeps one session per thread, so the backend asked here is the one the save will
    // use on this same thread.
    const std::string pid = com::toText(query("SELECT pg_backend_pid()").rows.at(0).at(0));
    // A record reached late-bound, whose first use ends this session from another one.
    auto record = std::make_shared<fakes::LambdaObject>();
    auto real = openingStock(40);
    bool ended = false;
    record->on("Count", [&](com::InvokeKind, com::Args) {
        // exchange sets ended and returns its old value, so the session is ended at the first call
        // and not again. The query runs on another thread to get a session of its own, and join
        // holds the save until the request has been made.
        if (!std::exchange(ended, true)) std::thread([&] { query("SELECT pg_terminate_backend(" + pid + ")"); }).join();
        return com::Variant(real->Count());
    });
    // Key counts from 1 and entries() from 0, hence the minus 1: Key(1) returns the first entry,
    // RowNo.
    record->on("Key", [&](com::InvokeKind, com::Args a) {
        return com::Variant(real->entries().at(static_cast<std::size_t>(com::toInt32(a[0].get()) - 1)).first.text());
    });
    record->on("Value", [&](com::InvokeKind, com::Args a) { return *real->find(com::toText(a[0].get())); });
    // Two ordinary records come before the late-bound one, so the session is lost while the save
    // is working through its records.
    auto records = vectorOf({openingStock(2), openingStock(3)});
    records->Add(com::Variant(com::ObjectPtr(record)));
    testing::internal::CaptureStderr();
    try {
        saveInitial(context_, records);
        ADD_FAILURE() << "saved";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), hostsys::err::Fail);
        EXPECT_EQ(e.description(), "保存导入数据失败：与主机数据库服务器的连接中断，本次导入的数据没有保存");
    }
    testing::internal::GetCapturedStderr();
    // Shows that the late-bound record was really reached, so the error above came from the lost
    // session and not from something earlier.
    EXPECT_TRUE(ended);
    // The session of this thread is gone, so this count also needs the pool to supply a working
    // connection again.
    EXPECT_EQ(count("qel_opening_stock"), 0);
}

// Numbers reach the column exactly at its scale, across the forms the binary COPY gives
// them (digits of base 10,000, a weight, a sign, trailing zero digits left out).
TEST_P(SaveServiceTest, NumbersArriveExactlyAtTheColumnScale) {
    hostsys::prepareHostDatabase(context_);
    // In base 10,000, 12345678.9012 has the digits 1234, 5678 and 9012, while 100000000 is the
    // single digit 1 with weight 2 and its zero digits left out. 0.0001 is a lone digit after the
    // point, and 0.123456 has to be rounded to 0.1235.
    const struct {
        double in;
        const char* stored;
    } cases[] = {{0.0, "0.0000"},         {0.0001, "0.0001"},
                 {-0.0001, "-0.0001"},    {1.0, "1.0000"},
                 {10000.0, "10000.0000"}, {100000000.0, "100000000.0000"},
                 {-1.5, "-1.5000"},       {12345678.9012, "12345678.9012"},
                 {0.123456, "0.1235"},    {99999999999999.0, "99999999999999.0000"}};
    auto records = nvx::Vector::create();
    std::int32_t row = 2;
    for (const auto& c : cases) {
        // Row numbers rise from 2 in the order of the cases, so sorting by row_no gives back row i
        // for case i.
        auto r = openingStock(row++);
        r->SetValue("结存数量", c.in);
        records->Add(com::Variant(r));
    }
    saveInitial(context_, records);
    // The databases turn the number into text themselves, with four decimals in both, so the
    // comparison is exact and does not pass through a double again.
    auto rs = query(sqlite() ? "SELECT row_no, printf('%.4f', balance_qty) FROM qel_opening_stock ORDER BY row_no"
                             : "SELECT row_no, balance_qty::text FROM qel_opening_stock ORDER BY row_no");
    // An ASSERT, because the loop below indexes the rows by case and must not run past a short
    // result.
    ASSERT_EQ(rs.rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(com::toText(rs.rows[i][1]), cases[i].stored) << cases[i].in;
}

TEST_P(SaveServiceTest, CellTextsArriveAsText) {
    hostsys::prepareHostDatabase(context_);
    // The texts hold what SQL would react to if they were pasted into a statement: closing quotes,
    // whole statements, and the placeholder forms ?, $1, :name and @p. They have to come back
    // character for character.
    const char* texts[] = {
        "'; DROP TABLE qel_opening_stock; --",
        "x'); DELETE FROM qel_import_batch; --",
        "? $1 :name @p \"quoted\" \\ 反斜杠",
    };
    auto r = openingStock(2);
    r->SetValue("商品名称", texts[0]);
    r->SetValue("批号", texts[1]);
    r->SetValue("仓库名称", texts[2]);
    saveInitial(context_, vectorOf({r}));
    auto rs = query("SELECT goods_name, batch_no, warehouse_name FROM qel_opening_stock");
    ASSERT_EQ(rs.rows.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rs.rows[0][static_cast<std::size_t>(i)], com::Variant(texts[i]));
    // The second text spells out a DELETE on this table; the batch row is still there, so it was
    // stored and not run.
    EXPECT_EQ(count("qel_import_batch"), 1);
}

TEST_P(SaveServiceTest, ArgumentsOfTheWrongKindAreRefused) {
    hostsys::prepareHostDatabase(context_);
    // The wrong item comes second, after a good record, so the refusal must also leave no trace of
    // the first one.
    auto mixed = nvx::Vector::create();
    mixed->Add(com::Variant(openingStock(2)));
    mixed->Add(com::Variant("not a record"));
    // A text is no object at all and gives TypeMismatch, whereas a null reference is an object
    // type with nothing in it and gives ObjectNotSet. In the last case the key RowNo is present
    // but empty, which the save refuses because each stored row needs its sheet row.
    struct Case {
        const char* what;
        com::Variant records;
        std::int32_t number;
    } cases[] = {
        {"text", com::Variant("records"), com::err::TypeMismatch},
        {"nothing", com::Variant::nothing(), com::err::ObjectNotSet},
        {"item that is no record", com::Variant(mixed), com::err::TypeMismatch},
        {"record without RowNo", com::Variant(vectorOf({[] {
             auto d = openingStock(2);
             d->SetValue("RowNo", {});
             return d;
         }()})),
         hostsys::err::IntegrityViolation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            save("OrvQelImport.SaveInitialData", "SaveInitial", context_, c.records);
            ADD_FAILURE() << "saved";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
        }
    }
    // One check after the loop is enough here, as no case may save anything and rows left by an
    // earlier one would still be there.
    EXPECT_EQ(count("qel_opening_stock"), 0);
    EXPECT_EQ(count("qel_import_batch"), 0);
}

// Containers other than nvx's are read late-bound: Count, Item(i) and Key(i) from 1.
TEST_P(SaveServiceTest, RecordsOfAnotherContainerAreReadLateBound) {
    hostsys::prepareHostDatabase(context_);
    // The real record stays behind the fake and answers for it. The lambdas capture the shared
    // pointer by value, so it lives as long as they do.
    auto source = openingStock(9);
    auto dict = std::make_shared<fakes::LambdaObject>();
    dict->on("Count", [source](com::InvokeKind, com::Args) { return com::Variant(source->Count()); });
    dict->on("Key", [source](com::InvokeKind, com::Args a) {
        return com::Variant(source->entries().at(static_cast<std::size_t>(com::toInt32(a[0].get()) - 1)).first.text());
    });
    // The result of find is dereferenced unchecked, which holds as long as the service asks for
    // keys it got from Key or that the record has, such as RowNo.
    dict->on("Value", [source](com::InvokeKind, com::Args a) { return *source->find(com::toText(a[0].get())); });
    auto list = std::make_shared<fakes::LambdaObject>();
    list->on("Count", [](com::InvokeKind, com::Args) { return com::Variant(std::int32_t{1}); });
    // The index is ignored because Count says there is a single item.
    list->on("Item", [dict](com::InvokeKind, com::Args) { return com::Variant(com::ObjectPtr(dict)); });

    save("OrvQelImport.SaveInitialData", "SaveInitial", context_, com::Variant(com::ObjectPtr(list)));
    auto rs = query("SELECT row_no, goods_code, balance_qty FROM qel_opening_stock");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(number(rs.rows[0][0]), 9);
    EXPECT_EQ(rs.rows[0][1], com::Variant("G01"));
    EXPECT_EQ(number(rs.rows[0][2]), 120);
}

// Each test runs once per database, with the backend's name at the end of the test's name. The
// PostgreSQL runs are skipped when no server is configured.
INSTANTIATE_TEST_SUITE_P(Backends, SaveServiceTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace hostsys_test
