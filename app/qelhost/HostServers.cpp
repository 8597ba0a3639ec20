#include "HostServers.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>

#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "received/ReceivedJson.h"
#include "win32/Text.h"

namespace qelhost {

namespace {

// The literal is above the int32_t maximum, so the cast turns it into a negative number:
// 0x80040E14 becomes -2147217900.
constexpr std::int32_t kErrorsInCommand = static_cast<std::int32_t>(0x80040E14u);

// A late-bound object whose members are lambdas.
class Server : public com::Object {
public:
    using Handler = std::function<com::Variant(com::InvokeKind, com::Args)>;
    // Ids follow the order of the list, starting at 1. invoke relies on this, as the handler of id
    // n sits at index n - 1.
    Server(std::string name, std::vector<std::pair<std::string, Handler>> members) : name_(std::move(name)) {
        com::DispId id = 1;
        for (auto& [n, h] : members) {
            names_.push_back(std::move(n));
            handlers_.push_back(std::move(h));
            table_.push_back({names_.back(), id++});
        }
        // names_ may have moved its strings while it grew, which would leave a table entry that
        // only refers to its name dangling. The names are set again once the vector has its final
        // size.
        for (std::size_t i = 0; i < table_.size(); ++i) table_[i].name = names_[i];
    }
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override {
        // The signed id is tested before the cast, as a negative one would become a huge index.
        // The handlers in this file ignore kind, so a property read and a method call give the
        // same answer.
        if (id < 1 || static_cast<std::size_t>(id) > handlers_.size()) raiseMemberNotFound();
        return handlers_[static_cast<std::size_t>(id - 1)](kind, args);
    }
    std::string_view className() const override { return name_; }

protected:
    std::span<const com::Member> members() const override { return table_; }

private:
    std::string name_;
    std::vector<std::string> names_;
    std::vector<Handler> handlers_;
    std::vector<com::Member> table_;
};

// What the save service received, written as it is made: piece by piece, never as one text.
void writeReceived(const std::string& path, const received::SaveCall& call) {
    HANDLE f = CreateFileW(win32::widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) throw com::AutomationError(com::err::InvalidCall, "qelhost", "cannot write " + path);
    bool ok = true;
    try {
        received::writeJson(call, [&](std::string_view piece) {
            DWORD written = 0;
            ok = ok && WriteFile(f, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) &&
                written == piece.size();
        });
    } catch (...) {
        CloseHandle(f);
        throw;
    }
    CloseHandle(f);
    if (!ok) throw com::AutomationError(com::err::InvalidCall, "qelhost", "cannot write " + path);
}

// The process's memory as the save begins, for the benchmark: the component runs in
// this process, so what it holds then (the workbook's cells, the records) is in here.
void noteMemoryAtSave() {
    PROCESS_MEMORY_COUNTERS_EX m{};
    m.cb = sizeof m;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m), sizeof m)) return;
    constexpr double kMiB = 1024.0 * 1024.0;
    // The peaks: Wine reports them (its PrivateUsage stays 0), and at this point they are
    // what reading the workbook and building the records took.
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    std::fprintf(stderr,
                 "qelhost: at the save: peak committed %.1f MiB, peak working set %.1f MiB, %.2f s after the start\n",
                 static_cast<double>(m.PeakPagefileUsage) / kMiB, static_cast<double>(m.PeakWorkingSetSize) / kMiB,
                 static_cast<double>(ticks(now) - ticks(created)) / 1e7);
}

bool gspFromSettings() {
    std::ifstream in(host().settingsFile);  // an ASCII path: the test's own files
    std::string line;
    bool on = false;
    // A file that cannot be opened gives no lines, so the flag stays off. The last matching line
    // decides: "gspcheck=1" turns it on, a later "GSPCheck=0" turns it off again.
    while (std::getline(in, line)) {
        std::string t(com::trimSpaces(line));
        if (com::equalsAsciiNoCase(t.substr(0, 9), "GSPCheck="))
            on = com::trimSpaces(std::string_view(t).substr(9)) == "1";
    }
    return on;
}

com::ObjectPtr fieldOf(com::Variant value) {
    return std::make_shared<Server>("Field",
                                    std::vector<std::pair<std::string, Server::Handler>>{
                                        {"Value", [value](com::InvokeKind, com::Args) { return value; }}});
}

