#pragma once
// The status area of the progress window: two status lines and the progress bar, drawn
// on any QPainter (the window's paint and the tests' images).

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;

// What the status area shows.
struct StatusView {
    QString line1;
    QString line2;
    uint32_t total = 0; // files; 0 until the counting pass has ended: no bar
    uint32_t copied = 0;
    uint64_t bytesTotal = 0; // the bar's measure when not 0; else the files
    uint64_t bytesDone = 0;
};

struct StatusAreaRects {
    QRect line1;
    QRect line2;
    QRect bar;
};

// Each line: button face, a sunken border, and its text on one line, vertically centred,
// shortened in the middle when it does not fit. The bar (only once a total is known): the
// share handled (of the bytes, or of the files when the files hold no bytes) in green from
// the left, a sunken border and the percentage centred.
void DrawStatusArea(QPainter& p, const StatusAreaRects& rects, const StatusView& status,
                    const QFont& font, const QPalette& palette);

// Width in pixels of the green part of a bar `width` pixels wide, `done` of `total`.
int ProgressBarWidth(int width, uint64_t done, uint64_t total);
