#pragma once
// Runs `act` on the modal dialog of type D as soon as it is the active modal window (polls
// the event loop every 10 ms for up to `tries` times; nothing runs when it never shows).

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

template <class D> void OnModal(std::function<void(D*)> act, int tries = 500) {
    auto* timer = new QTimer;
    auto count = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, count, act, tries] {
        auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dlg && ++*count < tries)
            return;
        timer->stop();
        timer->deleteLater();
        if (dlg)
            act(dlg);
    });
    timer->start(10);
}
