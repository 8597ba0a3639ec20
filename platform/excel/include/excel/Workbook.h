/*
 * Binds one parsed book to the instance it was opened in: the constructor takes the shared quit
 * state and the book, and the sheets are then reached through a single Worksheets object.
 */
#pragma once
// An open workbook: its Worksheets and its Name.
#include <memory>
#include <string>

#include "excel/InstanceState.h"
#include "excel/Worksheets.h"

namespace excel {

class Workbook : public com::Object {
public:
    enum : com::DispId { idWorksheets = 1, idName = 2, idFullName = 3 };

    Workbook(InstanceStatePtr state, std::shared_ptr<const book::Book> book, std::string path);

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "Workbook"; }
    const std::shared_ptr<Worksheets>& worksheets() const { return worksheets_; }

protected:
    std::span<const com::Member> members() const override;

private:
    // Shared by pointer, so a quit shows here at once.
    InstanceStatePtr state_;
    std::string path_;
    std::shared_ptr<Worksheets> worksheets_;
};

}  // namespace excel
