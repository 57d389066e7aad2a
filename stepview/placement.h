#pragma once
// The main window's placement, kept in the user's settings under the organisation
// "Tarvel corp." (section "WINDOW"), and the rule that brings a placement saved on a
// monitor that is gone back onto the screens.

#include "framework/window_placement.h"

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

// Brings a saved rectangle back onto the screens (see fw::PlaceOnScreens).
using fw::PlaceOnScreens;

} // namespace stepview
