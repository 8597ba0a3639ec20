/*
 * Presents the columns of a recordset as a read-only collection, looked up by name or by position.
 * The Field objects are made once, up front, and share the recordset data with this collection, so
 * lookups hand out the same object each time.
 */
#include "hostsys/Fields.h"

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "hostsys/HostErrors.h"

namespace hostsys {

namespace {
enum : com::DispId { kItem = 0, kCount = 1 };
constexpr com::Member kMembers[] = {{"Item", kItem}, {"Count", kCount}};

}  // namespace

// Fields are added in column order, so an index into fields_ is also the column number.
Fields::Fields(std::shared_ptr<RecordsetData> data) : data_(std::move(data)) {
    std::size_t n = data_->result.columnNames.size();
    fields_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) fields_.push_back(std::make_shared<Field>(data_, i));
}

std::span<const com::Member> Fields::members() const { return kMembers; }

// A text index is taken as a name, even "2", ignoring ASCII case; when columns share a name, the
// first one is returned.
const std::shared_ptr<Field>& Fields::item(const com::Variant& index) const {
    auto notFound = [&]() -> const std::shared_ptr<Field>& {
        throw com::AutomationError(err::ItemNotFound, std::string(className()), std::string(kTextItemNotFound));
    };
    if (index.isText()) {
        for (const auto& f : fields_)
            if (com::equalsAsciiNoCase(f->name(), index.str())) return f;
        return notFound();
    }
    std::int32_t i = index.type() == com::VarType::I4 ? index.i4() : com::toInt32(index);
    // Positions count from 0: with three columns, 0 to 2 are found, while -1 and 3 raise
    // ItemNotFound.
    if (i < 0 || i >= count()) return notFound();
    return fields_[static_cast<std::size_t>(i)];
}

com::Variant Fields::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    // Checked first, so that on a closed recordset even Count raises ObjectClosed.
    if (!data_->open)
        throw com::AutomationError(err::ObjectClosed, std::string(className()), std::string(kTextObjectClosed));
    if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef)
        throw com::AutomationError(com::err::InvalidCall, std::string(className()));
    switch (id) {
    case kItem: expectArgs(args, 1, 1); return com::Variant(item(args[0].get()));
    case kCount: expectArgs(args, 0, 0); return count();
    }
    raiseMemberNotFound();
}

}  // namespace hostsys
