#include "DuplicateQuestion.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "forms/qt/QtConvert.h"

namespace app {

std::optional<hostsys::DuplicatePolicy> askAboutDuplicates(const std::string& question) {
    QString text = forms::qt::toQString(question);
    text.replace("\r\n", "\n");
    QMessageBox box(QMessageBox::Question, forms::qt::toQString("系统提示"), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* replace = box.addButton(forms::qt::toQString("覆盖"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(forms::qt::toQString("跳过"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(forms::qt::toQString("取消"), QMessageBox::RejectRole);
    // Nothing is overwritten by a stray Enter: the safe answer is the default.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == replace) return hostsys::DuplicatePolicy::Replace;
    if (box.clickedButton() == skip) return hostsys::DuplicatePolicy::Skip;
    return std::nullopt;
}

}  // namespace app
