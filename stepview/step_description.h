#pragma once
// The drawing description of one step: images, black rectangles, red arrows and texts,
// in sections separated by "#", "$" and "@", with an optional ending ",&N%" that scales
// text and pens to N percent. Coordinates in the file are tenths of a page unit; the
// parsed description holds page units (× 10).

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace stepview {

// Groups kept of each section (images, rectangles, arrows, texts): a page with more than
// this is no illustration, and the cut keeps its drawing within a bounded time.
inline constexpr int kMaxStepGroups = 10000;

struct StepImage {
    int x = 0, y = 0, w = 0, h = 0; // the box the image is fitted into
    QString file;                   // in the category folder
};

struct StepLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool plain = false; // red only: a line without head (written with a negative x1)
};

// How a text is written.
enum class TextFrame { None, Normal, Thin };

struct StepText {
    int x = 0, y = 0;
    QString text; // markers removed
    bool red = false;
    TextFrame frame = TextFrame::None;
};

struct CStepDescription {
    std::vector<StepImage> images;
    std::vector<StepLine> blacks;
    std::vector<StepLine> reds;
    std::vector<StepText> texts;
    int scale = 100; // percent, for the text size and the pen widths
};

// Parses `description`. Groups cut short at the end of a section are ignored, and so are
// the groups of a section after its first kMaxStepGroups; a missing separator leaves the
// section it would open empty. A scale that is not positive counts as the default 100.
CStepDescription ParseStepDescription(const QString& description);

// The comma-separated tokens of one section; a token that starts with a double quote runs
// to the next double quote (commas included) and loses its quotes.
QStringList SplitTokens(QStringView section);

// A text token with its "&R", "&FS" and "&F" markers read and removed.
StepText ReadTextMarkers(const QString& token);

} // namespace stepview
