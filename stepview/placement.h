#pragma once
// The main window's placement, kept in the user's settings under the organisation
// "Tarvel corp." (section "WINDOW"), and the rule that brings a placement saved on a
// monitor that is gone back onto the screens.

#include <QList>
#include <QRect>

#include <memory>

class QSettings;

namespace stepview {

struct WindowPlacement {
    QRect normal{0, 0, 820, 700}; // "POS_X", "POS_Y", "POS_CX", "POS_CY"
    bool maximized = false;       // "MAX"
};

// The viewer's settings: organisation "Tarvel corp.", application "Stepview".
std::unique_ptr<QSettings> OpenSettings();

// Section "WINDOW" of `settings`, with the defaults for missing keys.
WindowPlacement ReadPlacement(QSettings& settings);
void WritePlacement(QSettings& settings, const WindowPlacement& placement);

// `rect` moved onto the virtual screen made of `screens` (the first is the primary):
// past the right or bottom edge it is pulled back by its own size (not beyond the left
// or top edge), before the left or top edge it is pushed onto it; a rectangle that then
// meets no screen (a gap between monitors) goes to the primary screen's top-left corner.
// The size is kept.
QRect PlaceOnScreens(const QRect& rect, const QList<QRect>& screens);

} // namespace stepview
