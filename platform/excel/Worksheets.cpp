/*
 * Presents the sheets of one book as an automation collection. The constructor builds a Worksheet
 * for each sheet up front, in book order, so an index from findSheet or a caller's position
 * selects directly from sheets_. Repeated lookups of a sheet return the same object.
 */
#include "excel/Worksheets.h"

#include "excel/ExcelErrors.h"

namespace excel {

namespace {
const com::Member kMembers[] = {{"Item", Worksheets::idItem}, {"Count", Worksheets::idCount}};
}

Worksheets::Worksheets(InstanceStatePtr state, std::shared_ptr<const book::Book> book)
    : state_(std::move(state)), book_(std::move(book)) {
    for (std::size_t i = 0; i < book_->sheetCount(); ++i)
        sheets_.push_back(std::make_shared<Worksheet>(state_, book_, i));
}

std::span<const com::Member> Worksheets::members() const { return kMembers; }

// The key's type decides the lookup: the text "2" looks for a sheet named 2, while the number 2
// takes the second sheet.
com::Variant Worksheets::item(const com::Variant& key) const {
    if (key.isText()) {
        long i = book_->findSheet(key.str());
        if (i < 0)
            throw com::AutomationError(com::err::SubscriptOutOfRange, kErrorSource,
                                       formatMessage(kMsgNoSuchSheet, key.str()));
        return com::Variant(sheets_[static_cast<std::size_t>(i)]);
    }
    std::int32_t n = com::toInt32(key);
    // Positions start at 1, so n is tested before 1 is subtracted; 0 would otherwise become a huge
    // index.
    if (n < 1 || static_cast<std::size_t>(n) > sheets_.size())
        throw com::AutomationError(com::err::SubscriptOutOfRange, kErrorSource);
    return com::Variant(sheets_[static_cast<std::size_t>(n - 1)]);
}

com::Variant Worksheets::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    requireRunning(*state_);
    if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef) raiseMemberNotFound();
    switch (id) {
    case idItem: expectArgs(args, 1, 1); return item(args[0].get());
    case idCount: expectArgs(args, 0, 0); return com::Variant(static_cast<std::int32_t>(sheets_.size()));
    default: raiseMemberNotFound();
    }
}

}  // namespace excel
