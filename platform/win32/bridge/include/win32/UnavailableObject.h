#pragma once
// What the class registry hands out for a class that neither the system nor we can
// create: an object whose every member raises the error that says why. The component
// tries each step of opening a workbook and reports the last failure, so the reason
// (429, no spreadsheet application) reaches the clerk instead of a later "object
// variable not set" (91) from a step that had no object to call.
#include "com/AutomationError.h"
#include "com/Object.h"

namespace win32 {

class UnavailableObject final : public com::Object {
public:
    explicit UnavailableObject(com::AutomationError why) : why_(std::move(why)) {}

    com::DispId getIdsOfNames(std::string_view name) const override;
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "Unavailable"; }

private:
    com::AutomationError why_;
};

}  // namespace win32
