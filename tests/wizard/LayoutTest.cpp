// The wizard's controls as designed, on the control model.
#include <gtest/gtest.h>

#include <algorithm>

#include "WizardFixtures.h"
#include "forms/Label.h"

namespace wiztest {
namespace {

using forms::ControlKind;
using forms::kNoIndex;

struct Design {
    const char* name;
    int index;
    ControlKind kind;
    const char* parent;
    int parentIndex;
    std::string text;
    bool bold;
};

// The quotation opens with a curly mark and closes with a plain ASCII one, appended as a character
// of its own. This must stay above kDesign: the table copies it during start-up, and globals of
// one source file are initialized in the order they are written.
const std::string kNote6 =
    std::string("文件读入完成。 如果想继续引入，请点击“开始导入") + '"' + "； 否则， 请点击“退出”结束。 ";

const Design kDesign[] = {
    {"lblTitle", 1, ControlKind::Label, "fraBack", 1, "指定文件", true},
    {"lblTitle", 2, ControlKind::Label, "fraBack", 2, "文件检查", true},
    {"lblTitle", 0, ControlKind::Label, "fraBack", 3, "检查完毕", true},
    {"lblTitle", 3, ControlKind::Label, "fraBack", 4, "读入文件", true},
    {"lblTitle", 6, ControlKind::Label, "fraBack", 5, "读入结束", true},
    {"lblTitle", 4, ControlKind::Label, "fraBack", 6, "导入文件", true},
    {"lblTitle", 5, ControlKind::Label, "fraBack", 7, "导入结束", true},
    {"lblNote", 2, ControlKind::Label, "fraBack", 1, "请输入 Excel 文件的完整路径及名称：", false},
    {"txtDir", kNoIndex, ControlKind::TextBox, "fraBack", 1, "", false},
    {"cmdBro", kNoIndex, ControlKind::CommandButton, "fraBack", 1, "浏览(&R)...", false},
    {"Label1", kNoIndex, ControlKind::Label, "fraBack", 1, "指定表名(&S):", false},
    {"cboSheet", kNoIndex, ControlKind::ComboBox, "fraBack", 1, "", false},
    {"lblTR", kNoIndex, ControlKind::Label, "fraBack", 1, "正在读取文件信息，请稍等……", true},
    {"lblNote", 1, ControlKind::Label, "fraBack", 2, "正在检查文件的合法性，请稍等……", false},
    {"lblNote", 0, ControlKind::Label, "fraBack", 4, "正在读入文件, 请稍等...", false},
    {"lblNote", 4, ControlKind::Label, "fraBack", 6, "正在导入文件，请稍等……", false},
    {"lblNote", 3, ControlKind::Label, "fraBack", 3, "文件检查完毕, 发现如下错误:", false},
    {"txtErr", kNoIndex, ControlKind::TextBox, "fraBack", 3, "", false},
    {"lblNote", 6, ControlKind::Label, "fraBack", 5, kNote6, false},
    {"Text2", kNoIndex, ControlKind::TextBox, "fraBack", 5, "", false},
    {"lblNote", 5, ControlKind::Label, "fraBack", 7, "已成功完成导入。请点击“导入完成”或“退出”结束。 ", false},
    {"txtEnd", kNoIndex, ControlKind::TextBox, "fraBack", 7, "", false},
    {"picWizard", kNoIndex, ControlKind::Strip, "frmImport", kNoIndex, "", false},
    {"cmdNext", kNoIndex, ControlKind::CommandButton, "picWizard", kNoIndex, "下一步(&N) >", false},
    {"cmdExit", kNoIndex, ControlKind::CommandButton, "picWizard", kNoIndex, "退出(&X)", false},
};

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
        ASSERT_NE(c.parent(), nullptr);
        EXPECT_EQ(c.parent()->name(), d.parent);
        EXPECT_EQ(c.parent()->index(), d.parentIndex);
        EXPECT_EQ(c.text(), d.text);
        EXPECT_EQ(c.font().name, "宋体");
        EXPECT_EQ(c.font().size, 9);
        EXPECT_EQ(c.font().charset, forms::charset::Gb2312);
        EXPECT_EQ(c.font().bold, d.bold);
    }
    for (int i = 1; i <= 7; ++i) {
        auto& fra = f.get<forms::Frame>("fraBack", i);
        EXPECT_EQ(fra.parent(), &f);
        EXPECT_EQ(fra.borderStyle(), forms::BorderStyle::None);
        EXPECT_EQ(fra.caption(), "");
    }
    // Nothing else is on the form.
    EXPECT_EQ(f.controls().size(), std::size(kDesign) + 7 + 2);
}

