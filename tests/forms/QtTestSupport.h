#pragma once
// Helpers of the Qt tests.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace qttest {

// Runs fn on the modal widget as soon as the next modal loop shows one.
inline void whenModal(std::function<void(QWidget*)> fn) {
    auto* timer = new QTimer(qApp);  // owned by the application should a test end early
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        fn(w);
    });
    timer->start(0);
}

}  // namespace qttest
