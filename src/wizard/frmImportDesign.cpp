// The wizard's controls as designed: names, texts, positions and sizes in twips,
// fonts, colours and tab order.
#include "wizard/frmImport.h"
#include "wizard/frmImportIcon.h"
#include "wizard/frmImportTexts.h"

namespace qelimport {

namespace {
// Builds the wizard's control tree on m_frm and keeps pointers to the controls in the class's
// members. The seven step frames come first, stacked at one position; notes, inputs and result
// boxes are then placed on them, while the button strip sits on the form itself and so serves
// every step. kSteps ties a step number to the indexes of its title and note, both while building
// and when StepControls looks the labels up again. Before InitializeComponent has run, those
// lookups give null pointers.
forms::Font songTi(bool bold = false) {
    forms::Font f;
    f.name = "宋体";
    f.size = 9;
    f.bold = bold;
    f.charset = forms::charset::Gb2312;
    return f;
}

// The label indexes are not step numbers: step 3 has title 0 and note 3, step 4 has title 3 and
// note 0. Over steps 1 to 7 both columns use each of 0 to 6 once, which fits the seven-element
// lblTitle and lblNote; a repeated index would overwrite another step's pointer. Entry 0 is a
// filler that lets the table be indexed by step.
struct StepDesign {
    int titleIndex;
    const char* title;
    int noteIndex;
};
// Frame i holds lblTitle(titleIndex) and lblNote(noteIndex).
const StepDesign kSteps[8] = {{0, "", 0},         {1, "指定文件", 2}, {2, "文件检查", 1}, {0, "检查完毕", 3},
                              {3, "读入文件", 0}, {6, "读入结束", 6}, {4, "导入文件", 4}, {5, "导入结束", 5}};

const std::string kNextDesign = "下一步(&N) >";
const std::string kNoteFileChecked = "文件检查完毕, 发现如下错误:";
// The note of step 5 holds one plain ASCII quotation mark where a closing one belongs.
const std::string kNoteFileRead =
    std::string("文件读入完成。 如果想继续引入，请点击“开始导入") + "\"" + "； 否则， 请点击“退出”结束。 ";
const std::string kReadingInfo = "正在读取文件信息，请稍等……";

// Tab order of the controls that take the focus (Label1 passes its access key on to
// cboSheet, the next one).
enum TabOrder { tabTxtErr, tabCmdExit, tabLabel1, tabCboSheet, tabCmdBro, tabTxtDir, tabCmdNext, tabTxtEnd, tabText2 };
}  // namespace

void frmImport::InitializeComponent() {
    using namespace forms;
    Form& f = m_frm;
    f.setCaption("引入工具");
    f.resize(5565, 3870);
    f.setBorderStyle(FormBorder::FixedDialog);
    f.setStartUpPosition(StartUpPosition::CenterScreen);
    f.setShowInTaskbar(false);
    f.setFont(Font{});  // Tahoma 9
    // The icon array is declared without a bound, so its length has to come from
    // kFrmImportIconSize.
    f.setIcon(std::vector<std::uint8_t>(kFrmImportIcon, kFrmImportIcon + kFrmImportIconSize));

    auto label = [&](Control& parent, const char* name, int index, const std::string& text, int l, int t, int w, int h,
                     bool bold, bool autoSize, BackStyle back) -> Label& {
        Label& lbl = f.add<Label>(parent, name, index);
        lbl.setFont(songTi(bold));
        lbl.setCaption(text);
        lbl.move(l, t, w, h);
        lbl.setAutoSize(autoSize);
        lbl.setBackStyle(back);
        return lbl;
    };
    // Locked instead of disabled, and given a tab place, so that a long report can be reached and
    // scrolled but not edited.
    auto resultBox = [&](Control& parent, const char* name, int l, int t, int w, int h, int tab) -> TextBox& {
        TextBox& box = f.add<TextBox>(parent, name);
        box.setFont(songTi());
        box.setMultiLine(true);
        box.setScrollBars(ScrollBars::Both);
        box.setLocked(true);
        box.move(l, t, w, h);
        box.setTabIndex(tab);
        return box;
    };

    for (int i = 1; i <= 7; ++i) {
        Frame& fra = f.add<Frame>(f, "fraBack", i);
        fra.setBorderStyle(BorderStyle::None);
        fra.setFont(songTi());
        // From -15 a width of 5600 reaches 5585, past the form's 5565, so a frame covers the form
        // from side to side.
        fra.move(-15, 0, 5600, 3360);
        lblTitle[kSteps[i].titleIndex] = &label(fra, "lblTitle", kSteps[i].titleIndex, kSteps[i].title, 315, 270, 780,
                                                180, true, true, BackStyle::Transparent);
        fraBack[i] = &fra;
    }

    // The note of a step: lblNote(noteIndex) on the step's frame.
    auto note = [&](int step, const std::string& text, int l, int t, int w, int h, bool autoSize,
                    BackStyle back) -> Label& {
        const int i = kSteps[step].noteIndex;
        // Dereferences the step's frame, so a note can be made only after the loop above has
        // filled fraBack.
        lblNote[i] = &label(*fraBack[step], "lblNote", i, text, l, t, w, h, false, autoSize, back);
        return *lblNote[i];
    };

    // Step 1: the workbook and the sheet.
    Frame& step1 = *fraBack[1];
    note(1, "请输入 Excel 文件的完整路径及名称：", 615, 945, 3150, 180, true, BackStyle::Transparent);
    txtDir = &f.add<TextBox>(step1, "txtDir");
    txtDir->setFont(songTi());
    txtDir->move(615, 1230, 3450, 315);
    txtDir->setEnabled(false);
    txtDir->setBackColor(systemColor(syscolor::HighlightText));
    txtDir->setTabIndex(tabTxtDir);
    cmdBro = &f.add<CommandButton>(step1, "cmdBro");
    cmdBro->setFont(songTi());
    cmdBro->setCaption("浏览(&R)...");
    cmdBro->move(4065, 1230, 1125, 315);
    cmdBro->setTabIndex(tabCmdBro);
    Label1 =
        &label(step1, "Label1", kNoIndex, "指定表名(&S):", 615, 2070, 1080, 180, false, true, BackStyle::Transparent);
    // Gets 2, directly before cboSheet's 3; a focusable control numbered between them would
    // receive the access key instead.
    Label1->setTabIndex(tabLabel1);
    cboSheet = &f.add<ComboBox>(step1, "cboSheet");
    cboSheet->setFont(songTi());
    cboSheet->setStyle(ComboStyle::DropdownList);
    cboSheet->move(1770, 2010, 2295, 300);
    cboSheet->setTabIndex(tabCboSheet);
    lblTR = &label(step1, "lblTR", kNoIndex, kReadingInfo, 615, 2730, 2730, 180, true, true, BackStyle::Opaque);
    lblTR->setVisible(false);

    // Steps 2, 4 and 6: waiting notes.
    note(2, "正在检查文件的合法性，请稍等……", 960, 1170, 2880, 180, true, BackStyle::Transparent);
    note(4, "正在读入文件, 请稍等...", 960, 1170, 2070, 180, true, BackStyle::Transparent);
    note(6, "正在导入文件，请稍等……", 960, 1170, 2160, 180, true, BackStyle::Transparent);

    // Steps 3, 5 and 7: a note and a result box each.
    note(3, kNoteFileChecked, 495, 720, 2430, 180, true, BackStyle::Opaque);
    txtErr = &resultBox(*fraBack[3], "txtErr", 495, 960, 4575, 2175, tabTxtErr);
    // The text is too long for one line, so the label has a fixed size and wraps. It ends at 720 +
    // 405 = 1125, exactly where Text2 begins.
    note(5, kNoteFileRead, 495, 720, 4710, 405, false, BackStyle::Transparent).setWordWrap(true);
    Text2 = &resultBox(*fraBack[5], "Text2", 495, 1125, 4575, 1890, tabText2);
    note(7, kNoteImported, 495, 720, 4710, 315, false, BackStyle::Transparent).setWordWrap(true);
    txtEnd = &resultBox(*fraBack[7], "txtEnd", 495, 960, 4575, 2175, tabTxtEnd);

    // The button strip, docked to the bottom over the lower edge of the frames.
    picWizard = &f.add<Strip>(f, "picWizard");
    picWizard->setAlign(Align::Bottom);
    picWizard->setBorderStyle(BorderStyle::None);
    picWizard->setFont(songTi());
    // Top 3285 plus height 585 gives the form's 3870. The frames reach down to 3360, so the strip
    // overlaps their last 75 twips.
    picWizard->move(0, 3285, 5565, 585);
    cmdNext = &f.add<CommandButton>(*picWizard, "cmdNext");
    cmdNext->setCaption(kNextDesign);
    cmdNext->move(3360, 150, 1845, 315);
    cmdNext->setTabIndex(tabCmdNext);
    cmdExit = &f.add<CommandButton>(*picWizard, "cmdExit");
    cmdExit->setCaption("退出(&X)");
    cmdExit->move(495, 150, 1125, 315);
    cmdExit->setTabIndex(tabCmdExit);
    Line1 = &f.add<Line>(*picWizard, "Line1");
    Line1->setPoints(0, 0, 8800, 0);
    Line1->setBorderColor(rgb(255, 255, 255));
    Line1->setBorderWidth(1);
    Line2 = &f.add<Line>(*picWizard, "Line2");
    Line2->setPoints(0, 0, 8790, 0);
    Line2->setBorderColor(rgb(128, 128, 128));
    Line2->setBorderWidth(2);
}

frmImport::StepTexts frmImport::StepControls(std::int32_t step) const {
    // Without this check step 0 would read the filler entry and return the title of step 3 with
    // the note of step 4, and a step above 7 would read past the arrays.
    if (step < 1 || step > 7) return {};
    // Indexed by step like kSteps: step 5 gives lblTitle[6], lblNote[6] and Text2.
    const forms::TextBox* const results[8] = {nullptr, nullptr, nullptr, txtErr, nullptr, Text2, nullptr, txtEnd};
    return {lblTitle[kSteps[step].titleIndex], lblNote[kSteps[step].noteIndex], results[step]};
}

}  // namespace qelimport