// Where the controls stand, as relations the design keeps rather than its numbers (the
// numbers are the design's own, in one place; the renderers' tests check each widget
// against them): every step's frame covers the form above the strip, every control is in
// sight on its container, and controls that line up in the design still do.
TEST(WizardLayout, ControlsAreInSightAndLinedUp) {
    qelimport::frmImport frm;
    forms::Form& f = frm.form();
    auto right = [](const forms::Control& c) { return c.left() + c.width(); };
    auto bottom = [](const forms::Control& c) { return c.top() + c.height(); };
    const forms::Control& strip = f.control("picWizard");
    EXPECT_EQ(strip.left(), 0);
    EXPECT_EQ(strip.width(), f.width());
    EXPECT_EQ(bottom(strip), f.height());  // at the bottom

    const forms::Control& first = f.control("fraBack", 1);
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        const forms::Control& fra = f.control("fraBack", i);
        EXPECT_EQ((std::array{fra.left(), fra.top(), fra.width(), fra.height()}),
                  (std::array{first.left(), first.top(), first.width(), first.height()}));
        EXPECT_LE(fra.left(), 0);
        EXPECT_GE(right(fra), f.width());
        EXPECT_EQ(fra.top(), 0);
        EXPECT_GE(bottom(fra), strip.top());
        // Each step's title in the same place.
        const forms::Control* title = frm.StepControls(i).title;
        const forms::Control& title1 = *frm.StepControls(1).title;
        EXPECT_EQ((std::array{title->left(), title->top()}), (std::array{title1.left(), title1.top()}));
    }
    for (const forms::Control* c : f.controls()) {
        if (c->kind() == forms::ControlKind::Line || c->kind() == forms::ControlKind::Frame || c == &strip) continue;
        SCOPED_TRACE(c->displayName());
        const forms::Control& box = *c->parent();
        EXPECT_GE(c->left(), 0);
        EXPECT_GE(c->top(), 0);
        EXPECT_GT(c->width(), 0);
        EXPECT_GT(c->height(), 0);
        // In sight on the form: inside its width, and above the strip unless on it.
        EXPECT_LE(box.left() + right(*c), f.width());
        EXPECT_LE(bottom(*c), &box == &strip ? strip.height() : strip.top());
    }
    // Step 1: the path's box and its button on one line, end to end; the sheet list's
    // label centred on the list.
    const forms::Control &dir = f.control("txtDir"), &bro = f.control("cmdBro");
    EXPECT_EQ((std::array{bro.top(), bro.height(), bro.left()}), (std::array{dir.top(), dir.height(), right(dir)}));
    const forms::Control &label1 = f.control("Label1"), &sheets = f.control("cboSheet");
    EXPECT_EQ(2 * label1.top() + label1.height(), 2 * sheets.top() + sheets.height());
    EXPECT_LT(right(label1), sheets.left());
    // The three result boxes share their left edge and width, each note over its box.
    for (const char* name : {"txtErr", "Text2", "txtEnd"}) {
        const forms::Control& result = f.control(name);
        const int step = result.parent()->index();
        const forms::Control& note = *frm.StepControls(step).note;
        EXPECT_EQ(result.left(), f.control("txtErr").left()) << name;
        EXPECT_EQ(result.width(), f.control("txtErr").width()) << name;
        EXPECT_EQ(note.left(), result.left()) << name;
        EXPECT_LT(note.top(), result.top()) << name;
    }
    // The buttons on the strip share their line; Exit on the left, Next on the right.
    const forms::Control &next = f.control("cmdNext"), &exit = f.control("cmdExit");
    EXPECT_EQ((std::array{next.top(), next.height()}), (std::array{exit.top(), exit.height()}));
    EXPECT_LT(right(exit), next.left());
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
