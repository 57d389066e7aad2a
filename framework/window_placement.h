#pragma once
// Where a main window was last shown, and showing it there again: its normal rectangle and
// whether it was maximised, brought back onto the screens when the monitor it was on is gone.
// Each program keeps the placement in its own settings.

#include <QList>
#include <QRect>

class QWidget;

namespace fw {

struct WindowPlacement {
    QRect normal;           // the window's rectangle when neither maximised nor minimised
    bool maximized = false;
};

// `rect` moved onto the virtual screen made of `screens` (the first is the primary):
// past the right or bottom edge it is pulled back by its own size (not beyond the left
// or top edge), before the left or top edge it is pushed onto it; a rectangle that then
// meets no screen (a gap between monitors) goes to the primary screen's top-left corner.
// The size is kept.
QRect PlaceOnScreens(const QRect& rect, const QList<QRect>& screens);

// The screens' rectangles, the primary first.
QList<QRect> ScreenRects();

// Where `window` is now.
WindowPlacement PlacementOf(const QWidget& window);

// Shows `window` at `saved` (not below what its bars need, brought onto the screens), or,
// without a saved placement, maximised on a screen smaller than `roomy` and at `firstSize`
// centred on the primary screen otherwise.
void ShowWithPlacement(QWidget& window, const WindowPlacement* saved, QSize firstSize,
                       QSize roomy);

} // namespace fw
