#include "win32/Dispatcher.h"

#include <dispex.h>

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "win32/BstrCache.h"
#include "win32/ComRef.h"
#include "win32/DispatchObject.h"
#include "win32/Errors.h"
#include "win32/Identity.h"
#include "win32/Text.h"
#include "win32/TextRooms.h"
#include "win32/VariantBridge.h"

namespace win32 {

namespace {
// Only the address matters: each loaded module has its own, which tells objectFor whether a
// dispatcher was made here.
const char g_moduleTag = 0;
// IDispatchEx (dispex.h), whose identifier the toolchain's import libraries lack.
constexpr IID kIidDispatchEx = {0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

// Calls run in the creating apartment, but the tables are shared by every apartment of
// the process that loaded this module.
std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}
// The pointers are borrowed, with no reference held: an entry must go through forget before its
// dispatcher is destroyed, or dispatchFor would call AddRef on freed memory.
std::unordered_map<const com::Object*, IDispatch*>& ownTable() {
    static std::unordered_map<const com::Object*, IDispatch*> t;
    return t;
}
// Weak pointers, so the table keeps no wrapper alive. The key is the object's identity pointer,
// not the interface pointer that happened to arrive.
std::unordered_map<IUnknown*, std::weak_ptr<DispatchObject>>& foreignTable() {
    static std::unordered_map<IUnknown*, std::weak_ptr<DispatchObject>> t;
    return t;
}

// COM requires one object to answer every query for IUnknown with the same pointer, which makes it
// usable as a key. If the query fails, the given pointer serves instead.
IUnknown* identityOf(IUnknown* p) {
    IUnknown* unk = nullptr;
    if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)))) return p;
    unk->Release();  // the object keeps living: the caller holds a reference
    return unk;
}

// PROPERTYPUTREF is tested first, so flags with both put bits count as PropertyPutRef. PropertyGet
// needs its flag alone: DISPATCH_METHOD | DISPATCH_PROPERTYGET becomes Method.
com::InvokeKind kindOf(WORD flags) {
    if (flags & DISPATCH_PROPERTYPUTREF) return com::InvokeKind::PropertyPutRef;
    if (flags & DISPATCH_PROPERTYPUT) return com::InvokeKind::PropertyPut;
    if (flags == DISPATCH_PROPERTYGET) return com::InvokeKind::PropertyGet;
    return com::InvokeKind::Method;
}

// Room for the arguments of a call without a heap allocation in the usual case. Only
// the n elements a call has are constructed (and destroyed): a call of one argument
// pays for one.
template <class T, std::size_t N = 8>
class SmallArray {
public:
    explicit SmallArray(std::size_t n) : n_(n), data_(n > N ? std::allocator<T>().allocate(n) : fixed()) {
        std::size_t made = 0;
        try {
            // VARIANTs start zeroed (VT_EMPTY); a class is made by its own constructor
            // alone, without zeroing its bytes first.
            if constexpr (std::is_trivially_default_constructible_v<T>)
                for (; made < n; ++made) new (data_ + made) T();
            else
                for (; made < n; ++made) new (data_ + made) T;
        } catch (...) {
            destroy(made);
            throw;
        }
    }
    ~SmallArray() { destroy(n_); }
    SmallArray(const SmallArray&) = delete;
    SmallArray& operator=(const SmallArray&) = delete;
    T* data() { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }

private:
    T* fixed() { return std::launder(reinterpret_cast<T*>(room_)); }
    void destroy(std::size_t made) {
        for (std::size_t i = made; i > 0; --i) data_[i - 1].~T();
        if (n_ > N) std::allocator<T>().deallocate(data_, n_);
    }
    std::size_t n_;
    alignas(T) unsigned char room_[N * sizeof(T)];
    T* data_;
};
DispatcherMaker& dispatcherMaker() {
    static DispatcherMaker maker = nullptr;
    return maker;
}
}  // namespace

// The maker is asked only for objects without an entry in ownTable; when it returns null,
// dispatchFor makes a plain Dispatcher.
void setDispatcherMaker(DispatcherMaker maker) { dispatcherMaker() = maker; }

const void* thisModuleTag() { return &g_moduleTag; }

std::atomic<long>& liveObjects() {
    static std::atomic<long> n{0};
    return n;
}
std::atomic<long>& serverLocks() {
    static std::atomic<long> n{0};
    return n;
}

namespace detail {

void remember(const com::Object* obj, IDispatch* disp) {
    std::lock_guard<std::mutex> lock(tableMutex());
    ownTable().emplace(obj, disp);  // a second dispatcher of the same object does not replace the first
}

// The pointer is compared too, because a second dispatcher of the same object has no entry and
// must not remove the first one's.
void forget(const com::Object* obj, IDispatch* disp) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = ownTable().find(obj);
    if (it != ownTable().end() && it->second == disp) ownTable().erase(it);
}

