// The window's question before saving over existing records: its buttons and answers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "DuplicateQuestion.h"
#include "QtTestSupport.h"

namespace {

// Drives the modal question through each way of closing it and checks the policy returned. The
// actions are handed to whenModal first, because askAboutDuplicates blocks until the box closes;
// the captured button texts are compared once it has returned. Cancel and Escape both give no
// policy, so the caller can tell refusal from a choice.
TEST(DuplicateQuestion, ButtonsAnswerReplaceSkipOrCancel) {
    struct Case {
        const char* press;  // nullptr: Escape
        std::optional<hostsys::DuplicatePolicy> answer;
    } cases[] = {
        {"覆盖", hostsys::DuplicatePolicy::Replace},
        {"跳过", hostsys::DuplicatePolicy::Skip},
        {"取消", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        QStringList texts;
        QString defaultText;
        qttest::whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("系统提示"));
            // The question arrives with CRLF line ends and must be shown with plain newlines.
            EXPECT_EQ(box->text(), QStringLiteral("第一行\n第二行"));
            for (QAbstractButton* b : box->buttons()) texts << b->text();
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (!c.press) {
                QTest::keyClick(w, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(c.press)) b->click();
        });
        EXPECT_EQ(app::askAboutDuplicates("第一行\r\n第二行"), c.answer) << (c.press ? c.press : "Escape");
        // Qt orders buttons by platform, so both lists are sorted before they are compared.
        texts.sort();
        QStringList want{QStringLiteral("覆盖"), QStringLiteral("跳过"), QStringLiteral("取消")};
        want.sort();
        EXPECT_EQ(texts, want);
        // Cancel is the default, so a hasty Enter overwrites nothing.
        EXPECT_EQ(defaultText, QStringLiteral("取消"));
    }
}

}  // namespace
