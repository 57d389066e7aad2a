// The list files and the step descriptions: UTF-16 reading up to "end", which category
// and step lines are taken, and how a description becomes images, rectangles, arrows and
// texts.
#include "stepview/list_file.h"
#include "stepview/step_description.h"
#include "stepview_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace stepview;

namespace {

QString WriteBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(StepviewListFile, ReadsUtf16LinesUpToEnd) {
    QTemporaryDir dir;
    const QString path = WriteBytes(
        dir, "list.csv", svtest::Utf16List({"01,a,第一", "", "02,b,二", "end", "03,c,after end"}));
    const ListText list = ReadListFile(path);
    ASSERT_TRUE(list.ok()) << list.reason.toStdString();
    EXPECT_EQ(list.lines, QStringList({"01,a,第一", "", "02,b,二"}));

    // LF alone ends a line too; a last line without line end is read; an odd last byte is
    // no character.
    QByteArray lf("\xFF\xFE", 2);
    lf += QByteArray::fromRawData(reinterpret_cast<const char*>(u"x,1\ny,2"), 14);
    lf += 'Z';
    const ListText lfList = ReadListFile(WriteBytes(dir, "lf.csv", lf));
    ASSERT_TRUE(lfList.ok());
    EXPECT_EQ(lfList.lines, QStringList({"x,1", "y,2"}));
}

TEST(StepviewListFile, MissingOrNotUtf16IsRefused) {
    QTemporaryDir dir;
    EXPECT_EQ(ReadListFile(dir.filePath("none.csv")).status, ListStatus::NotFound);
    EXPECT_EQ(ReadListFile(dir.path()).status, ListStatus::NotRegular);
    const ListText utf8 = ReadListFile(WriteBytes(dir, "utf8.csv", "01,a,b\r\n"));
    EXPECT_EQ(utf8.status, ListStatus::NotUtf16);
    EXPECT_FALSE(utf8.reason.isEmpty());
    EXPECT_TRUE(utf8.lines.isEmpty());
    EXPECT_EQ(ReadListFile(WriteBytes(dir, "empty.csv", "")).status, ListStatus::NotUtf16);
    // A byte-order mark alone is an empty list.
    const ListText bom = ReadListFile(WriteBytes(dir, "bom.csv", QByteArray("\xFF\xFE", 2)));
    EXPECT_TRUE(bom.ok());
    EXPECT_TRUE(bom.lines.isEmpty());
}

TEST(StepviewListFile, PipesFoldersAndDevicesAreRefusedUnread) {
    // A pipe with no writer would block a reader for ever; it is refused at once, like a
    // folder or a device, with a reason that says what is wrong.
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {pipe, dir.path(), QStringLiteral("/dev/null")}) {
        const ListText list = ReadListFile(path);
        EXPECT_EQ(list.status, ListStatus::NotRegular) << path.toStdString();
        EXPECT_TRUE(list.reason.contains("通常のファイルではありません")) << path.toStdString();
        EXPECT_TRUE(list.lines.isEmpty());
    }
}

TEST(StepviewListFile, CategoryLines) {
    const std::vector<CategoryEntry> c = ParseCategoryLines(
        {"00,top,全体", "", "02x", "02,nocomma", "1,x,y", "03,cat3,第3, 段階", "07,,空"});
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].number, 0);
    EXPECT_EQ(c[0].folder, "top");
    EXPECT_EQ(c[0].caption, "全体");
    // "1,x,y": characters 1–2 are "1,", the separator is "x", the folder starts after it.
    EXPECT_EQ(c[1].number, 1);
    EXPECT_EQ(c[1].folder, "");
    EXPECT_EQ(c[1].caption, "y");
    EXPECT_EQ(c[2].number, 3);
    EXPECT_EQ(c[2].folder, "cat3");
    EXPECT_EQ(c[2].caption, "第3, 段階"); // the caption is everything after the folder's comma
    EXPECT_EQ(c[3].folder, "");
    EXPECT_EQ(c[3].caption, "空");
}

TEST(StepviewListFile, StepLines) {
    const std::vector<StepEntry> s =
        ParseStepLines({"準備,1,2,3,4,a.gif", "", "no comma", "空,", ",@1,1,x"});
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].caption, "準備");
    EXPECT_EQ(s[0].description, "1,2,3,4,a.gif");
    EXPECT_EQ(s[1].description, "");
    EXPECT_EQ(s[2].caption, "");
    EXPECT_EQ(s[2].description, "@1,1,x");
}

TEST(StepviewDescription, RichStepHasEveryKind) {
    const CStepDescription d = ParseStepDescription(svtest::RichStepDescription());
    ASSERT_EQ(d.images.size(), 3u);
    EXPECT_EQ(d.images[0].x, 1000);
    EXPECT_EQ(d.images[0].y, 1000);
    EXPECT_EQ(d.images[0].w, 3000);
    EXPECT_EQ(d.images[0].h, 2000);
    EXPECT_EQ(d.images[0].file, "red.gif");
    EXPECT_EQ(d.images[2].file, "missing.gif");
    ASSERT_EQ(d.blacks.size(), 1u);
    EXPECT_EQ(d.blacks[0].x2, 3000);
    EXPECT_EQ(d.blacks[0].y2, 5500);
    ASSERT_EQ(d.reds.size(), 2u);
    EXPECT_FALSE(d.reds[0].plain);
    EXPECT_EQ(d.reds[0].x1, 4000);
    // A negative x1 is a plain line from (−x1, y1).
    EXPECT_TRUE(d.reds[1].plain);
    EXPECT_EQ(d.reds[1].x1, 4500);
    EXPECT_EQ(d.reds[1].x2, 7000);
    ASSERT_EQ(d.texts.size(), 2u);
    // The quoted text keeps its comma; "&R" makes it red.
    EXPECT_EQ(d.texts[0].text, "Red, with comma");
    EXPECT_TRUE(d.texts[0].red);
    EXPECT_EQ(d.texts[0].frame, TextFrame::None);
    EXPECT_EQ(d.texts[1].x, 3500);
    EXPECT_EQ(d.texts[1].y, 6500);
    EXPECT_EQ(d.texts[1].text, "Framed");
    EXPECT_FALSE(d.texts[1].red);
    EXPECT_EQ(d.texts[1].frame, TextFrame::Normal);
    // No ending: scale 100.
    EXPECT_EQ(d.scale, 100);
}