// Only names[0], the member, is looked up. With count 2 and a known member, ids becomes {member
// id, DISPID_UNKNOWN} and the result is still DISP_E_UNKNOWNNAME.
HRESULT getIds(const com::ObjectPtr& obj, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    try {
        ids[0] = obj->getIdsOfNames(narrow(names[0], wcslen(names[0])));
    } catch (const com::AutomationError&) {
        return DISP_E_UNKNOWNNAME;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // Named arguments are not part of our objects' calls.
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT invoke(const com::ObjectPtr& obj, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
               UINT* argErr) {
    static const DISPPARAMS kNoParams{nullptr, nullptr, 0, 0};
    const DISPPARAMS& p = params ? *params : kNoParams;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (p.cNamedArgs > 1 || (p.cNamedArgs == 1 && (!put || p.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
        return DISP_E_NONAMEDARGS;
    if (result) V_VT(result) = VT_EMPTY;  // what VariantInit does
    const std::size_t n = p.cArgs;
    std::size_t current = 0;
    TextRooms& rooms = TextRooms::instance();
    try {
        SmallArray<com::Arg> args(n);
        // By-reference arguments are the callee's view of a variable of ours, written
        // back after the call; they are rare, so their room is made only when there are any.
        std::size_t byRefCount = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (V_VT(&p.rgvarg[i]) & VT_BYREF) ++byRefCount;
        SmallArray<com::Variant> values(byRefCount ? n : 0);
        // rgvarg holds the last argument first; the property-put value is always last.
        for (current = 0; current < n; ++current) {
            const VARIANT& a = p.rgvarg[n - 1 - current];
            if (V_VT(&a) & VT_BYREF) {
                values[current] = fromVariant(a);
                args[current] = com::Arg::byRef(values[current]);
            } else if (V_VT(&a) == VT_BSTR) {
                // A text by value is read into a room an earlier call left.
                std::string text = rooms.take();
                narrowInto(V_BSTR(&a), bstrLength(V_BSTR(&a)), text);
                args[current] = com::Arg(com::Variant(std::move(text)));
            } else {
                args[current] = com::Arg(fromVariant(a));
            }
        }
        current = n;
        com::Variant r = obj->invoke(id, kindOf(flags), com::Args(args.data(), n));
        for (std::size_t i = 0; i < n; ++i)
            if (!args[i].isByRef() && args[i].get().isText()) rooms.keep(args[i].get().takeText());
        for (std::size_t i = 0; byRefCount && i < n; ++i) {
            VARIANT& a = p.rgvarg[n - 1 - i];
            if (V_VT(&a) & VT_BYREF) {
                current = i;
                storeByRef(args[i].get(), a);
            }
        }
        if (result && !put) toVariant(r, result);
        return S_OK;
    } catch (...) {
        if (argErr && current < n) *argErr = static_cast<UINT>(n - 1 - current);
        return trapInto(info, std::string(obj->className()));
    }
}

}  // namespace detail

// A wrapped foreign object gives back its original IDispatch instead of a dispatcher around the
// wrapper. Existing pointers get an AddRef, as the caller must release what it receives.
IDispatch* dispatchFor(const com::ObjectPtr& obj) {
    if (!obj) return nullptr;
    if (auto* foreign = dynamic_cast<DispatchObject*>(obj.get())) {
        foreign->dispatch()->AddRef();
        return foreign->dispatch();
    }
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        auto it = ownTable().find(obj.get());
        if (it != ownTable().end()) {
            it->second->AddRef();
            return it->second;
        }
    }
    // The lock is released by now, so a dispatcher that enters itself through remember while being
    // made does not block on the same mutex.
    if (dispatcherMaker())
        if (IDispatch* made = dispatcherMaker()(obj)) return made;
    return new Dispatcher<IDispatch>(obj);  // starts with the one reference the caller gets
}

com::ObjectPtr objectFor(IDispatch* disp) {
    if (!disp) return nullptr;
    ComRef<IOwnObject> own;
    if (SUCCEEDED(disp->QueryInterface(kIidOwnObject, own.outVoid())) && own && own->moduleTag() == thisModuleTag())
        if (com::ObjectPtr held = *own->heldObject()) return held;
    IUnknown* key = identityOf(disp);
    std::lock_guard<std::mutex> lock(tableMutex());
    auto& table = foreignTable();
    auto it = table.find(key);
    if (it != table.end())
        if (auto alive = it->second.lock()) return alive;
    auto wrapper = std::make_shared<DispatchObject>(disp);
    table[key] = wrapper;
    return wrapper;
}

DispatchObject::DispatchObject(IDispatch* disp) : disp_(ComRef<IDispatch>::share(disp)) {}

DispatchObject::~DispatchObject() {
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        auto& table = foreignTable();
        auto it = table.find(identityOf(disp_.get()));
        if (it != table.end() && it->second.expired()) table.erase(it);
    }
}

com::DispId DispatchObject::getIdsOfNames(std::string_view name) const {
    for (const Named& n : ids_)
        if (com::equalsAsciiNoCase(n.name, name)) return n.id;
    std::wstring wide = widen(name);
    LPOLESTR names[1] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = disp_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (hr == E_NOTIMPL) {
        // Some script engines' objects name their members only through IDispatchEx.
        ComRef<IDispatchEx> ex;
        if (SUCCEEDED(disp_->QueryInterface(kIidDispatchEx, ex.outVoid())) && ex) {
            Bstr bname(name);
            hr = ex->GetDispID(bname.get(), fdexNameCaseInsensitive, &id);
        }
    }
    if (FAILED(hr)) throw com::AutomationError(com::err::MemberNotFound, std::string(className()));
    if (ids_.empty()) ids_.reserve(4);
    ids_.push_back({std::string(name), id});
    return id;
}

void DispatchObject::call(com::DispId id, com::InvokeKind kind, com::Args args, VARIANT& result) {
    const std::size_t n = args.size();
    std::size_t byRefCount = 0, textCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (args[i].isByRef())
            ++byRefCount;
        else if (args[i].get().isText())
            ++textCount;
    }
    // Zeroed, so every slot starts as VT_EMPTY, as VariantInit leaves it.
    SmallArray<VARIANT> slots(n);                       // what Invoke sees, last argument first
    SmallArray<VARIANT> byRefVals(byRefCount ? n : 0);  // the variables by-reference slots point at
    // Texts passed by value: the callee only reads them, so a text passed call after
    // call goes as the one BSTR made for it.
    SmallArray<BstrCache::Lease> texts(textCount ? n : 0);
    auto clearAll = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            VARIANT& slot = slots[n - 1 - i];
            if (textCount && texts[i].get())
                V_VT(&slot) = VT_EMPTY;  // the lease's
            else if (!(V_VT(&slot) & VT_BYREF))
                clearVariant(&slot);
            if (byRefCount) clearVariant(&byRefVals[i]);
        }
    };
    V_VT(&result) = VT_EMPTY;
    EXCEPINFO info{};
    HRESULT hr;
    try {
        for (std::size_t i = 0; i < n; ++i) {
            VARIANT& slot = slots[n - 1 - i];
            if (args[i].isByRef()) {
                toVariant(args[i].get(), &byRefVals[i]);
                V_VT(&slot) = VT_BYREF | VT_VARIANT;
                V_VARIANTREF(&slot) = &byRefVals[i];
            } else if (args[i].get().isText()) {
                BstrCache::instance().lend(args[i].get().str(), texts[i]);
                V_BSTR(&slot) = texts[i].get();
                V_VT(&slot) = VT_BSTR;
            } else {
                toVariant(args[i].get(), &slot);
            }
        }
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{slots.data(), nullptr, static_cast<UINT>(n), 0};
        WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        if (kind == com::InvokeKind::PropertyGet) flags = DISPATCH_PROPERTYGET;
        if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef) {
            flags = kind == com::InvokeKind::PropertyPut ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYPUTREF;
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        UINT argErr = 0;
        hr = disp_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, params.cNamedArgs ? nullptr : &result,
                           &info, &argErr);
        if (SUCCEEDED(hr) && byRefCount)
            for (std::size_t i = 0; i < n; ++i)
                if (args[i].isByRef()) args[i].get() = fromVariant(byRefVals[i]);
    } catch (...) {
        clearAll();
        clearVariant(&result);
        throw;
    }
    clearAll();
    if (FAILED(hr)) {
        clearVariant(&result);
        throw errorOf(hr, &info, std::string(className()));
    }
}

com::Variant DispatchObject::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    VARIANT result;
    call(id, kind, args, result);
    com::Variant r;
    try {
        r = fromVariant(result);
    } catch (...) {
        clearVariant(&result);
        throw;
    }
    clearVariant(&result);
    return r;
}

void DispatchObject::invokeInto(com::DispId id, com::InvokeKind kind, com::Args args, com::Variant& out) {
    VARIANT result;
    call(id, kind, args, result);
    try {
        if (V_VT(&result) == VT_BSTR)
            narrowInto(V_BSTR(&result), bstrLength(V_BSTR(&result)), out.textRoom());
        else
            out = fromVariant(result);
    } catch (...) {
        clearVariant(&result);
        throw;
    }
    clearVariant(&result);
}

}  // namespace win32
