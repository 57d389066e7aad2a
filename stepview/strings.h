/*
 * Builds the Japanese messages for unreadable lists; path and reason go in through one arg call,
 * so a "%2" inside the path stays as it is.
 */
#pragma once
// The viewer's messages.

#include <QString>

namespace stepview {

inline QString CategoryListMessage(const QString& path, const QString& reason) {
    return QStringLiteral(
               "カテゴリ一覧ファイルを読み込めません。\n%1\n（%2）\n"
               "Stepview.csv と amrel_img フォルダのあるフォルダを --folder で指定してください。")
        .arg(path, reason);
}

inline QString StepListMessage(const QString& path, const QString& reason) {
    return QStringLiteral("ステップ一覧ファイルを読み込めません。\n%1\n（%2）").arg(path, reason);
}

} // namespace stepview
