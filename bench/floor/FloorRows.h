#pragma once
// The rows of the 65,535-row benchmark sheets (bench/make_large_sheets.py), made in
// memory in the form the import tables hold them, for the floor programs: what the
// database itself needs to take the same rows, beside which the imports are measured.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace floor_rows {

// One field: kind 'n' null, 'i' integer, 'd' decimal (ten-thousandths in `units`,
// the double in `real`), 't' text, 'T' timestamp (days from 1970-01-01 in `units`).
struct Field {
    char kind = 'n';
    std::int64_t units = 0;
    double real = 0;
    std::string text;
};

struct Layout {
    std::string_view table;
    std::vector<std::string_view> columns;  // after batch_id, record_no, row_no
    std::vector<char> kinds;                // per column: 't', 'd', 'T'
};

inline Layout layout(std::string_view type) {
    if (type == "opening")
        return {"qel_opening_stock",
                {"goods_code", "goods_name", "aux_attr_code", "aux_attr_name", "warehouse_code", "warehouse_name",
                 "receipt_date", "batch_no", "expiry_date", "balance_qty", "balance_amount", "settlement_amount"},
                {'t', 't', 't', 't', 't', 't', 'T', 't', 'T', 'd', 'd', 'd'}};
    if (type == "count")
        return {
            "qel_stock_count",
            {"barcode", "goods_code", "goods_name", "spec_model", "aux_attr_code", "aux_attr_name", "warehouse_code",
             "warehouse_name", "unit_code", "unit_name", "batch_no", "counted_qty", "adjust_qty", "book_qty"},
            {'t', 't', 't', 't', 't', 't', 't', 't', 't', 't', 't', 'd', 'd', 'd'}};
    return {"qel_base_price",
            {"goods_code", "goods_name", "aux_attr_code", "aux_attr_name", "currency_code", "currency_name",
             "price_type_code", "price_type_name", "base_price", "lowest_price", "highest_price", "remark"},
            {'t', 't', 't', 't', 't', 't', 't', 't', 'd', 'd', 'd', 't'}};
}

inline std::string fmt(const char* f, long v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
inline Field text(std::string s) { return {'t', 0, 0, std::move(s)}; }
inline Field number(double v) {
    auto u = static_cast<std::int64_t>(v * 10000 + (v < 0 ? -0.5 : 0.5));
    return {'d', u, static_cast<double>(u) / 10000, {}};
}
inline Field date(std::int64_t days) { return {'T', days, 0, {}}; }
inline Field null() { return {}; }

constexpr std::int64_t kDays2020 = 18262;  // 2020-01-01

// The records of sheet row r (from 1): one, or two for the price table (two price types).
inline std::vector<std::vector<Field>> records(std::string_view type, long r) {
    if (type == "opening")
        return {{text(fmt("G%06ld", r)), text(fmt("商品%ld", r)), text(fmt("A%02ld", r % 7)),
                 text(fmt("颜色%ld", r % 7)), text(fmt("W%02ld", r % 5)), text(fmt("仓库%ld", r % 5)),
                 date(kDays2020 + r % 900), text(fmt("B%05ld", r % 3000)), date(kDays2020 + 700 + r % 900),
                 number(double(r % 500) + 0.5), number(r * 1.25), number((r % 97) * 3.1)}};
    if (type == "count")
        return {{text(fmt("69%011ld", r)), text(fmt("G%06ld", r)), text(fmt("商品%ld", r)),
                 text(fmt("%ldml", 100 + r % 9)), text(fmt("A%02ld", r % 7)), text(fmt("颜色%ld", r % 7)),
                 text(fmt("W%02ld", r % 5)), text(fmt("仓库%ld", r % 5)), text(fmt("U%ld", r % 3)), text("个"),
                 text(fmt("B%05ld", r % 3000)), number(r % 300), number((r % 11) - 5), number(r % 290)}};
    double p = 10 + (r % 1000) / 4.0;
    Field remark = r % 4 ? text(fmt("备注%ld", r % 13)) : null();
    auto one = [&](const char* name, double base, double low, double high) {
        return std::vector<Field>{text(fmt("G%06ld", r)),
                                  text(fmt("商品%ld", r)),
                                  text(fmt("A%02ld", r % 7)),
                                  text(fmt("颜色%ld", r % 7)),
                                  text("RMB"),
                                  text("人民币"),
                                  null(),
                                  text(name),
                                  number(base),
                                  number(low),
                                  number(high),
                                  remark};
    };
    return {one("零售价", p, p * 0.9, p * 1.2), one("批发价", p * 0.8, p * 0.7, p * 0.95)};
}

// "YYYY-MM-DD 00:00:00" of a day count from 1970-01-01.
inline std::string isoDate(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long y = static_cast<long>(yoe) + era * 400 + (m <= 2);
    char b[48];  // room for any year a long holds
    std::snprintf(b, sizeof b, "%04ld-%02u-%02u 00:00:00", y, m, d);
    return b;
}

}  // namespace floor_rows