// An ADO-like recordset of one row, one field.
com::ObjectPtr recordsetOf(com::Variant value) {
    com::ObjectPtr field = fieldOf(value);
    return std::make_shared<Server>("Recordset",
                                    std::vector<std::pair<std::string, Server::Handler>>{
                                        {"Fields", [field](com::InvokeKind, com::Args a) {
                                             // Only index 0 exists, and a missing index raises the
                                             // same error as a wrong one. The field is captured,
                                             // so repeated reads return the same object.
                                             if (a.size() != 1 || com::toInt32(a[0].get()) != 0)
                                                 throw com::AutomationError(com::err::SubscriptOutOfRange, "Recordset");
                                             return com::Variant(field);
                                         }}});
}

com::ObjectPtr saveService(const std::string& progId, const std::string& member, bool stockCount) {
    return std::make_shared<Server>(progId,
                                    std::vector<std::pair<std::string, Server::Handler>>{
                                        {member, [member, stockCount](com::InvokeKind, com::Args a) {
                                             if (a.size() != (stockCount ? 5u : 3u))
                                                 throw com::AutomationError(com::err::WrongArgumentCount, member);
                                             if (host().noteMemory) noteMemoryAtSave();
                                             received::SaveCall call{member, &a[1].get(), &a[2].get()};
                                             if (stockCount) call.extension = &a[3].get(), call.gsp = &a[4].get();
                                             const ULONGLONG recordStart = GetTickCount64();
                                             writeReceived(host().receivedFile, call);
                                             if (host().noteMemory)
                                                 std::fprintf(stderr, "qelhost: received recorded in %.2f s\n",
                                                              static_cast<double>(GetTickCount64() - recordStart) / 1e3);
                                             com::ObjectPtr records = a[1].get().objectOrNull();
                                             std::int32_t n =
                                                 records ? com::toInt32(com::getProperty(records, "Count")) : 0;
                                             a[2].get() = com::Variant("共保存" + std::to_string(n) + "条记录。\r\n");
                                             host().saved = true;
                                             return com::Variant::boolean(true);
                                         }}});
}

}  // namespace

HostSettings& host() {
    // Created on first use and shared by the whole process.
    static HostSettings settings;
    return settings;
}

// The lambdas hold one vector of entries jointly, so it lasts as long as the object does. Keys
// keep the order in which they were first set, which is the order the JSON writer follows.
com::ObjectPtr makeHostDictionary() {
    auto entries = std::make_shared<std::vector<std::pair<std::string, com::Variant>>>();
    auto find = [entries](const std::string& k) -> com::Variant* {
        // Keys are compared exactly, case included. The pointer is good only until entries
        // changes, so callers use it at once.
        for (auto& e : *entries)
            if (e.first == k) return &e.second;
        return nullptr;
    };
    return std::make_shared<Server>(
        "Host.Dictionary",
        std::vector<std::pair<std::string, Server::Handler>>{
            {"SetValue",
             [entries, find](com::InvokeKind, com::Args a) {
                 std::string k = com::toText(a[0].get());
                 // A known key keeps its place: setting A, B, then A again leaves two entries with
                 // A first.
                 if (com::Variant* v = find(k))
                     *v = a[1].get();
                 else
                     entries->emplace_back(k, a[1].get());
                 return com::Variant();
             }},
            {"Value",
             [find](com::InvokeKind, com::Args a) {
                 com::Variant* v = find(com::toText(a[0].get()));
                 if (!v) throw com::AutomationError(com::err::SubscriptOutOfRange, "Host.Dictionary");
                 return *v;
             }},
            {"Count",
             [entries](com::InvokeKind, com::Args) {
                 return com::Variant(static_cast<std::int32_t>(entries->size()));
             }},
            {"Key",
             [entries](com::InvokeKind, com::Args a) {
                 std::int32_t i = com::toInt32(a[0].get());
                 // Positions run from 1 to Count: with two entries, 2 reads index 1, while 0 and 3
                 // raise the error.
                 if (i < 1 || i > static_cast<std::int32_t>(entries->size()))
                     throw com::AutomationError(com::err::SubscriptOutOfRange, "Host.Dictionary");
                 return com::Variant((*entries)[static_cast<std::size_t>(i - 1)].first);
             }},
            {"Clone",
             [entries](com::InvokeKind, com::Args) {
                 // The copy has its own vector, filled in order, so adding or removing entries
                 // there leaves this dictionary alone.
                 com::ObjectPtr copy = makeHostDictionary();
                 for (auto& [k, v] : *entries)
                     com::callMethod(copy, "SetValue", {com::Arg(com::Variant(k)), com::Arg(v)});
                 return com::Variant(copy);
             }},
            {"RemoveAll",
             [entries](com::InvokeKind, com::Args) {
                 entries->clear();
                 return com::Variant();
             }},
        });
}

