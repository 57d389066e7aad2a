#pragma once
// Fixtures of the step viewer's tests, made at test time: GIF images written by a small
// encoder (Qt reads GIF but does not write it), list files in UTF-16 LE with byte-order
// mark and CR LF, and a small illustration folder.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace svtest {

// A GIF89a file of `image`, which may use at most four colours. Every code is written at
// the starting width (a clear code after every two pixels keeps the table short).
QByteArray EncodeGif(const QImage& image);
bool WriteGif(const QString& path, const QImage& image);
// A solid image of `size` in `colour`.
QImage Solid(int width, int height, const QColor& colour);

// The bytes of a list file: byte-order mark FF FE, lines joined by CR LF, a final CR LF.
QByteArray Utf16List(const QStringList& lines);
bool WriteList(const QString& path, const QStringList& lines);

// Colours of the fixture's images.
inline const QColor kTitle1(0, 0, 255);
inline const QColor kTitle2(0, 160, 0);
inline const QColor kRedImage(255, 0, 0);
inline const QColor kWideLeft(0, 200, 0);
inline const QColor kWideRight(255, 255, 0);

// The illustration folder below `folder`:
//   Stepview.csv  categories 00 top, 01 cat1, 03 cat3, 05 cat5 (two bad lines skipped,
//                 one line after "end" not read)
//   amrel_img/t01.gif, t02.gif (200 × 20 title images; no t03.gif)
//   amrel_img/top/index.csv   one step with a framed text
//   amrel_img/cat1/index.csv  two steps
//   amrel_img/cat3/index.csv  four steps; step 2 has every kind of drawing
//   amrel_img/cat3/red.gif (40 × 40), wide.gif (80 × 20, left half green, right yellow)
//   cat5 has no step list.
bool BuildFixture(const QString& folder);

// Step 2 of cat3, the description the drawing tests check pixel by pixel.
QString RichStepDescription();

} // namespace svtest
