// Flat drawing functions: statuses, start-up, shapes, brushes, text, clips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gdiplus_fixture.h"
#include "platform/device_context.h"
#include "platform/gdiplus/brush.h"
#include "platform/gdiplus/font.h"
#include "platform/gdiplus/geometry.h"
#include "platform/gdiplus/image.h"
#include "platform/gdiplus/status.h"

namespace quill::test {
namespace {

using namespace gdiplus;

TEST(GdiplusStatus, EveryStatusHasItsOwnName) {
  std::set<std::string_view> names;
  // Walks every status from Ok through PropertyNotSupported. The set holds 21 names only if no two
  // statuses share a name, and the next value, 21, must have an empty name.
  for (int s = Ok; s <= PropertyNotSupported; ++s) {
    const std::string_view name = status_name(static_cast<Status>(s));
    EXPECT_FALSE(name.empty()) << "status " << s;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 21u);
  EXPECT_EQ(status_name(InvalidParameter), "InvalidParameter");
  EXPECT_EQ(status_name(static_cast<Status>(21)), "");
}

TEST(GdiplusStartup, CreationNeedsAStartedLayerAndVersionOneOrTwo) {
  // The output is preset to a non-null value to prove that a failed creation writes null into it.
  GpBrush* brush = reinterpret_cast<GpBrush*>(1);
  // This test has no fixture, so nothing has been started yet and creation must fail.
  EXPECT_EQ(GdipCreateSolidFill(0xFF000000, &brush), GdiplusNotInitialized);
  EXPECT_EQ(brush, nullptr);
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  // Only versions 1 and 2 are accepted, so version 3 is refused before any token is handed out.
  input.GdiplusVersion = 3;
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
  input.GdiplusVersion = 1;
  ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
  EXPECT_NE(token, 0u);
  EXPECT_EQ(GdipCreateSolidFill(0xFF000000, &brush), Ok);
  EXPECT_EQ(GdipDeleteBrush(brush), Ok);
  GdiplusShutdown(token);
}

TEST_F(GdiplusTest, NullObjectsAnswerInvalidParameterAndDrawNothing) {
  GpGraphics* g = canvas(8, 8);
  // A null brush, pen, image or graphics must be refused, and the white canvas must stay
  // untouched.
  EXPECT_EQ(GdipFillRectangle(g, nullptr, 0, 0, 8, 8), InvalidParameter);
  EXPECT_EQ(GdipFillRectangle(nullptr, nullptr, 0, 0, 8, 8), InvalidParameter);
  EXPECT_EQ(GdipDrawRectangle(g, nullptr, 0, 0, 7, 7), InvalidParameter);
  EXPECT_EQ(GdipDrawImage(g, nullptr, 0, 0), InvalidParameter);
  EXPECT_EQ(GdipDeleteBrush(nullptr), InvalidParameter);
  EXPECT_EQ(pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(GdiplusTest, FillRectangleCoversExactlyItsPixelsAndEmptyOnesNothing) {
  GpGraphics* g = canvas(20, 20);
  GpBrush* brush = nullptr;
  ASSERT_EQ(GdipCreateSolidFill(0xFF102030, &brush), Ok);
  // A rectangle at x 2, y 3 with size 5 x 4 covers columns 2 to 6 and rows 3 to 6, the bounds
  // checked in the loop below.
  EXPECT_EQ(GdipFillRectangle(g, brush, 2, 3, 5, 4), Ok);
  // A negative width does not flip the rectangle. For example, 12 - 3 would reach column 9, yet
  // columns 9 to 12 must stay white.
  EXPECT_EQ(GdipFillRectangle(g, brush, 12, 12, -3, 5), Ok);     // inverted: nothing
  EXPECT_EQ(GdipFillRectangle(g, brush, 12, 12, -0.6f, 5), Ok);  // as a 2 % progress bar
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 2 && x < 7 && y >= 3 && y < 7;
      EXPECT_EQ(pixel(x, y), inside ? 0xFF102030u : 0xFFFFFFFFu) << x << "," << y;
    }
  GdipDeleteBrush(brush);
}

TEST_F(GdiplusTest, OnePixelRectangleOutlineLiesOnTheBorderPixels) {
  GpGraphics* g = canvas(12, 10);
  GpPen* pen = nullptr;
  ASSERT_EQ(GdipCreatePen1(0xFFD7F3FF, 1, UnitWorld, &pen), Ok);
  // An 11 x 9 outline drawn with a one-pixel pen must land exactly on columns 0 and 11 and rows 0
  // and 9 of the 12 x 10 canvas, with no spill inward.
  ASSERT_EQ(GdipDrawRectangle(g, pen, 0, 0, 11, 9), Ok);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool border = x == 0 || y == 0 || x == 11 || y == 9;
      EXPECT_EQ(pixel(x, y), border ? 0xFFD7F3FFu : 0xFFFFFFFFu) << x << "," << y;
    }
  GdipDeletePen(pen);
}

TEST_F(GdiplusTest, VerticalLinearGradientRunsBetweenItsPointsAndTiles) {
  GpGraphics* g = canvas(4, 40);
  GpBrush* brush = nullptr;
  const PointF top{0, 0}, bottom{0, 20};
  ASSERT_EQ(GdipCreateLineBrush(&top, &bottom, 0xFF000000, 0xFFC8C8C8, WrapModeTile, &brush), Ok);
  ASSERT_EQ(GdipFillRectangle(g, brush, 0, 0, 4, 40), Ok);
  // Reads the blue channel of a pixel; on this grey ramp all channels are equal.
  auto grey = [&](int y) { return static_cast<int>(pixel(1, y) & 0xFF); };
  EXPECT_LE(grey(0), 10);
  // Row 10 is halfway from 0 to 20, so its grey should be near half of 200.
  EXPECT_NEAR(grey(10), 100, 12);
  EXPECT_GE(grey(19), 180);
  EXPECT_LE(grey(20), 10);  // tiled: starts again
  const PointF same{0, 0};
  GpBrush* none = reinterpret_cast<GpBrush*>(1);
  // Two identical points leave no direction for the gradient, so creation fails and writes null
  // into the output.
  EXPECT_NE(GdipCreateLineBrush(&top, &same, 0, 0, WrapModeTile, &none), Ok);
  EXPECT_EQ(none, nullptr);
  // A line brush accepts tiling but refuses WrapModeClamp.
  EXPECT_EQ(GdipCreateLineBrush(&top, &bottom, 0, 0, WrapModeClamp, &none), InvalidParameter);
  GdipDeleteBrush(brush);
}

TEST_F(GdiplusTest, BrushKindsKeepTheirPropertiesAndRefuseOtherKinds) {
  GpBrush* hatch = nullptr;
  ASSERT_EQ(GdipCreateHatchBrush(HatchStyleHorizontal, 0xFF000000, 0xFFFFFFFF, &hatch), Ok);
  ARGB colour = 0;
  // Asking a hatch brush for a solid colour is refused, even though it has a foreground colour.
  EXPECT_EQ(GdipGetSolidFillColor(hatch, &colour), InvalidParameter);
  EXPECT_EQ(GdipGetHatchForegroundColor(hatch, &colour), Ok);
  EXPECT_EQ(colour, 0xFF000000u);
  GpGraphics* g = canvas(8, 8);
  ASSERT_EQ(GdipFillRectangle(g, hatch, 0, 0, 8, 8), Ok);
  EXPECT_EQ(pixel(3, 0), 0xFF000000u);  // the pattern's top row is foreground
  EXPECT_EQ(pixel(3, 1), 0xFFFFFFFFu);
  GpBrush* refused = nullptr;
  // 53 lies past the hatch styles, so creation is refused and the output is left null.
  EXPECT_EQ(GdipCreateHatchBrush(static_cast<HatchStyle>(53), 0, 0, &refused), InvalidParameter);
  EXPECT_EQ(refused, nullptr);

  GpBrush* line = nullptr;
  const RectF rect{0, 0, 10, 10};
  ASSERT_EQ(GdipCreateLineBrushFromRect(&rect, 0xFF000000, 0xFFFFFFFF, LinearGradientModeVertical, WrapModeTile, &line),
            Ok);
  const REAL factors[3] = {0, 1, 0}, positions[3] = {0, 0.5f, 1};
  EXPECT_EQ(GdipSetLineBlend(line, factors, positions, 3), Ok);
  INT count = 0;
  EXPECT_EQ(GdipGetLineBlendCount(line, &count), Ok);
  EXPECT_EQ(count, 3);
  const REAL bad_positions[2] = {0.2f, 1};
  // Blend positions that do not start at 0 are refused.
  EXPECT_EQ(GdipSetLineBlend(line, factors, bad_positions, 2), InvalidParameter);
  GpBrush* copy = nullptr;
  // The clone must keep the linear-gradient type of its source.
  ASSERT_EQ(GdipCloneBrush(line, &copy), Ok);
  BrushType type = BrushTypeSolidColor;
  EXPECT_EQ(GdipGetBrushType(copy, &type), Ok);
  EXPECT_EQ(type, BrushTypeLinearGradient);
  GdipDeleteBrush(copy);
  GdipDeleteBrush(line);
  GdipDeleteBrush(hatch);
}

// Each kind's functions answer for a brush of that kind only; a clone keeps
// the kind and its values, and each kind paints its own colours.
TEST_F(GdiplusTest, EachBrushKindAnswersForItselfOnly) {
  GpBitmap* tile = nullptr;
  // A 2 x 2 green tile, used as the texture brush's image.
  ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, 0, PixelFormat32bppARGB, nullptr, &tile), Ok);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) GdipBitmapSetPixel(tile, x, y, 0xFF00FF00);
  const PointF left{0, 0}, right{8, 0};
  const PointF square[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  // One question per kind; each answers Ok for its own kind only.
  const std::function<Status(GpBrush*)> asks[] = {
      [](GpBrush* b) {
        ARGB c = 0;
        return GdipGetSolidFillColor(b, &c);
      },
      [](GpBrush* b) {
        HatchStyle s{};
        return GdipGetHatchStyle(b, &s);
      },
      [](GpBrush* b) {
        WrapMode w{};
        return GdipGetTextureWrapMode(b, &w);
      },
      [](GpBrush* b) {
        WrapMode w{};
        return GdipGetPathGradientWrapMode(b, &w);
      },
      [](GpBrush* b) {
        WrapMode w{};
        return GdipGetLineWrapMode(b, &w);
      },
  };
  struct Case {
    const char* name;
    std::function<Status(GpBrush**)> make;
    BrushType type;
    ARGB corner;  // near the pixel at (0, 0) of a filled 8 x 8 canvas (gradients sample its centre)
  };
  // Two colours count as close when each of their four 8-bit channels differs by at most 40.
  auto near = [](ARGB a, ARGB b) {
    for (int shift = 0; shift < 32; shift += 8) {
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 40) return false;
    }
    return true;
  };
  const Case cases[] = {
      {"solid", [](GpBrush** b) { return GdipCreateSolidFill(0xFF102030, b); }, BrushTypeSolidColor, 0xFF102030},
      {"hatch", [](GpBrush** b) { return GdipCreateHatchBrush(HatchStyleHorizontal, 0xFF0000FF, 0xFFFFFFFF, b); },
       BrushTypeHatchFill, 0xFF0000FF},
      {"texture", [&](GpBrush** b) { return GdipCreateTexture(tile, WrapModeTile, b); }, BrushTypeTextureFill,
       0xFF00FF00},
      {"path gradient",
       [&](GpBrush** b) {
         const Status s = GdipCreatePathGradient(square, 4, WrapModeClamp, b);
         // The surround colour is set to red, so the edge pixel at (0, 0) should read red.
         if (s == Ok) GdipSetPathGradientSurroundColor(*b, 0xFFFF0000);
         return s;
       },
       BrushTypePathGradient, 0xFFFF0000},
      {"line gradient",
       [&](GpBrush** b) { return GdipCreateLineBrush(&left, &right, 0xFF000000, 0xFFFFFFFF, WrapModeTile, b); },
       BrushTypeLinearGradient, 0xFF000000},
  };
  for (const Case& c : cases) {
    GpBrush* brush = nullptr;
    ASSERT_EQ(c.make(&brush), Ok) << c.name;
    GpBrush* copy = nullptr;
    ASSERT_EQ(GdipCloneBrush(brush, &copy), Ok) << c.name;
    // The source brush is deleted before the copy is used, so the checks below prove the clone
    // stands on its own.
    GdipDeleteBrush(brush);
    BrushType type = BrushTypeSolidColor;
    EXPECT_EQ(GdipGetBrushType(copy, &type), Ok) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    for (int kind = 0; kind < 5; ++kind) {
      EXPECT_EQ(asks[kind](copy), kind == c.type ? Ok : InvalidParameter) << c.name << " asked as kind " << kind;
    }
    // Each call to canvas frees the canvas of the previous case.
    GpGraphics* g = canvas(8, 8);
    ASSERT_EQ(GdipFillRectangle(g, copy, 0, 0, 8, 8), Ok) << c.name;
    EXPECT_TRUE(near(pixel(0, 0), c.corner)) << c.name << ": " << std::hex << pixel(0, 0);
    GdipDeleteBrush(copy);
  }
  GdipDisposeImage(tile);
}

