/*
 * Looks up message texts by number in one read-only map and fills in their numbered markers.
 * LoadResourceString is the single way to the map: FormatResourceString and PlaneName both go
 * through it, so an unknown number gives an empty text everywhere instead of an error. The map is
 * built on the first lookup and then stays unchanged for the rest of the program.
 */
#include "strings.h"

#include <map>

namespace {

// The function-local static is initialised once, on first use, so lookups made during the start-up
// of other static objects also find it filled. The values are views of string literals, which live
// as long as the program; a view of a temporary string would dangle here. Keys must be unique: if
// two entries share a number, the map keeps just one of them, without a compile error.
const std::map<int, std::string_view>& table() {
    static const std::map<int, std::string_view> strings = {
        {kStrFrontal, "前頭面"},
        {kStrSagittal, "矢状面"},
        {kStrHorizontal, "水平面"},
        {kStr3D, "3次元"},
        {kStrNotVelvixFile, "Velvixのﾌｧｲﾙではありません。"},
        {kStrLoadMovie, "%1の動画ファイルを読み込んでください"},
        {kStrSaveChanges, "データの変更を保存しますか。"},
        {kStrDataFolderFailed, "データフォルダが作成できませんでした。"},
        {kStrEnterDistance, "距離を設定してください。"},
        {kStrNeedsCalibration,
         "解析を行うにはキャリブレーションが必要です。キャリブレーションを設定してください。"},
        {kStrMarkerToolbar, "OK,ｷｬﾝｾﾙ,左回転,右回転,左右反転"},
        {kStrSaveMarkerSettings, "設定の変更を保存しますか。"},
        {kStrSaveTracking, "変更を保存しますか。"},
        {kStrNoSynthesisFiles, "合成用のデータファイルが選択されておりません。"},
        {kStrSynthesisFailed, "合成水平面の解析データの作成はできませんでした。"},
        {kStrRangeCaption, "検出範囲の設定"},
        {kStrRangeSuffix, "の検出範囲"},
        {kStrClosedOpenCaption, "閉口・開口時のマーカー設定"},
        {kStrSetClosed, "閉口時のマーカーを\n設定してください"},
        {kStrSetOpen, "開口時のマーカーを\n設定してください"},
        {kStrMarkersDone, "マーカー設定が\n完了しました"},
        {kStrTrackingResult, "追尾結果 %1%"},
        {kStrTrackingErrors, "追尾結果 %1% (エラー数：%2)"},
        {kStrModeBNeedsRanges, "モードＢを使用する場合は、検出範囲を設定しください。"},
        {kStrEnterInteger, "整数を入力してください"},
        {kStrMovieMissing,
         "動画ファイル %1 を開けません。\n追尾データはそのまま保持されています。"},
        {kStrFileNotSaved, "ファイル %1 を保存できませんでした。\n%2"},
        {kStrDatabaseUnavailable, "データベースを開けないため、解析データを保存できませんでした。"},
        {kStrFileTruncated, "ファイル %1 は途中で終わっています。"},
        {kStrFileNotOpened, "ファイル %1 を開けません。\n%2"},
        {kStrNoAnalysisId, "解析番号を割り当てられないため、保存できませんでした。"},
        {kStrRecordNotSaved, "解析データの記録をデータベースに保存できませんでした。"},
        {kStrViewerNotStarted, "3Dビューア %1 を起動できませんでした。"},
        {kStrComparisonNotMade, "解析 %1 の比較データを作成できないため、表示できません。"},
        {kStrNoVelocity, "動画がないためフレームレートが分からず、速度は計算できません。\n"
                         "経路とサイクルは追尾データから表示しています。"},
        {kStrCalibrationRange,
         "キャリブレーション値 %1 ピクセル/mm は使用できません（0.01～1000）。\n"
         "２点の位置と距離を確かめてください。"},
        {kStrCalibrationNoLine,
         "キャリブレーションには２点が必要です。\n"
         "「２点指定」で長さの分かっている線の両端をクリックしてから OK を押してください。"},
        {kStrCalibrationSpan,
         "キャリブレーション値 %1 ピクセル/mm では、マーカー同士が 1 m 以上離れていることになります。\n"
         "２点の位置と長さを確かめてください。"},
        {kStrTmpFolderFailed,
         "一時フォルダ %1 を作成できないため、３次元データを作成できませんでした。"},
        {kStr3DDataNotWritten,
         "３次元データ %1 を書き出せないため、3Dビューアを起動できませんでした。\n%2"},
        {kStrAnalysisNumber, "解析番号"},
        {kStrUnreadableMark, "（読めません）"},
        {kStrCannotCompare, "解析 %1 は読み込めないため、比較できません。"},
        {kStrCannotChoose, "解析 %1 は読み込めないため、選択できません。"},
        // Window strings (their names are in kvt/app/app_strings.h).
        {128, "Velvix 2.0"},
        {130, "運動経路一覧"},
        {155, "速度ｻｲｸﾙ"},
        {157, "運動経路グラフ"},
        {176, "水平面"},
        {177, "環境設定,保存,ｻｲｸﾙ,速度,経路ｸﾞﾗﾌ,追尾設定,ﾊﾞｰｼﾞｮﾝ情報"},
        {178, "保存,ｷｬﾘﾌﾞﾚｰｼｮﾝ,ｻｲｸﾙ,速度,追尾設定,画面合わせ,ｸﾞﾘｯﾄﾞ"},
        {180, "ｽﾀﾝﾊﾞｲ,再生,一時停止,停止,画像表示,補正経路"},
        {181, "全経路表示,補正"},
        {182, "OK,ｷｬﾝｾﾙ,画像移動,２点指定"},
        {183, "経路比較画面"},
        {184, "印刷,２画面,４画面,ﾃﾞｰﾀ挿入,クリア"},
        {185, "患者ＩＤ"},
        {186, "患者氏名"},
        {188, "撮影日"},
        {187, "顎運動経路比較"},
        {189, "年齢"},
        {190, "振れ幅"},
        {191, "ＭＳ　ｐゴシック"},
        {192, "縦幅"},
        {193, "解析"},
        {194, "日付"},
        {195, "コメント"},
        {196, "印刷,全有効,全無効,速度ｻｲｸﾙ,SDモード,選択ｻｲｸﾙ,有効ｻｲｸﾙ,平均ｻｲｸﾙ"},
        {197, "運動経路一覧"},
        {198, "選択サイクル"},
        {199, "有効サイクル"},
        {200, "平均サイクル"},
        {201, "顎運動経路"},
        {202, "単位"},
        {203, "速度"},
        {204, "距離"},
        {205, "ｻｲｸﾙ"},
        {206, "時間"},
        {207, "平均速度"},
        {208, "平均"},
        {209, "速度解析データ"},
        {210, "経路解析データ"},
        {211, "---各サイクルの所要時間と平均速度---"},
        {212, "サイクル,速度,平均速度"},
        {214, "CSVファイル |*.csv||"},
        {220, "水平面:新規解析"},
        {221, "保存,印刷,全有効,全無効,速度ｻｲｸﾙ,SDモード,選択ｻｲｸﾙ,有効ｻｲｸﾙ,平均ｻｲｸﾙ"},
        {222, "新規解析"},
        {230, "サイクル数"},
        {255, "平均サイクルのみで３次元データを合成する"},
        {256, "解析有効データで３次元データを合成する"},
        {257, "３次元構築のデータ選択"},
        {258, "３次元構築の方法を選択してください"},
        {235, "氏名"},
        {247, "印刷,全有効,全無効,ｻｲｸﾙ一覧,選択ｻｲｸﾙ,有効ｻｲｸﾙ,平均ｻｲｸﾙ"},
        {248, "顎運動速度変位"},
        {253, "印刷,経路ﾎﾟｲﾝﾄ"},
        {263, "選択速度変位"},
        {264, "有効速度変位"},
        {265, "平均速度変位"},
        {910, "Warning: No active document for WindowNew command\n"},
        {911, "Warning: Dynamic create of frame failed\n"},
        {912, "Warning: creating frame with no default view\n"},
        {913, "Warning: CDocTemplate couldn't create a frame\n"},
        {914, "Warning: failed to create new frame\n"},
    };
    return strings;
}

} // namespace

