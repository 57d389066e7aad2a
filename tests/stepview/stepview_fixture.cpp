/*
 * Builds the test data on disk and registers a set-up step for the whole test program.
 * BuildFixture makes the folders first, then writes lists through WriteList and Utf16List and
 * pictures through WriteGif and EncodeGif. Each writer reports failure as false, and one failure
 * makes the whole fixture false, which the tests assert on. The encoder packs its codes through
 * BitWriter and hands back an empty array for a picture it cannot encode. The environment object
 * at the end installs the font before the first test runs.
 */
#include "stepview_fixture.h"

#include "stepview/page_draw.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace svtest {

namespace {

// LSB-first bit writer for the LZW codes.
struct BitWriter {
    // Between calls fewer than 8 bits wait in buffer, the oldest in the lowest position; complete
    // bytes have already moved to bytes.
    QByteArray bytes;
    uint32_t buffer = 0;
    int bits = 0;
    void Put(int code, int width) {
        // Codes 4, 0, 1 at width 3: after two codes buffer is 4 with 6 bits; the third adds 1 <<
        // 6, giving 68 with 9 bits, so byte 0x44 goes out and one bit stays.
        buffer |= static_cast<uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.append(static_cast<char>(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    }
    void Flush() {
        // The last partial byte is padded with zero bits; without this step the end code could be
        // lost.
        if (bits > 0)
            bytes.append(static_cast<char>(buffer & 0xFF));
        buffer = 0;
        bits = 0;
    }
};

// GIF stores 16-bit numbers low byte first: 320 becomes 0x40, 0x01.
void PutWord(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

} // namespace

QByteArray EncodeGif(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> palette;
    std::vector<int> indices;
    indices.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The top byte is forced to opaque so that two pixels of the same colour compare
            // equal.
            const QRgb c = image.pixel(x, y) | 0xFF000000u;
            size_t i = 0;
            while (i < palette.size() && palette[i] != c)
                ++i;
            if (i == palette.size()) {
                // A fifth distinct colour does not fit the table, so the result is empty and
                // WriteGif fails.
                if (palette.size() == 4)
                    return {};
                palette.push_back(c);
            }
            indices.push_back(static_cast<int>(i));
        }
    }
    // The header announces four entries, so a shorter palette is filled up with black; the indices
    // already given stay valid.
    palette.resize(4, qRgb(0, 0, 0));

