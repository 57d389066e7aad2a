// Toolbar pictures and calibration cursors drawn at run time.
#include "kvt/app/resource_ids.h"
#include "kvt/app/toolbar_icons.h"
#include "kvt/views/compare_view.h"
#include "framework/std_ids.h"
#include "kvt/views/cycle_view.h"
#include "kvt/views/graph_view.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kvtid;

// Every command whose toolbar button has a picture.
const std::vector<int> kIconIds{
    kCmdSave,      kCmdCalibration, kCmdPathList,      kCmdVelocity,  kCmdTracking,
    kCmdFitWindow, kCmdGrid,        kCmdStandBy,       kCmdPlay,      kCmdPause,
    kCmdStop,      kCmdImage,       kCmdCorrectedPath, kCmdAllPaths,  kCmdCorrection,
    kCmdCalibOk,   kCmdCalibCancel, kCmdMoveImage,     kCmdTwoPoints, kCmdSettings,
    kCmdPathGraph, kCmdAbout,
    // The cycle, velocity and graph windows.
    cycleid::kCmdPrint, fw::kIdFilePrintPreview, cycleid::kCmdAllValid, cycleid::kCmdAllInvalid,
    cycleid::kCmdSdMode, cycleid::kCmdShowSelected, cycleid::kCmdShowValid, cycleid::kCmdShowMean,
    graphid::kCmdShowPoints, compareid::kCmdTwoPanels, compareid::kCmdFourPanels,
    compareid::kCmdInsertData, compareid::kCmdClear,
};

// QColor::HexArgb puts alpha first and writes lower case, so opaque black reads "#ff000000";
// compared as strings, a wrong colour shows readably in the test output.
std::string ArgbAt(const QImage& image, QPoint at) {
    return image.pixelColor(at).name(QColor::HexArgb).toStdString();
}

// Counts only pixels with alpha exactly 255; half-transparent pixels, such as smoothed edges, are
// left out.
int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    return count;
}

// A failed ASSERT ends the test at once, so the pairwise loop runs only when no id was skipped and
// pictures[i] belongs to kIconIds[i].
TEST(CommandIcon, EveryButtonHasItsOwnPictureAtBothSizes) {
    std::vector<QImage> pictures;
    for (int id : kIconIds) {
        SCOPED_TRACE(id);
        const QIcon icon = CommandIcon(id);
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(icon.availableSizes().contains(QSize(24, 24)));
        EXPECT_TRUE(icon.availableSizes().contains(QSize(48, 48)));
        // One fixed pixel format for all pictures, so that the comparison further down depends on
        // pixels and not on how each image happens to be stored.
        const QImage image =
            icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(24, 24));
        // Enough solid pixels to be seen, yet a picture, not a filled square.
        EXPECT_GE(OpaquePixels(image), 20);
        EXPECT_LT(OpaquePixels(image), 24 * 24);
        pictures.push_back(image);
    }
    // Starting at i + 1 compares each pair once and no picture with itself.
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << kIconIds[i] << " and " << kIconIds[j];
}

// Three ways of having no picture: 0, a command that is not in kIconIds, and a cursor id, which
// CalibrationCursor answers instead.
TEST(CommandIcon, AnIdWithoutAPictureGivesANullIcon) {
    EXPECT_TRUE(CommandIcon(0).isNull());
    EXPECT_TRUE(CommandIcon(kCmdExit).isNull());
    EXPECT_TRUE(CommandIcon(kCursorPickPoint).isNull());
}

TEST(CalibrationCursor, CursorsAreDrawnWithTheHotSpotOnThePicture) {
    std::vector<QImage> pictures;
    for (int id : {kCursorPickPoint, kCursorHandOpen, kCursorHandClosed}) {
        SCOPED_TRACE(id);
        const QCursor cursor = CalibrationCursor(id);
        // A cursor made from a pixmap reports BitmapCursor, which tells it from the arrow given
        // for unknown ids.
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(32, 32));
        const QPoint hot = cursor.hotSpot();
        // Has to hold before any pixel is read, because the colour checks below address the image
        // relative to the hot spot.
        ASSERT_TRUE(image.rect().contains(hot));
        if (id == kCursorPickPoint) {
            // The crosshair's arms cross at the hot spot, black with a white edge.
            for (const QPoint arm : {QPoint(0, -8), QPoint(0, 8), QPoint(-8, 0), QPoint(8, 0)})
                EXPECT_EQ(ArgbAt(image, hot + arm), "#ff000000") << arm.x() << arm.y();
            // One pixel to the right of the lower arm's black point at (0, 8), so the arm has to
            // end there and its white edge begin.
            EXPECT_EQ(ArgbAt(image, hot + QPoint(1, 8)), "#ffffffff");
        } else {
            // The hot spot lies in the white palm, inside the black outline.
            EXPECT_EQ(ArgbAt(image, hot), "#ffffffff");
            EXPECT_GT(OpaquePixels(image), 100);
        }
        pictures.push_back(image);
    }
    // The pictures follow the id list of the loop: 0 is the crosshair, 1 the open hand, 2 the
    // closed one.
    EXPECT_NE(pictures[1], pictures[2]) << "open and closed hands look the same";
    EXPECT_EQ(CalibrationCursor(0).shape(), Qt::ArrowCursor);
    EXPECT_EQ(CalibrationCursor(6).shape(), Qt::ArrowCursor);
}

} // namespace
