/*
 * Looks up messages by number and fills in their "%s" places. BkString returns a text with its
 * placeholders still in it, so a caller that has values passes the result through FormatString.
 * The filling is a plain text search, not printf.
 */
#include "backup/backup_strings.h"

#include <map>
#include <string_view>

std::string FormatCopyError(const std::string& source, const std::string& target,
                            const std::string& reason) {
    return "ファイル " + source + " を " + target + " にコピーできませんでした。\n" + reason;
}

// The search goes on behind each placeholder of `text` and never looks into a value, so a path
// that contains "%s" stays intact: "%s in %s" with "a%s" and "b" gives "a%s in b".
std::string FormatString(const std::string& text, std::initializer_list<std::string> values) {
    std::string out;
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t at = text.find("%s", from);
        // Values beyond the last placeholder are dropped.
        if (at == std::string::npos)
            break;
        out += text.substr(from, at - from) + value;
        from = at + 2;
    }
    // With fewer values than placeholders, the remaining "%s" stay in the result.
    return out + text.substr(from);
}

// The entries 106 to 112 are the row titles that kBackupStages refers to by titleString, so both
// tables have to change together.
std::string BkString(int id) {
    // Built on the first call and then kept. The views refer to string literals, which last as
    // long as the program.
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
        {kStrSameDisk, "コピー先のフォルダ %s はコピー元のデータと同じディスクにあります。\n"
                       "ディスクが故障するとバックアップも失われます。"
                       "別のディスクにコピーすることをお勧めします。"},
        {kStrBackupInsideSource, "コピー先のフォルダ %s がコピー元のフォルダ %s の中にあります。\n"
                                 "コピー先をコピー元の外に設定してください。"},
        {kStrSourceInsideBackup, "コピー元のフォルダ %s がコピー先のフォルダ %s の中にあります。\n"
                                 "コピー元とコピー先を別々のフォルダに設定してください。"},
        {kStrSkippedEntries, "次の %s 件はリンク先がないか、リンクが循環しているか、"
                             "コピー先のフォルダを指しているためコピーしませんでした。"},
        {kStrSkippedMore, "ほか %s 件"},
    };
    const auto it = table.find(id);
    return it == table.end() ? std::string() : std::string(it->second);
}