    QByteArray out("GIF89a");
    PutWord(out, image.width());
    PutWord(out, image.height());
    out.append(static_cast<char>(0x91)); // global table of 4 colours
    out.append('\0');                    // background
    out.append('\0');                    // aspect
    for (QRgb c : palette) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    out.append(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, image.width());
    PutWord(out, image.height());
    out.append('\0');
    // Minimum code size 2: codes 0–3 are colours, 4 clears, 5 ends; codes are 3 bits wide
    // as long as the decoder's table holds fewer than 8 entries.
    constexpr int kMinCodeSize = 2, kClear = 4, kEnd = 5, kWidth = 3;
    out.append(static_cast<char>(kMinCodeSize));
    BitWriter w;
    for (size_t i = 0; i < indices.size(); ++i) {
        // The pixels 0, 1, 2 go out as 4 0 1 4 2 5. Without the repeated clear the decoder's table
        // would grow and it would start to expect wider codes.
        if (i % 2 == 0)
            w.Put(kClear, kWidth);
        w.Put(indices[i], kWidth);
    }
    w.Put(kEnd, kWidth);
    w.Flush();
    // A block's length has to fit one byte: 600 bytes of codes become blocks of 255, 255 and 90.
    // The zero length after the loop ends the data.
    for (qsizetype pos = 0; pos < w.bytes.size(); pos += 255) {
        const QByteArray block = w.bytes.mid(pos, 255);
        out.append(static_cast<char>(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(';');
    return out;
}

bool WriteGif(const QString& path, const QImage& image) {
    // Encoding comes before opening, so a picture that is refused neither creates nor truncates
    // the file.
    const QByteArray gif = EncodeGif(image);
    QFile f(path);
    return !gif.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(gif) == gif.size();
}

QImage Solid(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray Utf16List(const QStringList& lines) {
    QStringEncoder encode(QStringConverter::Utf16LE);
    // The encoder is not asked for a byte-order mark, so it is put in front by hand, once for the
    // whole list.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString& line : lines)
        bytes += encode(line + QStringLiteral("\r\n"));
    return bytes;
}

bool WriteList(const QString& path, const QStringList& lines) {
    const QByteArray bytes = Utf16List(lines);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString RichStepDescription() {
    // The numbers are a tenth of the parsed page units: 100 is read as 1000. BuildFixture writes
    // no missing.gif, so the third image stays without a file.
    return QStringLiteral(
        "100,100,300,200,red.gif,450,100,200,200,wide.gif,450,350,100,100,missing.gif"
        "#100,400,300,550"
        "$400,600,600,600,-450,420,700,420"
        "@100,600,\"&RRed, with comma\",350,650,&FFramed");
}

bool BuildFixture(const QString& folder) {
    QDir root(folder);
    const QString img = root.filePath(QStringLiteral("amrel_img"));
    // QFile does not create folders, so these come first. cat5 stays empty, which gives a category
    // whose list cannot be read.
    for (const char* sub : {"top", "cat1", "cat3", "cat5"}) {
        if (!QDir().mkpath(QDir(img).filePath(QString::fromLatin1(sub))))
            return false;
    }
    QImage wide(80, 20, QImage::Format_RGB32);
    {
        QPainter p(&wide);
        p.fillRect(0, 0, 40, 20, kWideLeft);
        p.fillRect(40, 0, 40, 20, kWideRight);
    }
    return WriteList(root.filePath(QStringLiteral("Stepview.csv")),
                     {QStringLiteral("00,top,全体の流れ"), QStringLiteral("01,cat1,第1段階"),
                      QStringLiteral("02x"), QStringLiteral("02,nocomma"), QString(),
                      QStringLiteral("03,cat3,第3段階"), QStringLiteral("05,cat5,第5段階"),
                      QStringLiteral("end"), QStringLiteral("04,cat4,読まれない段階")}) &&
           WriteGif(img + QStringLiteral("/t01.gif"), Solid(200, 20, kTitle1)) &&
           WriteGif(img + QStringLiteral("/t02.gif"), Solid(200, 20, kTitle2)) &&
           WriteList(img + QStringLiteral("/top/index.csv"),
                     {QStringLiteral("概要,@300,30,&F治療の流れ")}) &&
           WriteList(img + QStringLiteral("/cat1/index.csv"),
                     {QStringLiteral("開始,@100,300,第1段階の開始"),
                      QStringLiteral("終了,@100,300,第1段階の終了")}) &&
           WriteList(img + QStringLiteral("/cat3/index.csv"),
                     {QStringLiteral("準備,100,100,300,200,red.gif"),
                      QStringLiteral("装着,100,100,300,200,wide.gif#100,400,300,550"),
                      QStringLiteral("詳細,") + RichStepDescription(),
                      QStringLiteral("拡大率,@100,100,&FS細い枠の文字,&150%"), QString(),
                      QStringLiteral("end"), QStringLiteral("読まれない,@0,0,x")}) &&
           WriteGif(img + QStringLiteral("/cat3/red.gif"), Solid(40, 40, kRedImage)) &&
           WriteGif(img + QStringLiteral("/cat3/wide.gif"), wide);
}

} // namespace svtest

namespace {

// The step texts' font, mapped as the program maps it. (Every test's settings folders are
// its own: tests/support/qt_env.cpp.)
class SettingsEnvironment : public ::testing::Environment {
public:
    // Runs once, after main has started and before any test.
    void SetUp() override { stepview::InstallStepviewFont(); }
};

// Registered during static initialisation; googletest owns the object and deletes it.
const auto* const kSettingsEnv = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

} // namespace
