// Rotation codes on a 3 x 2 picture, pixel by pixel, and the code of a display rotation.

#include "kvt/video/rotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A picture given as screen rows from the top, one letter per pixel; each letter becomes a
// distinct colour (blue = letter, green = letter + 1, red = letter + 2).
FrameImage Picture(const std::vector<std::string>& rows) {
    FrameImage image;
    image.height = static_cast<int32_t>(rows.size());
    image.width = static_cast<int32_t>(rows[0].size());
    image.stride = FrameImage::strideFor(image.width);
    image.bits.assign(static_cast<size_t>(image.stride) * image.height, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* row = &image.bits[static_cast<size_t>(image.height - 1 - y) * image.stride];
        for (int32_t x = 0; x < image.width; ++x) {
            const auto c = static_cast<uint8_t>(rows[y][x]);
            row[3 * x] = c;
            row[3 * x + 1] = static_cast<uint8_t>(c + 1);
            row[3 * x + 2] = static_cast<uint8_t>(c + 2);
        }
    }
    return image;
}

struct RotationCase {
    int32_t code;
    std::vector<std::string> expected; // screen rows from the top
};

class RotationTest : public testing::TestWithParam<RotationCase> {};

TEST_P(RotationTest, MapsEveryPixelAndZeroesThePadding) {
    FrameImage image = Picture({"ABC", "DEF"});
    RotateFrameImage(image, GetParam().code);
    const FrameImage expected = Picture(GetParam().expected);
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    EXPECT_EQ(image.stride, FrameImage::strideFor(expected.width));
    EXPECT_EQ(image.bits, expected.bits); // pixels and zero padding alike
}

INSTANTIATE_TEST_SUITE_P(Codes, RotationTest,
                         testing::Values(
                             // Clockwise: the old top edge becomes the right edge.
                             RotationCase{1, {"DA", "EB", "FC"}},
                             // Counter-clockwise: the old top edge becomes the left edge.
                             RotationCase{-1, {"CF", "BE", "AD"}},
                             // Mirrored: the middle column of the odd width stays.
                             RotationCase{2, {"CBA", "FED"}}, RotationCase{0, {"ABC", "DEF"}}));

TEST(RotationTest, QuarterTurnsBackAndForthRestoreThePicture) {
    const FrameImage original = Picture({"ABCDE", "FGHIJ", "KLMNO"});
    FrameImage image = original;
    RotateFrameImage(image, 1);
    RotateFrameImage(image, -1);
    EXPECT_EQ(image.bits, original.bits);
    EXPECT_EQ(image.width, 5);
}

// The container's display rotation (degrees clockwise) as a rotation code: only the
// quarter turns have one.
TEST(RotationTest, DisplayRotationGivesTheCodeOfAQuarterTurn) {
    struct Case {
        int degrees;
        int32_t code;
    };
    for (const Case& c : {Case{0, 0}, Case{90, 1}, Case{180, 0}, Case{270, -1}, Case{-90, 0},
                          Case{360, 0}, Case{45, 0}}) {
        EXPECT_EQ(RotationCodeForDisplay(c.degrees), c.code) << c.degrees;
    }
}

} // namespace