TEST_F(GdiplusTest, PathGradientShadesFromCentreToBoundary) {
  GpGraphics* g = canvas(41, 41);
  const PointF square[4] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  GpBrush* brush = nullptr;
  ASSERT_EQ(GdipCreatePathGradient(square, 4, WrapModeClamp, &brush), Ok);
  // Only the centre colour is set. The corner at (1, 20) reads near white, so the boundary colour
  // is left light.
  ASSERT_EQ(GdipSetPathGradientCenterColor(brush, 0xFF000000), Ok);
  ASSERT_EQ(GdipFillRectangle(g, brush, 0, 0, 40, 40), Ok);
  EXPECT_LE(pixel(20, 20) & 0xFF, 20u);
  EXPECT_GE(pixel(1, 20) & 0xFF, 220u);
  // Column 10 lies halfway from the centre at 20 to the edge at 0, so the shade should be near
  // mid-grey.
  EXPECT_NEAR(static_cast<int>(pixel(10, 20) & 0xFF), 128, 20);
  GdipDeleteBrush(brush);
}

// 12-pixel 宋体 and a black brush, freed with the object.
struct BlackText {
  GpFontFamily* family = nullptr;
  GpFont* font = nullptr;
  GpBrush* brush = nullptr;
  BlackText() {
    // The font is created only if the family was found, so ready() reports whether 宋体 is present.
    if (GdipCreateFontFamilyFromName(u"宋体", nullptr, &family) == Ok)
      GdipCreateFont(family, 12, FontStyleRegular, UnitPixel, &font);
    GdipCreateSolidFill(0xFF000000, &brush);
  }
  ~BlackText() {
    GdipDeleteBrush(brush);
    GdipDeleteFont(font);
    GdipDeleteFontFamily(family);
  }
  // Copies are deleted because the destructor deletes the handles, and two copies would delete
  // them twice.
  BlackText(const BlackText&) = delete;
  BlackText& operator=(const BlackText&) = delete;
  bool ready() const { return font != nullptr && brush != nullptr; }
};