// Each factory builds a new object whenever it runs; what the objects share is host(). The names
// must match the ProgIDs listed in main.cpp, which are passed to the registry's create.
void registerHostServers() {
    auto& reg = com::ClassRegistry::instance();
    reg.add("Dovrin.Tallyset", [] {
        return std::make_shared<Server>("Dovrin.Tallyset",
                                        std::vector<std::pair<std::string, Server::Handler>>{
                                            {"GetProperty", [](com::InvokeKind, com::Args a) {
                                                 if (a.size() != 2)
                                                     throw com::AutomationError(com::err::WrongArgumentCount,
                                                                                "Dovrin.Tallyset");
                                                 // Only this process's own properties are handed out.
                                                 auto pid = static_cast<DWORD>(com::toInt32(a[0].get()));
                                                 if (pid != GetCurrentProcessId()) return com::Variant();
                                                 const std::string name = com::toText(a[1].get());
                                                 if (name == "PropsString") return com::Variant(host().context);
                                                 // An empty batch file or sheet falls through to the
                                                 // same answer as an unknown name. main fills them
                                                 // only in batch mode.
                                                 if (name == "QelImportBatchFile" && !host().batchFile.empty())
                                                     return com::Variant(host().batchFile);
                                                 if (name == "QelImportBatchSheet" && !host().batchSheet.empty())
                                                     return com::Variant(host().batchSheet);
                                                 return com::Variant();
                                             }}});
    });
    reg.add("orvqelconnection.connection", [] {
        return std::make_shared<Server>(
            "orvqelconnection.connection",
            std::vector<std::pair<std::string, Server::Handler>>{
                {"ExecReturnRS", [](com::InvokeKind, com::Args a) {
                     if (a.size() != 2)
                         throw com::AutomationError(com::err::WrongArgumentCount, "orvqelconnection.connection");
                     // The test host's database answers the one query the component asks.
                     std::string sql = com::toText(a[1].get());
                     if (sql.find("GSPCheck") == std::string::npos)
                         throw com::AutomationError(kErrorsInCommand, "orvqelconnection.connection",
                                                    "the test host answers only the edition-flag query");
                     // The settings file is read again for each query. The caller reaches the "1"
                     // or "0" through Fields(0).Value.
                     return com::Variant(recordsetOf(com::Variant(gspFromSettings() ? "1" : "0")));
                 }}});
    });
    reg.add("OrvQelImport.SaveBasePriceTable",
            [] { return saveService("OrvQelImport.SaveBasePriceTable", "SaveBasePrice", false); });
    reg.add("OrvQelImport.SaveInitialData",
            [] { return saveService("OrvQelImport.SaveInitialData", "SaveInitial", false); });
    reg.add("OrvQelImport.SaveCheckData",
            [] { return saveService("OrvQelImport.SaveCheckData", "SaveCheckData", true); });
    reg.add("ZUBEL.ZUF", [] {
        return std::make_shared<Server>("ZUBEL.ZUF",
                                        std::vector<std::pair<std::string, Server::Handler>>{
                                            {"HandleError", [](com::InvokeKind, com::Args a) {
                                                 // A call with no argument or no object still prints
                                                 // a line, with its three parts empty.
                                                 com::ObjectPtr err = a.empty() ? nullptr : a[0].get().objectOrNull();
                                                 std::string number, source, description;
                                                 if (err) {
                                                     number = com::toText(com::getProperty(err, "Number"));
                                                     source = com::toText(com::getProperty(err, "Source"));
                                                     description = com::toText(com::getProperty(err, "Description"));
                                                 }
                                                 std::cerr << "ZUBEL.ZUF: " << number << " " << source << " "
                                                           << description << std::endl;
                                                 return com::Variant();
                                             }}});
    });
}

}  // namespace qelhost
