#pragma once
// The viewer's numbered strings.

#include <QString>

namespace viewer3d {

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
};

inline QString LoadString(int id) {
    switch (id) {
    case kStrAbout:
        return QStringLiteral("バージョン情報(&A)...");
    case kStrToolbarTexts:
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
    default:
        return {};
    }
}

} // namespace viewer3d