TEST_F(GdiplusTest, TextDrawsInsideItsLayoutRectangleOnly) {
  GpGraphics* g = canvas(200, 40);
  const BlackText black;
  ASSERT_TRUE(black.ready());
  GpFont* font = black.font;
  GpBrush* brush = black.brush;
  const RectF layout{10, 10, 60, 12};
  // The text is far wider than 60 pixels, but none of its ink may fall outside the layout
  // rectangle.
  ASSERT_EQ(GdipDrawString(g, u"下载管理 download manager text", -1, font, &layout, nullptr, brush), Ok);
  const Ink drawn = ink(200, 40, layout);
  EXPECT_GT(drawn.inside, 20);
  EXPECT_EQ(drawn.outside, 0);
  // An empty string with length 0 still succeeds.
  EXPECT_EQ(GdipDrawString(g, u"", 0, font, &layout, nullptr, brush), Ok);

  // A word longer than the line is broken inside, onto the next line.
  GdipGraphicsClear(g, 0xFFFFFFFF);
  const RectF narrow{0, 0, 50, 40};
  ASSERT_EQ(GdipDrawString(g, u"abcdefghijklmnopqrstuvwxyz", -1, font, &narrow, nullptr, brush), Ok);
  // Rows 16 to 27 hold the second 12-pixel line, and it must carry ink from the broken word.
  EXPECT_GT(ink(50, 28, RectF{0, 16, 50, 12}).inside, 10);  // the second line

  GpFontFamily* missing = reinterpret_cast<GpFontFamily*>(1);
  // A family name that cannot be found is refused, and the output is set to null.
  EXPECT_EQ(GdipCreateFontFamilyFromName(u"No Such Family 12345", nullptr, &missing), FontFamilyNotFound);
  EXPECT_EQ(missing, nullptr);
  GpFont* no_font = reinterpret_cast<GpFont*>(1);
  // A null family is refused as InvalidParameter, and the font output is set to null.
  EXPECT_EQ(GdipCreateFont(nullptr, 12, 0, UnitPixel, &no_font), InvalidParameter);
  EXPECT_EQ(no_font, nullptr);
}