TEST(StepviewDescription, ScaleEnding) {
    struct Case {
        QString description;
        int scale;
        int texts;
        QString lastText;
    };
    const Case cases[] = {
        {"@10,10,a,&150%", 150, 1, "a"},
        {"@10,10,a", 100, 1, "a"},
        {"@10,10,a,&%", 100, 1, "a"},          // no number: the default
        {"@10,10,a,&0%", 100, 1, "a"},         // not positive: the default
        {"@10,10,50%", 100, 1, "50%"},         // "%" without "&": a text
        {"@10,10,\"x,&5%\"", 100, 1, "x,&5%"}, // the last character is a quote
        {"&120%", 100, 0, ""},                 // no comma: no ending
    };
    for (const Case& c : cases) {
        const CStepDescription d = ParseStepDescription(c.description);
        EXPECT_EQ(d.scale, c.scale) << c.description.toStdString();
        ASSERT_EQ(static_cast<int>(d.texts.size()), c.texts) << c.description.toStdString();
        if (c.texts > 0) {
            EXPECT_EQ(d.texts.back().text, c.lastText) << c.description.toStdString();
        }
    }
}

TEST(StepviewDescription, SectionsTokensAndMarkers) {
    // Separators that are missing leave their sections empty; short groups are dropped.
    const CStepDescription a = ParseStepDescription("1,2,3,4,a.gif,9,9$5,6,7,8@1,2,t,3");
    EXPECT_EQ(a.images.size(), 1u);
    EXPECT_TRUE(a.blacks.empty());
    EXPECT_EQ(a.reds.size(), 1u);
    EXPECT_EQ(a.texts.size(), 1u);
    const CStepDescription b = ParseStepDescription("#1,2,3,4");
    EXPECT_TRUE(b.images.empty());
    EXPECT_EQ(b.blacks.size(), 1u);
    EXPECT_TRUE(ParseStepDescription("").texts.empty());
    // Runaway numbers are cut back instead of overflowing.
    const CStepDescription big = ParseStepDescription("#99999999999,0,1,1");
    ASSERT_EQ(big.blacks.size(), 1u);
    EXPECT_EQ(big.blacks[0].x1, 1000000);

    EXPECT_EQ(SplitTokens(u"1, \"a,b\" ,c,\"open"), QStringList({"1", "a,b", "c", "open"}));
    EXPECT_EQ(SplitTokens(u"a,,b,"), QStringList({"a", "", "b", ""}));

    struct Marker {
        QString token;
        QString text;
        bool red;
        TextFrame frame;
    };
    const Marker markers[] = {
        {"plain", "plain", false, TextFrame::None},   {"&Rred", "red", true, TextFrame::None},
        {"&Fbox", "box", false, TextFrame::Normal},   {"&FSthin", "thin", false, TextFrame::Thin},
        {"&R&FSboth", "both", true, TextFrame::Thin},
    };
    for (const Marker& m : markers) {
        const StepText t = ReadTextMarkers(m.token);
        EXPECT_EQ(t.text, m.text) << m.token.toStdString();
        EXPECT_EQ(t.red, m.red) << m.token.toStdString();
        EXPECT_EQ(t.frame, m.frame) << m.token.toStdString();
    }
    EXPECT_EQ(LeadingInt(u" -12ab"), -12);
    EXPECT_EQ(LeadingInt(u"x1"), 0);
}

TEST(StepviewDescription, EachSectionKeepsItsFirstGroupsOnly) {
    // One group more than is kept in every section; the last group of each is told apart.
    const int n = kMaxStepGroups + 1;
    QStringList images, blacks, reds, texts;
    for (int i = 0; i < n; ++i) {
        images << QStringLiteral("%1,0,10,10,i%1.gif").arg(i);
        blacks << QStringLiteral("%1,0,10,10").arg(i);
        reds << QStringLiteral("%1,0,10,10").arg(i);
        texts << QStringLiteral("%1,0,t%1").arg(i);
    }
    const CStepDescription d =
        ParseStepDescription(images.join(',') + '#' + blacks.join(',') + '$' + reds.join(',') +
                             '@' + texts.join(',') + QStringLiteral(",&80%"));
    ASSERT_EQ(d.images.size(), static_cast<size_t>(kMaxStepGroups));
    ASSERT_EQ(d.blacks.size(), static_cast<size_t>(kMaxStepGroups));
    ASSERT_EQ(d.reds.size(), static_cast<size_t>(kMaxStepGroups));
    ASSERT_EQ(d.texts.size(), static_cast<size_t>(kMaxStepGroups));
    EXPECT_EQ(d.images.back().file, QStringLiteral("i%1.gif").arg(kMaxStepGroups - 1));
    EXPECT_EQ(d.blacks.back().x1, (kMaxStepGroups - 1) * 10);
    EXPECT_EQ(d.reds.back().x1, (kMaxStepGroups - 1) * 10);
    EXPECT_EQ(d.texts.back().text, QStringLiteral("t%1").arg(kMaxStepGroups - 1));
    // The ending after the cut groups still counts.
    EXPECT_EQ(d.scale, 80);
}

} // namespace
