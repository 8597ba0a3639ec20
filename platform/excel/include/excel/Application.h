#pragma once
// The spreadsheet application, created by ProgID: Visible, DisplayAlerts,
// Workbooks, Quit. Every creation is a separate instance with its own workbooks.
#include <memory>

#include "excel/InstanceState.h"
#include "excel/Workbooks.h"

namespace excel {

class Application : public com::Object {
public:
    enum : com::DispId { idVisible = 1, idDisplayAlerts = 2, idWorkbooks = 3, idQuit = 4 };

    Application();

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "Application"; }

    const std::shared_ptr<Workbooks>& workbooks() const { return workbooks_; }
    bool hasQuit() const { return state_->quit; }

protected:
    std::span<const com::Member> members() const override;

private:
    InstanceStatePtr state_;
    std::shared_ptr<Workbooks> workbooks_;
    bool visible_ = false;
    bool displayAlerts_ = true;
};

}  // namespace excel
