/*
 * Exposes one opened book to automation: invoke serves its sheets, file name and full path, and
 * refuses puts. Cell data stays in the shared book, which the constructor hands to the Worksheets
 * object it builds.
 */
#include "excel/Workbook.h"

namespace excel {

namespace {
const com::Member kMembers[] = {
    {"Worksheets", Workbook::idWorksheets}, {"Name", Workbook::idName}, {"FullName", Workbook::idFullName}};
}

// Worksheets gets state_, not state, because the parameter has already been moved from.
Workbook::Workbook(InstanceStatePtr state, std::shared_ptr<const book::Book> book, std::string path)
    : state_(std::move(state)), path_(std::move(path)), worksheets_(std::make_shared<Worksheets>(state_, book)) {}

std::span<const com::Member> Workbook::members() const { return kMembers; }

com::Variant Workbook::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    requireRunning(*state_);
    if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef) raiseMemberNotFound();
    switch (id) {
    case idWorksheets:
        if (args.empty()) return com::Variant(worksheets_);
        // Worksheets(x) is Worksheets.Item(x).
        return worksheets_->invoke(Worksheets::idItem, com::InvokeKind::PropertyGet, args);
    case idName: {
        expectArgs(args, 0, 0);
        // The name is what follows the last slash: /data/june.xls gives june.xls, and a path with
        // no slash is returned whole.
        auto slash = path_.find_last_of('/');
        return com::Variant(slash == std::string::npos ? path_ : path_.substr(slash + 1));
    }
    case idFullName: expectArgs(args, 0, 0); return com::Variant(path_);
    default: raiseMemberNotFound();
    }
}

}  // namespace excel
