/*
 * Loads and stores the window rectangle and the maximised flag through QSettings. The reader and
 * the writer share group and key names, so these must change together.
 */
#include "stepview/placement.h"

#include <QSettings>


namespace stepview {

std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Tarvel corp."), QStringLiteral("Stepview"));
}

WindowPlacement ReadPlacement(QSettings& settings) {
    WindowPlacement p;
    settings.beginGroup(QStringLiteral("WINDOW"));
    // Each missing key falls back on its own, so a partly filled section still yields a full
    // rectangle.
    p.normal = QRect(settings.value(QStringLiteral("POS_X"), 0).toInt(),
                     settings.value(QStringLiteral("POS_Y"), 0).toInt(),
                     settings.value(QStringLiteral("POS_CX"), 820).toInt(),
                     settings.value(QStringLiteral("POS_CY"), 700).toInt());
    p.maximized = settings.value(QStringLiteral("MAX"), 0).toInt() != 0;
    settings.endGroup();
    return p;
}

void WritePlacement(QSettings& settings, const WindowPlacement& placement) {
    settings.beginGroup(QStringLiteral("WINDOW"));
    settings.setValue(QStringLiteral("MAX"), placement.maximized ? 1 : 0);
    settings.setValue(QStringLiteral("POS_X"), placement.normal.x());
    // Width and height are stored, not the right and bottom edges, to match how ReadPlacement
    // builds its QRect.
    settings.setValue(QStringLiteral("POS_Y"), placement.normal.y());
    settings.setValue(QStringLiteral("POS_CX"), placement.normal.width());
    settings.setValue(QStringLiteral("POS_CY"), placement.normal.height());
    settings.endGroup();
    // Writes the values out now instead of leaving it to a later event loop pass or the
    // destructor.
    settings.sync();
}

} // namespace stepview
