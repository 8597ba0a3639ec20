#pragma once
// Variant: the value type of every late-bound call, cell read and record entry.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace com {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

enum class VarType { Empty, Null, I2, I4, R8, Date, Str, Bool, Error, Object };

// SCODE of an omitted optional argument (DISP_E_PARAMNOTFOUND).
inline constexpr std::int32_t kParamNotFound = static_cast<std::int32_t>(0x80020004u);

class Variant {
public:
    Variant() = default;
    Variant(std::int16_t v) : v_(v) {}
    Variant(std::int32_t v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(std::string(v)) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(ObjectPtr v) : v_(std::move(v)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Variant(std::shared_ptr<T> v) : v_(ObjectPtr(std::move(v))) {}
    Variant(bool) = delete;  // use Variant::boolean: True is -1 and must be said

    static Variant null() {
        Variant r;
        r.v_ = NullT{};
        return r;
    }
    static Variant boolean(bool b) {
        Variant r;
        r.v_ = BoolT{b};
        return r;
    }
    static Variant date(double oleDate) {
        Variant r;
        r.v_ = DateT{oleDate};
        return r;
    }
    static Variant error(std::int32_t scode) {
        Variant r;
        r.v_ = ErrorT{scode};
        return r;
    }
    static Variant missing() { return error(kParamNotFound); }
    static Variant nothing() { return Variant(ObjectPtr()); }  // an object reference to none

    VarType type() const noexcept { return static_cast<VarType>(v_.index()); }
    bool isEmpty() const noexcept { return type() == VarType::Empty; }
    bool isNull() const noexcept { return type() == VarType::Null; }
    bool isText() const noexcept { return type() == VarType::Str; }
    bool isObject() const noexcept { return type() == VarType::Object; }
    bool isNumber() const noexcept {
        auto t = type();
        return t == VarType::I2 || t == VarType::I4 || t == VarType::R8;
    }
    bool isMissing() const noexcept { return type() == VarType::Error && scode() == kParamNotFound; }

    // Direct accessors; each expects the matching type().
    std::int16_t i2() const { return std::get<std::int16_t>(v_); }
    std::int32_t i4() const { return std::get<std::int32_t>(v_); }
    double r8() const { return std::get<double>(v_); }
    double dateValue() const { return std::get<DateT>(v_).value; }
    const std::string& str() const { return std::get<std::string>(v_); }
    bool boolValue() const { return std::get<BoolT>(v_).value; }
    std::int32_t scode() const { return std::get<ErrorT>(v_).scode; }
    const ObjectPtr& object() const { return std::get<ObjectPtr>(v_); }

    // Makes the variant the text; a variant that holds text already reuses its room.
    void assignText(std::string_view text) {
        if (auto* s = std::get_if<std::string>(&v_))
            s->assign(text);
        else
            v_ = std::string(text);
    }

    // Object reference, or none when the variant holds none, empty or null.
    ObjectPtr objectOrNull() const;
    template <class T>
    std::shared_ptr<T> as() const {
        return std::dynamic_pointer_cast<T>(objectOrNull());
    }

    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct NullT {
        bool operator==(const NullT&) const = default;
    };
    struct DateT {
        double value;
        bool operator==(const DateT&) const = default;
    };
    struct BoolT {
        bool value;
        bool operator==(const BoolT&) const = default;
    };
    struct ErrorT {
        std::int32_t scode;
        bool operator==(const ErrorT&) const = default;
    };
    // The order follows VarType.
    std::variant<std::monostate, NullT, std::int16_t, std::int32_t, double, DateT, std::string, BoolT, ErrorT,
                 ObjectPtr>
        v_;
};

// Automation conversions (the rules of CStr, CBool, CDbl, CLng).
// Empty gives "" / False / 0; Null raises 94; an impossible conversion raises 13.
std::string toText(const Variant& v);
bool toBool(const Variant& v);
double toDouble(const Variant& v);
std::int32_t toInt32(const Variant& v);  // rounds half to even; 6 on overflow

// Text form of a number as CStr writes it: up to 15 significant digits, no grouping,
// the decimal separator of the current locale.
std::string numberToText(double d);

std::string_view typeName(VarType t);

}  // namespace com
