#pragma once
// Variant: the value type of every late-bound call, cell read and record entry.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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
    Variant() noexcept {}
    Variant(std::int16_t v) noexcept : type_(VarType::I2) { u_.i2 = v; }
    Variant(std::int32_t v) noexcept : type_(VarType::I4) { u_.i4 = v; }
    Variant(double v) noexcept : type_(VarType::R8) { u_.r8 = v; }
    Variant(std::string v) : type_(VarType::Str) { new (&u_.str) std::string(std::move(v)); }
    Variant(std::string_view v) : type_(VarType::Str) { new (&u_.str) std::string(v); }
    Variant(const char* v) : Variant(std::string_view(v)) {}
    Variant(ObjectPtr v) noexcept : type_(VarType::Object) { new (&u_.obj) ObjectPtr(std::move(v)); }
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Variant(std::shared_ptr<T> v) : Variant(ObjectPtr(std::move(v))) {}
    Variant(bool) = delete;  // use Variant::boolean: True is -1 and must be said

    // Copies and moves are written out, not visited: they run for every cell and every
    // record entry. A moved-from variant keeps its type, with the moved-from value.
    Variant(const Variant& o) : type_(o.type_) { constructFrom(o); }
    Variant(Variant&& o) noexcept : type_(o.type_) { constructFrom(std::move(o)); }
    Variant& operator=(const Variant& o) {
        if (this == &o) return *this;
        if (type_ == o.type_ && type_ == VarType::Str) {
            u_.str = o.u_.str;
        } else if (type_ == o.type_ && type_ == VarType::Object) {
            u_.obj = o.u_.obj;
        } else {
            Variant copy(o);  // a failed copy leaves this one as it was
            *this = std::move(copy);
        }
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept {
        if (this == &o) return *this;
        if (type_ == o.type_ && type_ == VarType::Str) {
            u_.str = std::move(o.u_.str);
        } else if (type_ == o.type_ && type_ == VarType::Object) {
            u_.obj = std::move(o.u_.obj);
        } else {
            destroy();
            type_ = o.type_;
            constructFrom(std::move(o));
        }
        return *this;
    }
    ~Variant() { destroy(); }

    static Variant null() {
        Variant r;
        r.type_ = VarType::Null;
        return r;
    }
    static Variant boolean(bool b) {
        Variant r;
        r.type_ = VarType::Bool;
        r.u_.b = b;
        return r;
    }
    static Variant date(double oleDate) {
        Variant r;
        r.type_ = VarType::Date;
        r.u_.r8 = oleDate;
        return r;
    }
    static Variant error(std::int32_t scode) {
        Variant r;
        r.type_ = VarType::Error;
        r.u_.i4 = scode;
        return r;
    }
    static Variant missing() { return error(kParamNotFound); }
    static Variant nothing() { return Variant(ObjectPtr()); }  // an object reference to none

    VarType type() const noexcept { return type_; }
    bool isEmpty() const noexcept { return type() == VarType::Empty; }
    bool isNull() const noexcept { return type() == VarType::Null; }
    bool isText() const noexcept { return type() == VarType::Str; }
    bool isObject() const noexcept { return type() == VarType::Object; }
    bool isNumber() const noexcept {
        auto t = type();
        return t == VarType::I2 || t == VarType::I4 || t == VarType::R8;
    }
    bool isMissing() const noexcept { return type() == VarType::Error && scode() == kParamNotFound; }

    // Direct accessors; each expects the matching type() and raises bad_variant_access
    // for any other.
    std::int16_t i2() const { return expect(VarType::I2).u_.i2; }
    std::int32_t i4() const { return expect(VarType::I4).u_.i4; }
    double r8() const { return expect(VarType::R8).u_.r8; }
    double dateValue() const { return expect(VarType::Date).u_.r8; }
    const std::string& str() const { return expect(VarType::Str).u_.str; }
    bool boolValue() const { return expect(VarType::Bool).u_.b; }
    std::int32_t scode() const { return expect(VarType::Error).u_.i4; }
    const ObjectPtr& object() const { return expect(VarType::Object).u_.obj; }

    // The text, moved out; the variant is left Empty. For a caller that keeps the text's
    // room for later.
    std::string takeText() {
        std::string s = std::move(expect(VarType::Str).u_.str);
        destroy();
        type_ = VarType::Empty;
        return s;
    }

    // Makes the variant text and hands out its string, to be written in place; a variant
    // that holds text already keeps its room.
    std::string& textRoom() {
        if (type_ != VarType::Str) {
            destroy();
            new (&u_.str) std::string();
            type_ = VarType::Str;
        }
        return u_.str;
    }

    // Makes the variant the text; a variant that holds text already reuses its room.
    void assignText(std::string_view text) {
        if (type_ == VarType::Str) {
            u_.str.assign(text);
        } else {
            std::string s(text);
            destroy();
            new (&u_.str) std::string(std::move(s));
            type_ = VarType::Str;
        }
    }

    // Object reference, or none when the variant holds none, empty or null.
    ObjectPtr objectOrNull() const;
    template <class T>
    std::shared_ptr<T> as() const {
        return std::dynamic_pointer_cast<T>(objectOrNull());
    }

    friend bool operator==(const Variant& a, const Variant& b);

private:
    const Variant& expect(VarType t) const {
        if (type_ != t) throw std::bad_variant_access();
        return *this;
    }
    // Constructs the payload of `o` (whose type this one already has) in place.
    template <class V>
    void constructFrom(V&& o) {
        switch (type_) {
        case VarType::Str: new (&u_.str) std::string(std::forward<V>(o).u_.str); break;
        case VarType::Object: new (&u_.obj) ObjectPtr(std::forward<V>(o).u_.obj); break;
        default: std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&o.u_), sizeof(double)); break;
        }
    }
    void destroy() noexcept {
        if (type_ == VarType::Str)
            u_.str.~basic_string();
        else if (type_ == VarType::Object)
            u_.obj.~ObjectPtr();
        type_ = VarType::Empty;
    }

    // The value of every type but Empty and Null; Date in r8, Error's SCODE in i4.
    union Payload {
        Payload() noexcept : r8(0) {}
        ~Payload() {}
        std::int16_t i2;
        std::int32_t i4;
        double r8;
        bool b;
        std::string str;
        ObjectPtr obj;
    } u_;
    VarType type_ = VarType::Empty;
};

// Automation conversions (the rules of CStr, CBool, CDbl, CLng).
// Empty gives "" / False / 0; Null raises 94; an impossible conversion raises 13.
std::string toText(const Variant& v);
// toText without a copy: a text variant is read where it is; anything else is converted
// into `scratch`, which the answer then views.
inline std::string_view textOf(const Variant& v, std::string& scratch) {
    if (v.isText()) return v.str();
    scratch = toText(v);
    return scratch;
}
bool toBool(const Variant& v);
double toDouble(const Variant& v);
std::int32_t toInt32(const Variant& v);  // rounds half to even; 6 on overflow

// Text form of a number as CStr writes it: up to 15 significant digits, no grouping,
// the decimal separator of the current locale.
std::string numberToText(double d);

std::string_view typeName(VarType t);

}  // namespace com
