/*
 * Keeps the viewer's Japanese texts behind numeric ids and builds failure messages from them.
 * LoadString turns an id into its text and leaves a %1 in place for the caller to fill with arg.
 * ProblemText takes a failed load or save, collects the lines that fit its kind, reason and detail
 * in that order, and joins them into one message. Neither function keeps state between calls.
 */
#pragma once
// The viewer's numbered strings, and the messages built from them.

#include "viewer3d/qn3d_data.h"

#include <QString>
#include <QStringList>

namespace viewer3d {

// Each id has its own case in LoadString; an id added here without one yields no text.
enum StringId : int {
    kStrAbout = 101,
    kStrToolbarTexts = 102,
    kStrFront = 103,
    kStrBack = 104,
    kStrRight = 105,
    kStrLeft = 106,
    kStrRendererFailed = 107,
    kStrSceneFailed = 108,
    kStrMale = 109,
    kStrFemale = 110,
    kStrNoFont = 111,
    kStrNoFrameRate = 112,          // playback needs the frontal movie's frame rate
    kStrDataUnreadable = 113,       // %1 = 3-D data file
    kStrComparisonUnreadable = 114, // %1 = comparison data file
    kStrTemporaryKept = 115,        // %1 = the temporary 3-D data file, not deleted
    kStrSaved = 116,                // %1 = the saved 3-D data file
    kStrNotSaved = 117,
    kStrNoDatabaseFolder = 118,
    kStrNoDatabase = 119, // %1 = database folder
    kStrNoPatient = 120,
    kStrNoNumber = 121,
    kStrNotWritten = 122,     // %1 = file or folder
    kStrRecordNotSaved = 123, // %1 = the written file
    kStrFileMissing = 124,
    kStrFileTruncated = 125,
    kStrNotComparisonFile = 126,
    kStrFit = 127, // toolbar: fit the panes to the data
};

inline QString LoadString(int id) {
    switch (id) {
    case kStrAbout:
        return QStringLiteral("バージョン情報(&A)...");
    case kStrToolbarTexts:
        // Nine labels joined by commas, so a label cannot itself contain one. The label of the fit
        // button is not among them and has its own id, kStrFit.
        return QStringLiteral("終了,保存,再生,一時停止,停止,平均経路,実経路,目盛り,環境設定");
    case kStrFront:
        return QStringLiteral("前");
    case kStrBack:
        return QStringLiteral("後");
    case kStrRight:
        return QStringLiteral("右");
    case kStrLeft:
        return QStringLiteral("左");
    case kStrRendererFailed:
        return QStringLiteral("DirectXレンダラーの初期化が失敗しました。");
    case kStrSceneFailed:
        return QStringLiteral("シーンの生成が失敗しました。");
    case kStrMale:
        return QStringLiteral("男");
    case kStrFemale:
        return QStringLiteral("女");
    case kStrNoFont:
        return QStringLiteral("現在のデバイスでは3Dフォントの作成が失敗しています。\n"
                              "画面に目盛りが表示できません。");
    case kStrNoFrameRate:
        return QStringLiteral("動画のフレームレートが分からないため、再生できません。");
    case kStrDataUnreadable:
        return QStringLiteral("３次元データファイル %1 を読み込めません。");
    case kStrComparisonUnreadable:
        return QStringLiteral("３次元データの比較データファイル %1 を読み込めません。");
    case kStrTemporaryKept:
        return QStringLiteral("３次元データファイル %1 は削除せずに残してあります。");
    case kStrSaved:
        return QStringLiteral("３次元データを %1 に保存しました。");
    case kStrNotSaved:
        return QStringLiteral("３次元データを保存できませんでした。");
    case kStrNoDatabaseFolder:
        return QStringLiteral("データベースのフォルダが設定されていません。");
    case kStrNoDatabase:
        return QStringLiteral("データベース %1 を開けません。");
    case kStrNoPatient:
        return QStringLiteral("登録Noがないため、患者のデータフォルダが分かりません。");
    case kStrNoNumber:
        return QStringLiteral("解析番号を割り当てられません。");
    case kStrNotWritten:
        return QStringLiteral("%1 に書き込めません。");
    case kStrRecordNotSaved:
        return QStringLiteral("%1 の記録をデータベースに保存できません。");
    case kStrFileMissing:
        return QStringLiteral("ファイルがありません。");
    case kStrFileTruncated:
        return QStringLiteral("ファイルが途中で終わっています。");
    case kStrNotComparisonFile:
        return QStringLiteral("比較データファイル（KVC 0.0.0.1）ではありません。");
    case kStrFit:
        return QStringLiteral("全体表示");
    // An unknown id gives a null string, which displays as empty text instead of stopping the
    // program.
    default:
        return {};
    }
}

// The message for a data set that could not be read or saved: what failed, the file it
// names, and why.
inline QString ProblemText(const Qn3dProblem& p) {
    using Kind = Qn3dProblem::Kind;
    using Reason = Qn3dProblem::Reason;
    // fromStdString decodes the bytes as UTF-8, so the path must be held in that encoding to show
    // correctly.
    const QString path = QString::fromStdString(p.path);
    QStringList lines;
    // The first lines say what failed. The load kinds need one line; the save kinds put the
    // general "not saved" line first and the specific cause second.
    switch (p.kind) {
    case Kind::None:
        // Returns before reason and detail are looked at, so a problem without a kind gives no
        // message even if those are set.
        return {};
    case Kind::DataFile:
        lines << LoadString(kStrDataUnreadable).arg(path);
        break;
    case Kind::ComparisonFile:
        lines << LoadString(kStrComparisonUnreadable).arg(path);
        break;
    case Kind::NoDatabase:
        // An empty path means that no database folder is configured; otherwise the path is the
        // folder whose database could not be opened, and the message names it.
        lines << LoadString(kStrNotSaved)
              << (path.isEmpty() ? LoadString(kStrNoDatabaseFolder)
                                 : LoadString(kStrNoDatabase).arg(path));
        break;
    case Kind::NoPatient:
        lines << LoadString(kStrNotSaved) << LoadString(kStrNoPatient);
        break;
    case Kind::NoNumber:
        lines << LoadString(kStrNotSaved) << LoadString(kStrNoNumber);
        break;
    case Kind::FileNotWritten:
        lines << LoadString(kStrNotSaved) << LoadString(kStrNotWritten).arg(path);
        break;
    case Kind::RecordNotSaved:
        lines << LoadString(kStrNotSaved) << LoadString(kStrRecordNotSaved).arg(path);
        break;
    }
    // The reason follows as a line of its own. For example, DataFile with path a.dat, reason
    // Truncated and an empty detail gives two lines: ３次元データファイル a.dat を読み込めません。 and then
    // ファイルが途中で終わっています。
    switch (p.reason) {
    case Reason::Missing:
        lines << LoadString(kStrFileMissing);
        break;
    case Reason::Truncated:
        lines << LoadString(kStrFileTruncated);
        break;
    case Reason::WrongKind:
        lines << LoadString(kStrNotComparisonFile);
        break;
    case Reason::None:
    // These two have no fixed sentence; whatever more is known can only come from detail below.
    case Reason::Other:
        break;
    }
    // Detail goes last, as free text. It is left out for WrongKind, whose fixed sentence already
    // names the expected format.
    if (!p.detail.empty() && p.reason != Reason::WrongKind)
        lines << QString::fromStdString(p.detail);
    // join puts newlines only between lines, so the message has no trailing newline and a caller
    // can append its own paragraph.
    return lines.join(QLatin1Char('\n'));
}

} // namespace viewer3d
