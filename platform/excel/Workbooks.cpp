#include "excel/Workbooks.h"

#include "excel/ExcelErrors.h"
#include "excel/HostFiles.h"
#include "excel/OpenWorkbook.h"

#include <new>
#include <stdexcept>

namespace excel {

namespace {
const com::Member kMembers[] = {
    {"Item", Workbooks::idItem}, {"Open", Workbooks::idOpen}, {"Count", Workbooks::idCount}};
}

std::span<const com::Member> Workbooks::members() const { return kMembers; }

std::shared_ptr<Workbook> Workbooks::open(const std::string& path) {
    requireRunning(*state_);
    if (isHostFile(path)) throw com::AutomationError(kOpenFailed, kErrorSource, formatMessage(kMsgHostFile, path));
    std::shared_ptr<const book::Book> book;
    try {
        book = openWorkbookShared(path);
    } catch (const cells::ReadError& e) {
        throw openError(e, path);
    } catch (const std::bad_alloc&) {
        throw openError(cells::ReadError(cells::ErrorKind::TooLarge, "out of memory"), path);
    } catch (const std::length_error&) {
        throw openError(cells::ReadError(cells::ErrorKind::Damaged, "a size in the file is impossible"), path);
    }
    auto wb = std::make_shared<Workbook>(state_, std::move(book), path);
    books_.push_back(wb);
    return wb;
}

com::Variant Workbooks::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    requireRunning(*state_);
    if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef) raiseMemberNotFound();
    switch (id) {
    case idOpen: {
        // Open's optional arguments (read-only, password, ...) are not used by callers.
        if (args.empty()) throw com::AutomationError(com::err::ArgumentNotOptional, kErrorSource);
        // Further arguments pass if they are marked missing; Open(path, , True) is refused rather
        // than having its True ignored.
        for (std::size_t i = 1; i < args.size(); ++i)
            if (!args[i].isMissing()) throw com::AutomationError(com::err::InvalidCall, kErrorSource);
        return com::Variant(open(com::toText(args[0].get())));
    }
    case idItem: {
        expectArgs(args, 1, 1);
        std::int32_t n = com::toInt32(args[0].get());
        if (n < 1 || static_cast<std::size_t>(n) > books_.size())
            throw com::AutomationError(com::err::SubscriptOutOfRange, kErrorSource);
        // Item counts from 1: with two books, 1 gives books_[0], 2 gives books_[1], and 0 or 3 is
        // out of range.
        return com::Variant(books_[static_cast<std::size_t>(n - 1)]);
    }
    case idCount: expectArgs(args, 0, 0); return com::Variant(static_cast<std::int32_t>(books_.size()));
    default: raiseMemberNotFound();
    }
}

}  // namespace excel
