// Qt's standard buttons and dialogs in Japanese once the translation is installed.
#include "framework/qt_japanese.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

TEST(QtJapanese, StandardButtonsSpeakJapanese) {
    QTranslator* translator = InstallQtJapanese(*qApp);
    ASSERT_NE(translator, nullptr);
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Open |
                         QDialogButtonBox::Cancel);
    for (auto which : {QDialogButtonBox::Yes, QDialogButtonBox::No, QDialogButtonBox::Open,
                       QDialogButtonBox::Cancel}) {
        const QString text = box.button(which)->text();
        bool japanese = false;
        for (QChar c : text)
            japanese = japanese || c.unicode() >= 0x3000;
        EXPECT_TRUE(japanese) << text.toStdString();
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("はい(&Y)"));
    // The other tests of this program see Qt's own texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
