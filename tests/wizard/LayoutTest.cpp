// The wizard's controls as designed, on the control model.
#include <gtest/gtest.h>

#include <algorithm>

#include "WizardFixtures.h"
#include "forms/Label.h"

namespace wiztest {
namespace {

using forms::ControlKind;
using forms::kNoIndex;

// Compares the wizard's control model, as a newly built form holds it, with tables of positions,
// texts, styles and tab order; no window is opened. Rows identify a control by name and index and
// the tests look it up through the form, so a moved or restyled control shows up as a failing row.
// Positions are in twips, relative to the parent. The last test is the exception: it runs the
// wizard to step 3 and measures a label whose text has changed.
struct Design {
    const char* name;
    int index;
    ControlKind kind;
    const char* parent;
    // kNoIndex where the parent is the strip or the form, which are not numbered as the frames
    // are.
    int parentIndex;
    int left, top, width, height;
    std::string text;
    bool bold;
};

// The quotation opens with a curly mark and closes with a plain ASCII one, appended as a character
// of its own. This must stay above kDesign: the table copies it during start-up, and globals of
// one source file are initialized in the order they are written.
const std::string kNote6 =
    std::string("文件读入完成。 如果想继续引入，请点击“开始导入") + '"' + "； 否则， 请点击“退出”结束。 ";

// Title and note indexes do not follow the frame numbers: frame 3 holds lblTitle(0) and
// lblNote(3), frame 4 lblTitle(3) and lblNote(0). Some coordinates depend on each other: txtDir
// ends at 615 + 3450 = 4065, where cmdBro begins, and picWizard ends at 3285 + 585 = 3870, the
// height of the form.
const Design kDesign[] = {
    {"lblTitle", 1, ControlKind::Label, "fraBack", 1, 315, 270, 780, 180, "指定文件", true},
    {"lblTitle", 2, ControlKind::Label, "fraBack", 2, 315, 270, 780, 180, "文件检查", true},
    {"lblTitle", 0, ControlKind::Label, "fraBack", 3, 315, 270, 780, 180, "检查完毕", true},
    {"lblTitle", 3, ControlKind::Label, "fraBack", 4, 315, 270, 780, 180, "读入文件", true},
    {"lblTitle", 6, ControlKind::Label, "fraBack", 5, 315, 270, 780, 180, "读入结束", true},
    {"lblTitle", 4, ControlKind::Label, "fraBack", 6, 315, 270, 780, 180, "导入文件", true},
    {"lblTitle", 5, ControlKind::Label, "fraBack", 7, 315, 270, 780, 180, "导入结束", true},
    {"lblNote", 2, ControlKind::Label, "fraBack", 1, 615, 945, 3150, 180, "请输入 Excel 文件的完整路径及名称：", false},
    {"txtDir", kNoIndex, ControlKind::TextBox, "fraBack", 1, 615, 1230, 3450, 315, "", false},
    {"cmdBro", kNoIndex, ControlKind::CommandButton, "fraBack", 1, 4065, 1230, 1125, 315, "浏览(&R)...", false},
    {"Label1", kNoIndex, ControlKind::Label, "fraBack", 1, 615, 2070, 1080, 180, "指定表名(&S):", false},
    {"cboSheet", kNoIndex, ControlKind::ComboBox, "fraBack", 1, 1770, 2010, 2295, 300, "", false},
    {"lblTR", kNoIndex, ControlKind::Label, "fraBack", 1, 615, 2730, 2730, 180, "正在读取文件信息，请稍等……", true},
    {"lblNote", 1, ControlKind::Label, "fraBack", 2, 960, 1170, 2880, 180, "正在检查文件的合法性，请稍等……", false},
    {"lblNote", 0, ControlKind::Label, "fraBack", 4, 960, 1170, 2070, 180, "正在读入文件, 请稍等...", false},
    {"lblNote", 4, ControlKind::Label, "fraBack", 6, 960, 1170, 2160, 180, "正在导入文件，请稍等……", false},
    {"lblNote", 3, ControlKind::Label, "fraBack", 3, 495, 720, 2430, 180, "文件检查完毕, 发现如下错误:", false},
    {"txtErr", kNoIndex, ControlKind::TextBox, "fraBack", 3, 495, 960, 4575, 2175, "", false},
    {"lblNote", 6, ControlKind::Label, "fraBack", 5, 495, 720, 4710, 405, kNote6, false},
    {"Text2", kNoIndex, ControlKind::TextBox, "fraBack", 5, 495, 1125, 4575, 1890, "", false},
    {"lblNote", 5, ControlKind::Label, "fraBack", 7, 495, 720, 4710, 315,
     "已成功完成导入。请点击“导入完成”或“退出”结束。 ", false},
    {"txtEnd", kNoIndex, ControlKind::TextBox, "fraBack", 7, 495, 960, 4575, 2175, "", false},
    {"picWizard", kNoIndex, ControlKind::Strip, "frmImport", kNoIndex, 0, 3285, 5565, 585, "", false},
    {"cmdNext", kNoIndex, ControlKind::CommandButton, "picWizard", kNoIndex, 3360, 150, 1845, 315, "下一步(&N) >",
     false},
    {"cmdExit", kNoIndex, ControlKind::CommandButton, "picWizard", kNoIndex, 495, 150, 1125, 315, "退出(&X)", false},
};

// The table is checked row by row, then the seven frames, and the final count catches controls
// that nobody listed: 25 rows, 7 frames and 2 lines make 34. A control added to the form needs a
// row as well, or the count fails.
TEST(WizardLayout, EveryControlAsDesigned) {
    qelimport::frmImport frm;
    forms::Form& f = frm.form();
    EXPECT_EQ(f.caption(), "引入工具");
    EXPECT_EQ(f.width(), 5565);
    EXPECT_EQ(f.height(), 3870);
    EXPECT_EQ(f.borderStyle(), forms::FormBorder::FixedDialog);
    EXPECT_EQ(f.startUpPosition(), forms::StartUpPosition::CenterScreen);
    EXPECT_FALSE(f.showInTaskbar());
    EXPECT_EQ(f.font().name, "Tahoma");
    EXPECT_EQ(f.font().size, 9);

    for (const Design& d : kDesign) {
        SCOPED_TRACE(std::string(d.name) + "(" + std::to_string(d.index) + ")");
        forms::Control& c = f.control(d.name, d.index);
        EXPECT_EQ(c.kind(), d.kind);
        // Fatal, because the next lines go through the parent; a missing one ends the whole test
        // and leaves the later rows unchecked.
        ASSERT_NE(c.parent(), nullptr);
        EXPECT_EQ(c.parent()->name(), d.parent);
        EXPECT_EQ(c.parent()->index(), d.parentIndex);
        EXPECT_EQ(c.left(), d.left);
        EXPECT_EQ(c.top(), d.top);
        EXPECT_EQ(c.width(), d.width);
        EXPECT_EQ(c.height(), d.height);
        EXPECT_EQ(c.text(), d.text);
        // The listed controls carry a font of their own, not the form's Tahoma.
        EXPECT_EQ(c.font().name, "宋体");
        EXPECT_EQ(c.font().size, 9);
        EXPECT_EQ(c.font().charset, forms::charset::Gb2312);
        EXPECT_EQ(c.font().bold, d.bold);
    }
    // The frames share one rectangle, so which step is seen depends on visibility, not on place.
    // It starts one pixel (15 twips) left of the form and ends at 5585, past the form's 5565. Its
    // height of 3360 reaches 75 twips below the strip's top at 3285, so the strip has to lie over
    // the frames.
    for (int i = 1; i <= 7; ++i) {
        auto& fra = f.get<forms::Frame>("fraBack", i);
        EXPECT_EQ(fra.parent(), &f);
        EXPECT_EQ(fra.borderStyle(), forms::BorderStyle::None);
        EXPECT_EQ(fra.caption(), "");
        EXPECT_EQ(fra.left(), -15);
        EXPECT_EQ(fra.top(), 0);
        EXPECT_EQ(fra.width(), 5600);
        EXPECT_EQ(fra.height(), 3360);
    }
    // Nothing else is on the form.
    EXPECT_EQ(f.controls().size(), std::size(kDesign) + 7 + 2);
}

TEST(WizardLayout, StylesOfLabelsBoxesAndLists) {
    qelimport::frmImport frm;
    forms::Form& f = frm.form();
    using forms::BackStyle;
    struct LabelStyle {
        const char* name;
        int index;
        bool autoSize;
        BackStyle back;
    };
    // Two labels do not size themselves: lblNote 6 and 5 keep the design's 4710 by 405 and 4710 by
    // 315, while the others follow their text.
    const LabelStyle labels[] = {
        {"lblNote", 2, true, BackStyle::Transparent}, {"Label1", kNoIndex, true, BackStyle::Transparent},
        {"lblTR", kNoIndex, true, BackStyle::Opaque}, {"lblNote", 1, true, BackStyle::Transparent},
        {"lblNote", 0, true, BackStyle::Transparent}, {"lblNote", 4, true, BackStyle::Transparent},
        {"lblNote", 3, true, BackStyle::Opaque},      {"lblNote", 6, false, BackStyle::Transparent},
        {"lblNote", 5, false, BackStyle::Transparent}};
    for (const auto& l : labels) {
        auto& lbl = f.get<forms::Label>(l.name, l.index);
        EXPECT_EQ(lbl.autoSize(), l.autoSize) << lbl.displayName();
        EXPECT_EQ(lbl.backStyle(), l.back) << lbl.displayName();
    }
    for (int i = 0; i <= 6; ++i) {
        auto& t = f.get<forms::Label>("lblTitle", i);
        EXPECT_TRUE(t.autoSize());
        EXPECT_EQ(t.backStyle(), BackStyle::Transparent);
    }
    EXPECT_FALSE(f.control("lblTR").visible());

    auto& dir = f.get<forms::TextBox>("txtDir");
    // Disabled, so the path cannot be typed here; it comes from the open dialog behind cmdBro.
    EXPECT_FALSE(dir.enabled());
    EXPECT_FALSE(dir.multiLine());
    EXPECT_EQ(dir.backColor(), forms::systemColor(14));
    // Locked but enabled: long results can be scrolled and selected without being changed.
    for (const char* name : {"txtErr", "Text2", "txtEnd"}) {
        auto& box = f.get<forms::TextBox>(name);
        EXPECT_TRUE(box.multiLine()) << name;
        EXPECT_TRUE(box.locked()) << name;
        EXPECT_EQ(box.scrollBars(), forms::ScrollBars::Both) << name;
        EXPECT_TRUE(box.enabled()) << name;
    }
    EXPECT_EQ(f.get<forms::ComboBox>("cboSheet").style(), forms::ComboStyle::DropdownList);
    EXPECT_EQ(f.get<forms::Strip>("picWizard").align(), forms::Align::Bottom);
    EXPECT_EQ(f.get<forms::Strip>("picWizard").borderStyle(), forms::BorderStyle::None);
    // With neither flag set, Esc does nothing and Enter presses the button that has the focus,
    // which the window test for the keys expects.
    for (const char* name : {"cmdNext", "cmdExit", "cmdBro"}) {
        auto& b = f.get<forms::CommandButton>(name);
        EXPECT_FALSE(b.isDefault()) << name;
        EXPECT_FALSE(b.isCancel()) << name;
    }
    auto& l1 = f.get<forms::Line>("Line1");
    auto& l2 = f.get<forms::Line>("Line2");
    EXPECT_EQ(l1.parent()->name(), "picWizard");
    EXPECT_EQ(l2.parent()->name(), "picWizard");
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces. Both lines run past the strip's 5565 twips and so cross its whole width.
    EXPECT_EQ((std::array{l1.x1(), l1.y1(), l1.x2(), l1.y2()}), (std::array{0, 0, 8800, 0}));
    EXPECT_EQ((std::array{l2.x1(), l2.y1(), l2.x2(), l2.y2()}), (std::array{0, 0, 8790, 0}));
    EXPECT_EQ(l1.borderColor(), forms::rgb(255, 255, 255));
    EXPECT_EQ(l1.borderWidth(), 1);
    EXPECT_EQ(l2.borderColor(), forms::rgb(128, 128, 128));
    EXPECT_EQ(l2.borderWidth(), 2);
    // Line2 is drawn after Line1.
    auto& kids = f.control("picWizard").children();
    // Both lines lie at height 0, so the later one covers the earlier where they overlap;
    // comparing the iterators compares their positions among the children.
    EXPECT_LT(std::find(kids.begin(), kids.end(), &l1), std::find(kids.begin(), kids.end(), &l2));
    EXPECT_EQ(f.icon().size() > 0, true);
}

// The order spans the whole form, whatever step is shown and whether or not a control is enabled:
// the disabled txtDir is listed too. On step 1, Tab reaches just cmdExit, cboSheet, cmdBro and
// cmdNext of these.
TEST(WizardLayout, TabOrder) {
    qelimport::frmImport frm;
    std::vector<forms::Control*> stops;
    for (forms::Control* c : frm.form().controls())
        if (c->tabStop() && c->tabIndex() >= 0) stops.push_back(c);
    // Stable, so controls with equal tab indexes would stay in the order of controls().
    std::stable_sort(stops.begin(), stops.end(), [](auto* a, auto* b) { return a->tabIndex() < b->tabIndex(); });
    std::vector<std::string> names;
    for (auto* c : stops) names.push_back(c->name());
    const std::vector<std::string> order = {"txtErr", "cmdExit", "cboSheet", "cmdBro",
                                            "txtDir", "cmdNext", "txtEnd",   "Text2"};
    EXPECT_EQ(names, order);
}

// What a driver asks for each step's texts: the title, the note and the result box that
// sit on that step's frame.
TEST(WizardLayout, EachStepsTextControlsAreOnItsFrame) {
    qelimport::frmImport frm;
    struct Step {
        int title, note;
        const char* result;
    };
    // Entry 0 is a filler that lets steps[i] stand for step i. The numbers are indexes into
    // lblTitle and lblNote, so step 5 expects lblTitle(6), lblNote(6) and Text2.
    const Step steps[8] = {{},
                           {1, 2, nullptr},
                           {2, 1, nullptr},
                           {0, 3, "txtErr"},
                           {3, 0, nullptr},
                           {6, 6, "Text2"},
                           {4, 4, nullptr},
                           {5, 5, "txtEnd"}};
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        const qelimport::frmImport::StepTexts t = frm.StepControls(i);
        ASSERT_TRUE(t.title && t.note);
        EXPECT_EQ(t.title->index(), steps[i].title);
        EXPECT_EQ(t.note->index(), steps[i].note);
        // The casts give the braced list a single element type, without which the loop would not
        // compile for differing pointer types.
        for (const forms::Control* c :
             {static_cast<const forms::Control*>(t.title), static_cast<const forms::Control*>(t.note),
              static_cast<const forms::Control*>(t.result)}) {
            if (!c) continue;
            EXPECT_EQ(c->parent()->name(), "fraBack");
            EXPECT_EQ(c->parent()->index(), i);
        }
        // A missing box becomes an empty name on both sides, so an unexpected box fails just as a
        // missing one does.
        EXPECT_EQ(t.result ? t.result->name() : "", steps[i].result ? steps[i].result : "");
    }
    // Just outside steps 1 to 7 the pointers checked are null, so a caller has to test them before
    // use.
    EXPECT_EQ(frm.StepControls(0).title, nullptr);
    EXPECT_EQ(frm.StepControls(8).note, nullptr);
}

// The note of step 3 takes the width of its new text; a 9 pt CJK character is 180 twips.
TEST_F(WizardTest, CheckNoteGrowsToItsText) {
    TestHost host(frm);
    host.fileChecking = {true, ""};
    frm.FuncState(1);
    headless->queueClick("cmdNext");
    frm.Show();
    // The passed check replaces the designed note with one of 21 characters, counting quotes and
    // full stops: 21 * 180 = 3780 twips against the designed 2430. The height stays that of one
    // line.
    EXPECT_EQ(ctl("lblNote", 3).width(), 21 * 180);
    EXPECT_EQ(ctl("lblNote", 3).height(), 180);
}

}  // namespace
}  // namespace wiztest
