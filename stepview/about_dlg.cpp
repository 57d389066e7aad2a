/*
 * Builds the version dialog and breaks its notice into lines by measured width. Wrapping takes
 * each paragraph through three steps: cut it after punctuation, cut stretches still too wide, then
 * fill lines piece by piece. The metrics passed in must belong to the font the text is shown in,
 * or the lines will not fit.
 */
#include "stepview/about_dlg.h"

#include "stepview/resource_ids.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The notice's line length in full-width letters.
constexpr int kNoticeChars = 34;

bool BreaksAfter(QChar c) {
    static const QString marks = QStringLiteral("、。，．」』）〕】〉》！？…・ ");
    return marks.contains(c);
}

bool IsHiragana(QChar c) {
    return c.unicode() >= 0x3041 && c.unicode() <= 0x309F;
}

// The stretches between break opportunities, each ending with its punctuation.
QStringList Segments(const QString& paragraph) {
    // "今日は、晴れ。」" gives "今日は、" and "晴れ。」". An empty paragraph gives no stretches at all.
    QStringList out;
    QString current;
    for (int i = 0; i < paragraph.size(); ++i) {
        current += paragraph[i];
        const bool last = i + 1 == paragraph.size();
        // Closing marks that follow one another stay together ("。」").
        if (last || (BreaksAfter(paragraph[i]) && !BreaksAfter(paragraph[i + 1]))) {
            out << current;
            current.clear();
        }
    }
    return out;
}

// A stretch wider than a line, cut into pieces that fit.
QStringList SplitLong(const QString& segment, const QFontMetricsF& metrics, double width) {
    QStringList out;
    QString rest = segment;
    // A single letter wider than the line is kept whole. Every pass removes at least one letter,
    // so the loop ends.
    while (metrics.horizontalAdvance(rest) > width && rest.size() > 1) {
        int fits = 1;
        while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width)
            ++fits;
        int cut = fits;
        // Walks back from the widest fit to the nearest end of a hiragana run: if "食べる前" fits, the
        // cut falls after "食べる". With no such place the widest fit stands. Reading rest[i] is in
        // range because the whole rest was too wide, which keeps fits below its size.
        for (int i = fits; i > 0; --i) {
            if (IsHiragana(rest[i - 1]) && !IsHiragana(rest[i])) {
                cut = i;
                break;
            }
        }
        out << rest.left(cut);
        rest = rest.mid(cut);
    }
    out << rest;
    return out;
}

} // namespace

QStringList WrapJapanese(const QString& text, const QFontMetricsF& metrics, double width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& segment : Segments(paragraph)) {
            for (const QString& piece : SplitLong(segment, metrics, width)) {
                // The empty-line test stops an overwide first piece from producing a blank line
                // before it.
                if (!line.isEmpty() && metrics.horizontalAdvance(line + piece) > width) {
                    lines << line.trimmed();
                    line.clear();
                }
                line += piece;
            }
        }
        // Runs for an empty paragraph too, so blank lines in the text survive.
        lines << line.trimmed();
    }
    return lines;
}

CStepviewAboutDlg::CStepviewAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_%1").arg(svid::kDlgAbout));
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("Stepview バージョン 2.0"), this);
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    layout->addWidget(new QLabel(QStringLiteral("Copyright (C) Tarvel corp."), this));
    // The notice is broken into lines here: the label's own wrapping would split Japanese
    // words anywhere.
    auto* notice = new QLabel(this);
    const QString text =
        QStringLiteral("ステップ画像は、治療の内容を患者様に説明するための補助資料です。\n"
                       "治療の結果を保証する手引き書ではありません。");
    // Taken from the label that shows the notice, so the measured widths match what is drawn. The
    // line width is 34 advances of one hiragana letter and follows the font size.
    const QFontMetricsF metrics(notice->font());
    notice->setText(
        WrapJapanese(text, metrics, kNoticeChars * metrics.horizontalAdvance(QChar(0x3042)))
            .join(QLatin1Char('\n')));
    layout->addWidget(notice);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
