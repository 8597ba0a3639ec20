/*
 * Dispatches late-bound calls on one spreadsheet instance, whose state is shared with its workbook
 * collection so that the quit flag set here is visible there too.
 */
#include "excel/Application.h"

#include "excel/ExcelErrors.h"

namespace excel {

namespace {
const com::Member kMembers[] = {{"Visible", Application::idVisible},
                                {"DisplayAlerts", Application::idDisplayAlerts},
                                {"Workbooks", Application::idWorkbooks},
                                {"Quit", Application::idQuit}};
}

Application::Application()
    : state_(std::make_shared<InstanceState>()), workbooks_(std::make_shared<Workbooks>(state_)) {}

std::span<const com::Member> Application::members() const { return kMembers; }

com::Variant Application::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    // Must run before the switch, since Quit leaves workbooks_ null and the Item path below
    // dereferences it.
    requireRunning(*state_);
    // PropertyPutRef does not count as a put, so a flag sent that way fails the zero-argument
    // check with 450.
    const bool put = kind == com::InvokeKind::PropertyPut;
    switch (id) {
    case idVisible:
    case idDisplayAlerts: {
        bool& flag = id == idVisible ? visible_ : displayAlerts_;
        if (put) {
            expectArgs(args, 1, 1);
            flag = com::toBool(args[0].get());
            return {};
        }
        expectArgs(args, 0, 0);
        return com::Variant::boolean(flag);
    }
    case idWorkbooks:
        if (put) raiseMemberNotFound();
        if (args.empty()) return com::Variant(workbooks_);
        // Workbooks(x) is shorthand for Workbooks.Item(x), so the arguments pass on unchanged.
        return workbooks_->invoke(Workbooks::idItem, com::InvokeKind::PropertyGet, args);
    case idQuit:
        expectArgs(args, 0, 0);
        // The instance ends: its workbooks go, and every object of it refuses calls.
        state_->quit = true;
        workbooks_.reset();
        return {};
    default: raiseMemberNotFound();
    }
}

}  // namespace excel
