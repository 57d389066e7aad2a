#include "backup/backup_strings.h"

#include <map>
#include <string_view>

std::string FormatCopyError(const std::string& source, const std::string& target,
                            const std::string& reason) {
    return "ファイル " + source + " を " + target + " にコピーできませんでした。\n" + reason;
}

std::string BkString(int id) {
    static const std::map<int, std::string_view> table = {
        {kStrCounting, "ファイル数計測中..."},
        {kStrStopQuestion, "コピーを中止してもよろしいですか。"},
        {kStrCopyFinished, "データコピーが終了しました。"},
        {kStrRowCounting, "ファイル計数"},
        {106, "データベースのコピー"},
        {107, "画像のコピー"},
        {108, "報告書データのコピー"},
        {109, "報告書ﾃﾝﾌﾟﾚｰﾄのコピー"},
        {110, "スライドショーデータのコピー"},
        {111, "分析項目データのコピー"},
        {112, "ｷｬﾘﾌﾞﾚｰｼｮﾝ等の設定データのコピー"},
        {kStrTargetUnreachable, "コピー先ドライブにアクセスできません。"},
        {kStrResetQuestion, "コピー元のデータベースが破損している可能性がありますが、\n"
                            "コピーを続行してもよろしいですか？"},
        {kStrTargetDiskMissing, "コピー先のフォルダ %s がありません。\n"
                                "バックアップ用のディスクが接続されているか確認してください。"},
        {kStrNothingSet, "バックアップ設定 %s にはコピーする項目が設定されていません。\n"
                         "バックアップの設定を確認してください。"},
    };
    const auto it = table.find(id);
    return it == table.end() ? std::string() : std::string(it->second);
}
