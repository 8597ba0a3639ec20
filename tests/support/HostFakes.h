#pragma once
// Fakes of the host servers the component reaches by ProgID, for tests: they count and
// record their calls. Register them with com::ScopedClass.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/Object.h"

namespace fakes {

// A late-bound object made of lambdas: name -> handler.
class LambdaObject : public com::Object {
public:
    using Handler = std::function<com::Variant(com::InvokeKind, com::Args)>;
    // Names and handlers are added in pairs, so an index is valid for both lists. If a name is
    // added twice, the first handler keeps answering.
    void on(std::string name, Handler h) {
        names_.push_back(std::move(name));
        handlers_.push_back(std::move(h));
    }
    // The id is the position plus one: the first member gets 1, and 0 is never handed out. The
    // match is exact, including case.
    com::DispId getIdsOfNames(std::string_view name) const override {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == name) return static_cast<com::DispId>(i + 1);
        raiseMemberNotFound();
    }
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override {
        // Ids run from 1 to the number of handlers; the lower bound is tested first, so the cast
        // never sees a negative value.
        if (id < 1 || static_cast<std::size_t>(id) > handlers_.size()) raiseMemberNotFound();
        return handlers_[static_cast<std::size_t>(id - 1)](kind, args);
    }
    std::string_view className() const override { return className_; }
    // Public so that a factory can name the object after creating it. className() returns a view
    // into this string, so set it before anyone holds that view.
    std::string className_ = "Fake";

private:
    std::vector<std::string> names_;
    std::vector<Handler> handlers_;
};

// "Dovrin.Tallyset": answers GetProperty with a fixed value and records the arguments.
struct PropertyManagerLog {
    std::vector<std::pair<com::Variant, com::Variant>> calls;  // (pid, name) as received
    int instances = 0;
    // Read on each call, so a test can change the answer even after the object was created.
    com::Variant value = com::Variant("sqlite:/tmp/fake-host.db");
};
inline com::Factory propertyManager(std::shared_ptr<PropertyManagerLog> log) {
    return [log] {
        ++log->instances;
        auto o = std::make_shared<LambdaObject>();
        o->className_ = "Dovrin.Tallyset";
        o->on("GetProperty", [log](com::InvokeKind, com::Args a) {
            // Insists on exactly two arguments, both passed by reference. A refused call throws
            // before it is logged, so `calls` holds only well-formed ones.
            if (a.size() != 2 || !a[0].isByRef() || !a[1].isByRef())
                throw com::AutomationError(450, "Dovrin.Tallyset", "bad call");
            log->calls.emplace_back(a[0].get(), a[1].get());
            return log->value;
        });
        return o;
    };
}

// "orvqelconnection.connection": one row whose field 0 is `value`, or no row at all.
struct ConnectionLog {
    int instances = 0;
    int queries = 0;
    // Filled together, one entry per query, so the same index in both belongs to the same call.
    std::vector<std::string> contexts, sql;
    std::optional<com::Variant> value = com::Variant("0");  // nullopt: no row
    // When set, the query throws this instead of returning a recordset.
    std::optional<com::AutomationError> failQuery;
};
inline com::Factory connection(std::shared_ptr<ConnectionLog> log) {
    return [log] {
        ++log->instances;
        auto o = std::make_shared<LambdaObject>();
        o->className_ = "orvqelconnection.connection";
        o->on("ExecReturnRS", [log](com::InvokeKind, com::Args a) -> com::Variant {
            // Counted and recorded before a failure is thrown, so a test can also see the queries
            // that failed.
            ++log->queries;
            log->contexts.push_back(com::toText(a[0].get()));
            log->sql.push_back(com::toText(a[1].get()));
            if (log->failQuery) throw *log->failQuery;
            auto rs = std::make_shared<LambdaObject>();
            rs->className_ = "ADODB.Recordset";
            // Copied when the query runs: a later change to the log's value affects the next
            // query, not a recordset already handed out.
            auto row = log->value;
            // The requested index is ignored, so every field of the row has the same value.
            rs->on("Fields", [row](com::InvokeKind, com::Args) -> com::Variant {
                auto field = std::make_shared<LambdaObject>();
                field->on("Value", [row](com::InvokeKind, com::Args) -> com::Variant {
                    // A missing row shows only here. The query and the access to the field both
                    // succeed, and reading Value raises 3021, as ADO does when there is no current
                    // record.
                    if (!row) throw com::AutomationError(3021, "ADODB.Field", "BOF 或 EOF 中有一个是“真”");
                    return *row;
                });
                return com::Variant(com::ObjectPtr(field));
            });
            return com::Variant(com::ObjectPtr(rs));
        });
        return o;
    };
}

// "ZUBEL.ZUF": records every error handed over.
struct ReporterLog {
    int instances = 0;
    struct Report {
        std::int32_t number;
        std::string source, description;
    };
    std::vector<Report> reports;
};
inline com::Factory reporter(std::shared_ptr<ReporterLog> log) {
    return [log] {
        ++log->instances;
        auto o = std::make_shared<LambdaObject>();
        o->className_ = "ZUBEL.ZUF";
        o->on("HandleError", [log](com::InvokeKind, com::Args a) {
            auto e = a[0].get().objectOrNull();
            // The three properties are read by name, as from any late-bound error object, and
            // stored as plain values, so the record does not depend on what later happens to that
            // object.
            log->reports.push_back({com::toInt32(com::getProperty(e, "Number")),
                                    com::toText(com::getProperty(e, "Source")),
                                    com::toText(com::getProperty(e, "Description"))});
            return com::Variant();
        });
        return o;
    };
}

}  // namespace fakes