// Uses find instead of operator[], which would need a writable map and would add an entry for an
// unknown number. The caller gets its own copy of the text.
std::string LoadResourceString(int id) {
    auto it = table().find(id);
    return it == table().end() ? std::string() : std::string(it->second);
}

// Makes one pass over the stored text and appends to a separate result, so a "%1" inside an
// argument, such as a path, is not expanded in turn. For kStrTrackingErrors with "95" and "3" the
// result is "追尾結果 95% (エラー数：3)".
std::string FormatResourceString(int id, std::initializer_list<std::string_view> args) {
    const std::string text = LoadResourceString(id);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Comparing single bytes works in UTF-8, because the bytes of a multi-byte character never
        // equal '%' or a digit. The i + 1 test keeps a '%' at the very end as plain text, as in
        // "追尾結果 %1%". Just one digit is read, so "%10" means argument 1 followed by "0".
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            // Markers count from 1 and arguments from 0: "%2" gives n = 1.
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                // Steps over the digit; the loop's own increment then passes the '%' position.
                // Without it the digit would appear after the argument.
                ++i;
                continue;
            }
        }
        // Ordinary bytes land here, and so does the '%' of a marker without an argument; its digit
        // follows in the next round, leaving the marker intact.
        out += text[i];
    }
    return out;
}

// Plane codes are separate from string numbers, and 3-D is code 9 rather than 3, so the mapping
// cannot be computed as an offset from kStrFrontal.
std::string PlaneName(int direction) {
    switch (direction) {
    case 0:
        return LoadResourceString(kStrFrontal);
    case 1:
        return LoadResourceString(kStrSagittal);
    case 2:
        return LoadResourceString(kStrHorizontal);
    case 9:
        return LoadResourceString(kStr3D);
    default:
        return {};
    }
}
