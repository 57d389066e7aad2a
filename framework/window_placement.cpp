/*
 * Captures a window's placement and shows the window there again after the monitors may have
 * changed. ShowWithPlacement grows the saved rectangle to the minimum size, then passes it through
 * PlaceOnScreens with the list from ScreenRects. That list must start with the primary screen, the
 * last resort for a rectangle that meets no screen.
 */
#include "framework/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace fw {

QRect PlaceOnScreens(const QRect& rect, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return rect;
    QRect virtualScreen;
    for (const QRect& s : screens)
        virtualScreen = virtualScreen.united(s);
    // Exclusive right and bottom edges.
    const int right = virtualScreen.left() + virtualScreen.width();
    const int bottom = virtualScreen.top() + virtualScreen.height();
    int x = rect.x();
    int y = rect.y();
    // On one 1920-wide screen at 0, a window 800 wide at x 1500 would end at 2300, so x becomes
    // 1120.
    if (x + rect.width() > right)
        x = std::max(virtualScreen.left(), right - rect.width());
    if (y + rect.height() > bottom)
        y = std::max(virtualScreen.top(), bottom - rect.height());
    x = std::max(x, virtualScreen.left());
    y = std::max(y, virtualScreen.top());
    QRect placed(x, y, rect.width(), rect.height());
    const bool onAScreen = std::any_of(screens.begin(), screens.end(),
                                       [&](const QRect& s) { return s.intersects(placed); });
    if (!onAScreen)
        placed.moveTopLeft(screens.front().topLeft());
    return placed;
}

QList<QRect> ScreenRects() {
    QList<QRect> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append(primary->geometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.append(screen->geometry());
    return screens;
}

WindowPlacement PlacementOf(const QWidget& window) {
    WindowPlacement p;
    p.maximized = window.isMaximized();
    p.normal = window.geometry();
    // While maximised, geometry() is the enlarged rectangle; saving it would lose the size to
    // restore to.
    if ((window.isMaximized() || window.isMinimized()) && window.normalGeometry().isValid())
        p.normal = window.normalGeometry();
    return p;
}

void ShowWithPlacement(QWidget& window, const WindowPlacement* saved, QSize firstSize,
                       QSize roomy) {
    if (saved && saved->normal.isValid()) {
        QRect wanted = saved->normal;
        wanted.setSize(wanted.size().expandedTo(window.minimumSizeHint()));
        // Set before showMaximized(), so that leaving the maximised state has this rectangle to
        // return to.
        window.setGeometry(PlaceOnScreens(wanted, ScreenRects()));
        if (saved->maximized)
            window.showMaximized();
        else
            window.show();
        return;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect area = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    // One side too short is enough to maximise.
    if (area.width() < roomy.width() || area.height() < roomy.height()) {
        window.showMaximized();
        return;
    }
    QRect first(QPoint(0, 0), firstSize.boundedTo(area.size()));
    first.moveCenter(area.center());
    window.setGeometry(first);
    window.show();
}

} // namespace fw