// Laid-out texts are kept for drawing again: a text drawn again, on this
// thread or another, gives the pixels of its first drawing, and a rectangle
// of another width lays it out anew.
TEST_F(GdiplusTest, TextDrawnAgainGivesThePixelsOfItsFirstDrawing) {
  GpGraphics* g = canvas(240, 40);
  const BlackText black;
  ASSERT_TRUE(black.ready());
  GpFont* font = black.font;
  GpBrush* brush = black.brush;
  const char16_t* text = u"再画 drawn again";
  // Clears the canvas, draws the text in the given rectangle, and returns every pixel row by row
  // for comparison.
  auto drawn = [&](const RectF& layout) {
    GdipGraphicsClear(g, 0xFFFFFFFF);
    EXPECT_EQ(GdipDrawString(g, text, -1, font, &layout, nullptr, brush), Ok);
    std::vector<ARGB> pixels;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 240; ++x) pixels.push_back(pixel(x, y));
    return pixels;
  };
  const RectF wide{2, 2, 236, 36};
  const RectF narrow{2, 2, 40, 36};
  const std::vector<ARGB> first = drawn(wide);
  // Rows from 14 down stay blank, so the wide rectangle holds the text on one line.
  EXPECT_EQ(ink(240, 40, RectF{0, 14, 240, 26}).inside, 0) << "the text fits one line";
  drawn(narrow);
  EXPECT_GT(ink(240, 40, RectF{0, 14, 240, 26}).inside, 10) << "a narrower rectangle wraps the text";
  // After a narrower layout has been made, drawing in the wide rectangle again must give exactly
  // the first pixels.
  EXPECT_EQ(drawn(wide), first);
  std::vector<ARGB> elsewhere;
  std::thread([&] { elsewhere = drawn(wide); }).join();
  EXPECT_EQ(elsewhere, first) << "drawn on another thread";
}

