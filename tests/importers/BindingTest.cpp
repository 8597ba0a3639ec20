/*
 * Tests the two ends an importer stands between: the default bodies of IImport, and the Worksheet
 * wrapper that reads cells and the row count from a late-bound object. The wrapper must give the
 * same kind of answer whether Cells returns a plain value, as FakeSheet does, or an object whose
 * default member holds the value, as RangeSheet does. It must also refuse an unusable object at
 * construction, before a cell is read.
 */
#include "ImporterFakes.h"
#include "bindings/Worksheet.h"
#include "importers/IImport.h"

using namespace importer_tests;

namespace {

// An importer that overrides nothing: the interface's own bodies.
struct Bare final : qelimport::IImport {};

// The output arguments go in filled, so the test can tell "left alone" from "set to empty". A
// false return is how the defaults report failure.
TEST(IImport, TheBareInterfaceFailsAndTouchesNothing) {
    Bare bare;
    qelimport::IImport& i = bare;
    com::ObjectPtr sheet = std::make_shared<FakeSheet>();
    std::string strReturn = "kept";
    auto vec = nvx::Vector::create();
    nvx::VectorPtr vecReturn = vec;
    EXPECT_FALSE(i.CheckData(sheet, strReturn));
    EXPECT_FALSE(i.ReadData(sheet, vecReturn, strReturn));
    EXPECT_EQ(strReturn, "kept");
    EXPECT_EQ(vecReturn, vec);
    EXPECT_EQ(i.Data(), nullptr);
    EXPECT_EQ(static_cast<FakeSheet&>(*sheet).ReadsOfRow(1), 0);
}

// A range: its value is its default member.
class Range final : public com::Object {
public:
    explicit Range(std::string text) : text_(std::move(text)) {}
    com::Variant invoke(com::DispId id, com::InvokeKind, com::Args) override {
        // Answers the default member and raises for other ids, so the binding has to fetch the
        // value through kDispIdValue.
        if (id != com::kDispIdValue) raiseMemberNotFound();
        return com::Variant(text_);
    }

private:
    std::string text_;
};

// A spreadsheet whose Cells answers with a range object.
class RangeSheet final : public com::Object {
public:
    com::Variant invoke(com::DispId id, com::InvokeKind, com::Args args) override {
        // The ids come from members() below: 1 is Cells, with row before column, and what remains
        // is Rows.
        if (id == 1)
            return com::Variant(
                std::make_shared<Range>("R" + com::toText(args[0].get()) + "C" + com::toText(args[1].get())));
        auto rows = std::make_shared<fakes::LambdaObject>();
        // The count comes as a 16-bit integer, so RowsCount has to convert it.
        rows->on("Count", [](com::InvokeKind, com::Args) { return com::Variant(std::int16_t{300}); });
        return com::Variant(com::ObjectPtr(rows));
    }

protected:
    std::span<const com::Member> members() const override {
        // The odd letter case makes the lookup of Cells and Rows depend on ignoring case. The
        // array is static because the returned span does not own it.
        static constexpr com::Member kMembers[] = {{"cells", 1}, {"ROWS", 2}};
        return kMembers;
    }
};

TEST(WorksheetBinding, ReadsValuesDirectlyOrThroughARange) {
    auto fake = std::make_shared<FakeSheet>();
    fake->Set(3, 4, "商品");
    fake->rowCount = 65536;
    qelimport::Worksheet direct(fake);
    EXPECT_EQ(direct.Cells(3, 4), com::Variant("商品"));
    // The mirrored cell is empty, which would expose swapped row and column.
    EXPECT_EQ(direct.Cells(4, 3), com::Variant());
    EXPECT_EQ(direct.RowsCount(), 65536);
    // Two Cells calls and one RowsCount call ran before this, so the ids must be kept after their
    // first lookup.
    EXPECT_EQ(fake->lookups, 2);  // "Cells" and "Rows", once each

    qelimport::Worksheet ranged(std::make_shared<RangeSheet>());
    EXPECT_EQ(ranged.Cells(2, 12), com::Variant("R2C12"));
    EXPECT_EQ(ranged.RowsCount(), 300);

    try {
        qelimport::Worksheet none{com::ObjectPtr()};
        ADD_FAILURE() << "a worksheet that is none";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), 91);
    }
    // Has a member, but no Cells, so the constructor must raise a different error number than for
    // a null object.
    auto notASheet = std::make_shared<fakes::LambdaObject>();
    notASheet->on("Name", [](com::InvokeKind, com::Args) { return com::Variant("x"); });
    try {
        qelimport::Worksheet wrong{com::ObjectPtr(notASheet)};
        ADD_FAILURE() << "an object without Cells";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), 438);
    }
}

}  // namespace
