/*
 * Puts the Import class within reach of a host by ProgID or class identifier. Registration and the
 * class object lookup hand out the same creating function, so an object made either way is
 * counted, and the unload answer rests on that count alone. A separate helper lays out the
 * interface identifier as resource bytes.
 */
#include "controller/Server.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "com/AsciiText.h"
#include "controller/Import.h"

namespace qelimport {

namespace {
std::atomic<int> g_liveObjects{0};

// Counts live objects so that DllCanUnloadNow can answer.
class CountedImport {
public:
    // The deleter lowers the count only after the delete returns, so the server still counts as in
    // use while the Import destructor runs and quits the spreadsheet.
    static com::ObjectPtr create() {
        ++g_liveObjects;
        Import* raw = new Import();
        return com::ObjectPtr(raw, [](Import* p) {
            delete p;
            --g_liveObjects;
        });
    }
};

// Any other character counts as 0 and raises nothing, so the fields must be cut free of braces and
// hyphens.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}
std::uint64_t hexField(std::string_view s) {
    std::uint64_t v = 0;
    for (char c : s) v = v * 16 + static_cast<std::uint64_t>(hexValue(c));
    return v;
}
}  // namespace

std::int32_t DllRegisterServer() {
    com::ClassRegistry::instance().add(kProgId, &CountedImport::create, kClsidImport);
    return kServerOk;
}

std::int32_t DllUnregisterServer() {
    com::ClassRegistry::instance().remove(kProgId);
    return kServerOk;
}

std::int32_t DllGetClassObject(std::string_view clsid, com::Factory& factory) {
    // The comparison ignores ASCII case; for a foreign identifier the factory argument is left
    // untouched.
    if (!com::equalsAsciiNoCase(clsid, kClsidImport)) return kClassNotAvailable;
    factory = &CountedImport::create;
    return kServerOk;
}

std::int32_t DllCanUnloadNow() { return g_liveObjects.load() == 0 ? kServerOk : kServerFalse; }

std::array<std::uint8_t, 20> ImportIidResource() {
    std::array<std::uint8_t, 20> r{};
    r[0] = 16;
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: Data1 to Data3 little-endian, Data4 as written.
    std::string_view g = kIidImport.substr(1, 36);
    // Without the braces, hyphens sit at 8, 13, 18 and 23, which gives the field starts used here.
    // Data1 2E9B6D14 is stored as 14 6D 9B 2E.
    auto d1 = static_cast<std::uint32_t>(hexField(g.substr(0, 8)));
    auto d2 = static_cast<std::uint16_t>(hexField(g.substr(9, 4)));
    auto d3 = static_cast<std::uint16_t>(hexField(g.substr(14, 4)));
    for (int i = 0; i < 4; ++i) r[4 + i] = static_cast<std::uint8_t>(d1 >> (8 * i));
    for (int i = 0; i < 2; ++i) r[8 + i] = static_cast<std::uint8_t>(d2 >> (8 * i));
    for (int i = 0; i < 2; ++i) r[10 + i] = static_cast<std::uint8_t>(d3 >> (8 * i));
    std::string data4 = std::string(g.substr(19, 4)) + std::string(g.substr(24, 12));
    for (int i = 0; i < 8; ++i)
        r[12 + i] = static_cast<std::uint8_t>(hexField(std::string_view(data4).substr(2 * i, 2)));
    return r;
}

}  // namespace qelimport