TEST_F(GdiplusTest, TextOfCharactersNoFontHoldsStaysInsideItsRectangle) {
  GpGraphics* g = canvas(200, 40);
  const BlackText black;
  ASSERT_TRUE(black.ready());
  GpFont* font = black.font;
  GpBrush* brush = black.brush;
  const char16_t unassigned[] = {0x0378, 0xFFFF, 0xDB7F, 0xDFFD, 0xE000, 0xF8FF, 0};  // U+0378, U+FFFF, U+EFFFD
  // A high surrogate with no partner, a low surrogate standing alone, and a high surrogate at the
  // end.
  const char16_t lone_surrogates[] = {0xD800, u'a', 0xDC00, 0xD800, 0};
  for (const char16_t* text : {unassigned, lone_surrogates}) {
    GdipGraphicsClear(g, 0xFFFFFFFF);
    const RectF layout{10, 10, 60, 12};
    EXPECT_EQ(GdipDrawString(g, text, -1, font, &layout, nullptr, brush), Ok);
    EXPECT_EQ(ink(200, 40, layout).outside, 0);
  }
}

TEST_F(GdiplusTest, ClipAndWorldTransformApplyToDrawing) {
  GpGraphics* g = canvas(20, 20);
  GpBrush* brush = nullptr;
  ASSERT_EQ(GdipCreateSolidFill(0xFF0000FF, &brush), Ok);
  // Translates world coordinates by 5, so world 0 maps to device 5.
  ASSERT_EQ(GdipTranslateWorldTransform(g, 5, 5, MatrixOrderPrepend), Ok);
  ASSERT_EQ(GdipSetClipRect(g, 0, 0, 4, 4, CombineModeReplace), Ok);  // device 5..8
  // The fill covers world 0 to 10, but the clip limits it to device pixels 5 to 8.
  ASSERT_EQ(GdipFillRectangle(g, brush, 0, 0, 10, 10), Ok);
  EXPECT_EQ(pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(pixel(8, 8), 0xFF0000FFu);
  EXPECT_EQ(pixel(9, 9), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(4, 4), 0xFFFFFFFFu);
  BOOL visible = 1;
  // The point is given in world coordinates: 6, 6 lies outside the 4 x 4 clip, so it is not
  // visible.
  EXPECT_EQ(GdipIsVisiblePoint(g, 6, 6, &visible), Ok);
  EXPECT_EQ(visible, 0);
  RectF bounds;
  EXPECT_EQ(GdipGetClipBounds(g, &bounds), Ok);
  // Clip bounds are reported in world coordinates, not in device pixels.
  EXPECT_FLOAT_EQ(bounds.X, 0);
  EXPECT_FLOAT_EQ(bounds.Width, 4);
  EXPECT_EQ(GdipResetClip(g), Ok);
  EXPECT_EQ(GdipIsVisiblePoint(g, 6, 6, &visible), Ok);
  EXPECT_EQ(visible, 1);
  GdipDeleteBrush(brush);
}

TEST_F(GdiplusTest, DeviceContextOfAnImageGraphicsIsExclusiveUntilReleased) {
  GpGraphics* g = canvas(10, 10);
  win::HDC dc = nullptr;
  ASSERT_EQ(GdipGetDC(g, &dc), Ok);
  ASSERT_NE(dc, nullptr);
  GpBrush* brush = nullptr;
  ASSERT_EQ(GdipCreateSolidFill(0xFF00FF00, &brush), Ok);
  // While the device context is held, drawing through the graphics is refused as ObjectBusy.
  EXPECT_EQ(GdipFillRectangle(g, brush, 0, 0, 10, 10), ObjectBusy);
  {
    // The image behind the device context is written only while holding its lock.
    std::lock_guard hold(dc->lock());
    dc->image().setPixel(3, 3, 0xFF123456);
  }
  EXPECT_EQ(GdipReleaseDC(g, dc), Ok);
  // After release, the pixel written through the device context shows in the bitmap.
  EXPECT_EQ(pixel(3, 3), 0xFF123456u);
  EXPECT_EQ(GdipFillRectangle(g, brush, 0, 0, 10, 10), Ok);
  EXPECT_EQ(pixel(3, 3), 0xFF00FF00u);
  GdipDeleteBrush(brush);
}

TEST_F(GdiplusTest, GraphicsOnADeviceContextDrawsIntoItsImageAtItsOrigin) {
  QImage target(16, 16, QImage::Format_RGB32);
  target.fill(Qt::white);
  win::ImageDeviceContext dc(&target);
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(&dc, &g), Ok);
  GpBrush* brush = nullptr;
  ASSERT_EQ(GdipCreateSolidFill(0xFF800000, &brush), Ok);
  // A 2 x 2 fill at (4, 4) covers pixels 4 and 5, so (6, 6) must stay white.
  ASSERT_EQ(GdipFillRectangle(g, brush, 4, 4, 2, 2), Ok);
  EXPECT_EQ(target.pixel(4, 4), 0xFF800000u);
  EXPECT_EQ(target.pixel(6, 6), 0xFFFFFFFFu);
  GdipDeleteBrush(brush);
  GdipDeleteGraphics(g);
  // A null device context is refused with OutOfMemory, not InvalidParameter.
  EXPECT_EQ(GdipCreateFromHDC(nullptr, &g), OutOfMemory);
}

TEST_F(GdiplusTest, CurvesAndShapesRefuseTooFewPoints) {
  GpGraphics* g = canvas(10, 10);
  GpPen* pen = nullptr;
  ASSERT_EQ(GdipCreatePen1(0xFF000000, 1, UnitWorld, &pen), Ok);
  const PointF points[3] = {{1, 1}, {5, 8}, {9, 1}};
  EXPECT_EQ(GdipDrawCurve3(g, pen, points, 3, 0, 2, 0.5f), Ok);
  // Starting at offset 1, two segments would need a fourth point, so this is refused. Offset 0
  // with two segments fits the three points.
  EXPECT_EQ(GdipDrawCurve3(g, pen, points, 3, 1, 2, 0.5f), InvalidParameter);
  // Béziers need 3n + 1 points, so three points are refused.
  EXPECT_EQ(GdipDrawBeziers(g, pen, points, 3), InvalidParameter);
  // A single point makes no line, so it is refused.
  EXPECT_EQ(GdipDrawLines(g, pen, points, 1), InvalidParameter);
  EXPECT_EQ(GdipDrawImagePoints(g, bitmap_, points, 4), NotImplemented);  // as GDI+, before reading
  GdipDeletePen(pen);
}

}  // namespace
}  // namespace quill::test
