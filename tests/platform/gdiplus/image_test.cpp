// Images: decoding from streams, encoding, pixels, conversions, encoders.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "gdiplus_fixture.h"
#include "platform/global_memory.h"

namespace quill::test {
namespace {

using namespace gdiplus;

// A stream over a copy of `bytes`; the stream frees its block.
win::IStream* stream_of(const QByteArray& bytes) {
  win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, static_cast<win::SIZE_T>(bytes.size()));
  if (!bytes.isEmpty()) {
    std::memcpy(win::GlobalLock(block), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    win::GlobalUnlock(block);
  }
  win::IStream* stream = nullptr;
  win::CreateStreamOnHGlobal(block, 1, &stream);
  return stream;
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

TEST_F(GdiplusTest, DecodesPngAndIconFromStreamsWithTheirPixels) {
  // The source is fully transparent black apart from two pixels, so (0,0) tests zero alpha while
  // (1,0) is an opaque colour that must come back exactly from both the PNG and the icon encoding.
  QImage source(3, 2, QImage::Format_ARGB32);
  source.fill(0x00000000);
  source.setPixel(1, 0, 0xFF112233);
  source.setPixel(2, 1, 0x80FFFFFF);
  for (const char* format : {"png", "ico"}) {
    win::IStream* stream = stream_of(encoded(source, format));
    GpImage* image = nullptr;
    ASSERT_EQ(GdipLoadImageFromStream(stream, &image), Ok) << format;
    stream->Release();
    UINT width = 0, height = 0;
    GdipGetImageWidth(image, &width);
    GdipGetImageHeight(image, &height);
    EXPECT_EQ(width, 3u) << format;
    EXPECT_EQ(height, 2u) << format;
    // The value starts non-zero, so the (1,0) check fails if the call leaves `colour` unwritten.
    ARGB colour = 1;
    EXPECT_EQ(GdipBitmapGetPixel(image, 1, 0, &colour), Ok);
    EXPECT_EQ(colour, 0xFF112233u) << format;
    EXPECT_EQ(GdipBitmapGetPixel(image, 0, 0, &colour), Ok);
    EXPECT_EQ(colour >> 24, 0u) << format;
    // x = 3 equals the width, the first column outside a 3-wide image, so the read is refused
    // rather than clamped.
    EXPECT_EQ(GdipBitmapGetPixel(image, 3, 0, &colour), InvalidParameter) << format;
    PixelFormat pixel_format = 0;
    GdipGetImagePixelFormat(image, &pixel_format);
    // Both containers are expected to come back as 32bpp ARGB, whatever layout the encoder wrote.
    EXPECT_EQ(pixel_format, PixelFormat32bppARGB) << format;
    GUID raw;
    GdipGetImageRawFormat(image, &raw);
    // The raw format follows the container that was decoded, PNG or icon, not the pixel layout.
    EXPECT_EQ(raw, std::string(format) == "png" ? ImageFormatPNG : ImageFormatIcon) << format;
    if (std::string(format) == "ico") {
      // An icon file holds no resolution: it draws at its natural size.
      REAL dpi = 0;
      GdipGetImageHorizontalResolution(image, &dpi);
      EXPECT_EQ(dpi, 96.0f);
    }
    GdipDisposeImage(image);
  }
}

TEST_F(GdiplusTest, BytesThatDoNotDecodeGiveUnknownImageFormatAndNoImage) {
  // The three inputs are plain text, no bytes at all, and the first six of the eight PNG signature
  // bytes, so a header cut short must fail like non-image data.
  for (const QByteArray& bytes : {QByteArray("not an image at all"), QByteArray(), QByteArray("\x89PNG\r\n", 6)}) {
    win::IStream* stream = stream_of(bytes);
    // The output is preset to a non-null value, so the check below proves a failed load clears it.
    GpImage* image = reinterpret_cast<GpImage*>(1);
    EXPECT_EQ(GdipLoadImageFromStream(stream, &image), UnknownImageFormat) << bytes.size();
    EXPECT_EQ(image, nullptr);
    stream->Release();
  }
  GpImage* image = nullptr;
  // A null stream is a bad argument, distinct from bytes that do not decode; a missing file gives
  // its own FileNotFound.
  EXPECT_EQ(GdipLoadImageFromStream(nullptr, &image), InvalidParameter);
  EXPECT_EQ(GdipLoadImageFromFile(u"/nonexistent/quill.png", &image), FileNotFound);
}

// Decoding the same bytes again may share the decoded pixels; every image
// must still be its own: written, painted on or disposed without touching
// the others or what a later decode of those bytes gives.
TEST_F(GdiplusTest, ImagesDecodedFromTheSameBytesAreEachTheirOwn) {
  QImage source(4, 4, QImage::Format_ARGB32);
  source.fill(0xFF102030);
  const QByteArray bytes = encoded(source, "png");
  // Each decode gets a fresh stream over the same bytes and releases it straight after loading, so
  // every image is used only after its stream is gone.
  auto decode = [&] {
    win::IStream* stream = stream_of(bytes);
    GpImage* image = nullptr;
    EXPECT_EQ(GdipLoadImageFromStream(stream, &image), Ok);
    stream->Release();
    return image;
  };
  // A failed read leaves 0, which matches none of the expected colours.
  auto at = [](GpImage* image, INT x, INT y) {
    ARGB colour = 0;
    GdipBitmapGetPixel(image, x, y, &colour);
    return colour;
  };
  GpImage* written = decode();
  GpImage* painted = decode();
  ASSERT_NE(written, nullptr);
  ASSERT_NE(painted, nullptr);
  EXPECT_EQ(at(written, 1, 1), 0xFF102030u);
  EXPECT_EQ(at(painted, 1, 1), 0xFF102030u);

  EXPECT_EQ(GdipBitmapSetPixel(written, 1, 1, 0xFFFF0000), Ok);
  GpGraphics* graphics = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(painted, &graphics), Ok);
  GpBrush* brush = nullptr;
  GdipCreateSolidFill(0xFF00FF00, &brush);
  // The fill covers pixels 2 and 3 in each direction of the 4x4 image, so (3,3) turns green while
  // (1,1) keeps the source colour.
  EXPECT_EQ(GdipFillRectangle(graphics, brush, 2, 2, 2, 2), Ok);
  GdipDeleteBrush(brush);
  GdipDeleteGraphics(graphics);
  // Each image must show only its own change: the red pixel in `written`, the green square in
  // `painted`.
  EXPECT_EQ(at(written, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(at(written, 3, 3), 0xFF102030u) << "painting one image changed another";
  EXPECT_EQ(at(painted, 1, 1), 0xFF102030u) << "writing one image changed another";
  EXPECT_EQ(at(painted, 3, 3), 0xFF00FF00u);

  GdipDisposeImage(written);
  // After `written` is disposed, a new decode must still give the source colour at both changed
  // spots, so neither change reached what the bytes decode to.
  GpImage* again = decode();
  ASSERT_NE(again, nullptr);
  for (const auto& [x, y] : {std::pair{1, 1}, std::pair{3, 3}})
    EXPECT_EQ(at(again, x, y), 0xFF102030u) << "a new decode at " << x << "," << y;
  // Disposing `written` and decoding again must leave the other live image's painting in place.
  EXPECT_EQ(at(painted, 3, 3), 0xFF00FF00u);
  GdipDisposeImage(painted);
  GdipDisposeImage(again);
}

TEST_F(GdiplusTest, SavesThroughEncodersAndReadsBack) {
  canvas(5, 4);
  ASSERT_EQ(GdipBitmapSetPixel(bitmap_, 2, 1, 0xFFAA5500), Ok);
  win::IStream* stream = nullptr;
  // With no block given, CreateStreamOnHGlobal allocates memory that grows as the encoder writes,
  // and the 1 makes the stream free it on release.
  ASSERT_EQ(win::CreateStreamOnHGlobal(nullptr, 1, &stream), win::S_OK);
  ASSERT_EQ(GdipSaveImageToStream(bitmap_, stream, &EncoderClsidPNG, nullptr), Ok);
  // Saving leaves the position at the end, so the stream is rewound before the same bytes are read
  // back.
  stream->Seek(0, win::STREAM_SEEK_SET, nullptr);
  GpImage* copy = nullptr;
  ASSERT_EQ(GdipLoadImageFromStream(stream, &copy), Ok);
  ARGB colour = 0;
  GdipBitmapGetPixel(copy, 2, 1, &colour);
  EXPECT_EQ(colour, 0xFFAA5500u);
  GdipDisposeImage(copy);
  const CLSID unknown{};
  // An id that matches no listed encoder is refused with FileNotFound, not with a format error.
  EXPECT_EQ(GdipSaveImageToStream(bitmap_, stream, &unknown, nullptr), FileNotFound);
  stream->Release();

  UINT count = 0, size = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
  // The buffer is 64-bit words so the codec records are aligned, and size / 8 + 1 words always
  // covers `size` bytes: 100 bytes gives 13 words, 104 bytes.
  std::vector<std::uint64_t> buffer(size / 8 + 1);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  ASSERT_EQ(GdipGetImageEncoders(count, size, codecs), Ok);
  bool png = false;
  for (UINT i = 0; i < count; ++i)
    if (codecs[i].Clsid == EncoderClsidPNG) png = std::u16string(codecs[i].MimeType) == u"image/png";
  EXPECT_TRUE(png);
  // A buffer one byte shorter than the reported size is refused.
  EXPECT_EQ(GdipGetImageEncoders(count, size - 1, codecs), GenericError);

  UINT list_size = 0;
  ASSERT_EQ(GdipGetEncoderParameterListSize(bitmap_, &EncoderClsidJPEG, &list_size), Ok);
  std::vector<std::uint64_t> list_buffer(list_size / 8 + 1);
  auto* parameters = reinterpret_cast<EncoderParameters*>(list_buffer.data());
  // The JPEG encoder offers exactly one parameter, quality.
  ASSERT_EQ(GdipGetEncoderParameterList(bitmap_, &EncoderClsidJPEG, list_size, parameters), Ok);
  ASSERT_EQ(parameters->Count, 1u);
  EXPECT_EQ(parameters->Parameter[0].Guid, EncoderQuality);
}

TEST_F(GdiplusTest, BitmapsConvertToAndFromBitmapAndIconHandles) {
  canvas(4, 4);
  GdipBitmapSetPixel(bitmap_, 1, 1, 0xFF336699);
  HBITMAP handle = nullptr;
  // The colour at (1,1) must survive a round trip through a bitmap handle and then through an icon
  // handle.
  ASSERT_EQ(GdipCreateHBITMAPFromBitmap(bitmap_, &handle, 0), Ok);
  GpImage* back = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(handle, nullptr, &back), Ok);
  ARGB colour = 0;
  GdipBitmapGetPixel(back, 1, 1, &colour);
  EXPECT_EQ(colour, 0xFF336699u);
  HICON icon = nullptr;
  ASSERT_EQ(GdipCreateHICONFromBitmap(back, &icon), Ok);
  GpImage* from_icon = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHICON(icon, &from_icon), Ok);
  GdipBitmapGetPixel(from_icon, 1, 1, &colour);
  EXPECT_EQ(colour, 0xFF336699u);
  // Both calls report 1, so the caller owns the handles and must free them itself.
  EXPECT_EQ(DeleteBitmapHandle(handle), 1);
  EXPECT_EQ(DestroyIcon(icon), 1);
  GdipDisposeImage(back);
  GdipDisposeImage(from_icon);
}

TEST_F(GdiplusTest, BitmapOverCallerMemoryDrawsIntoThatMemory) {
  // The 4x3 pixels are 4 bytes each, so the stride of 16 below is exactly one row of 4 pixels.
  std::vector<std::uint32_t> pixels(4 * 3, 0xFFFFFFFF);
  GpImage* image = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(4, 3, 16, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels.data()), &image),
            Ok);
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(image, &g), Ok);
  GpBrush* brush = nullptr;
  GdipCreateSolidFill(0xFF0000FF, &brush);
  GdipFillRectangle(g, brush, 1, 1, 1, 1);
  // Row 1, column 1 is index 1 * 4 + 1 in the caller's vector: drawing through the image writes
  // straight into that memory.
  EXPECT_EQ(pixels[1 * 4 + 1], 0xFF0000FFu);
  EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
  GdipDeleteBrush(brush);
  GdipDeleteGraphics(g);
  GdipDisposeImage(image);
  // A stride of 10 bytes is shorter than the 16 that 4 ARGB pixels need, so creation is refused
  // and the output set to null.
  GpImage* refused = reinterpret_cast<GpImage*>(1);
  EXPECT_EQ(GdipCreateBitmapFromScan0(4, 3, 10, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels.data()), &refused),
            InvalidParameter);
  EXPECT_EQ(refused, nullptr);
  // A zero width is refused even when no memory is supplied.
  EXPECT_EQ(GdipCreateBitmapFromScan0(0, 3, 0, PixelFormat32bppRGB, nullptr, &refused), InvalidParameter);
}

// A scaled bitmap is drawn on in logical pixels and drawn at its logical
// size: a 1-pixel frame and a fill land on whole device pixels inside it, and
// on an unscaled target it covers its logical size.
TEST_F(GdiplusTest, ScaledBitmapsTakeLogicalCoordinatesAndDrawAtTheirLogicalSize) {
  GpImage* scaled = nullptr;
  // A 4x4 logical bitmap at ratio 2 holds 8x8 device pixels, so the reported width is the device
  // width, 8.
  ASSERT_EQ(GdipCreateScaledBitmap(4, 4, 2.0f, PixelFormat32bppRGB, &scaled), Ok);
  UINT width = 0;
  GdipGetImageWidth(scaled, &width);
  EXPECT_EQ(width, 8u);
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(scaled, &g), Ok);
  GpBrush* white = nullptr;
  GdipCreateSolidFill(0xFFFFFFFF, &white);
  GdipFillRectangle(g, white, 0, 0, 4, 4);
  GpPen* pen = nullptr;
  GdipCreatePen1(0xFFFF0000, 1, UnitWorld, &pen);
  // The frame's edges lie at logical 0 and 3, each a 1-unit pen, which at ratio 2 covers device
  // columns and rows 0-1 and 6-7 and leaves 2-5 white.
  GdipDrawRectangle(g, pen, 0, 0, 3, 3);
  GdipDeleteGraphics(g);
  const char* expected[] = {"RRRRRRRR", "RRRRRRRR", "RR....RR", "RR....RR",
                            "RR....RR", "RR....RR", "RRRRRRRR", "RRRRRRRR"};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      ARGB colour = 0;
      GdipBitmapGetPixel(scaled, x, y, &colour);
      EXPECT_EQ(colour == 0xFFFF0000u ? 'R' : colour == 0xFFFFFFFFu ? '.' : '?', expected[y][x]) << x << "," << y;
    }

  GpImage* target = nullptr;
  // A 6x6 RGB target with no caller memory starts black, which is the `outside` value checked
  // below.
  ASSERT_EQ(GdipCreateBitmapFromScan0(6, 6, 0, PixelFormat32bppRGB, nullptr, &target), Ok);
  ASSERT_EQ(GdipGetImageGraphicsContext(target, &g), Ok);
  // Drawn at (1,1) with its logical size 4, the bitmap covers target pixels 1 to 4: (4,4) is the
  // frame's logical corner (3,3) and (5,5) lies beyond it.
  EXPECT_EQ(GdipDrawImage(g, scaled, 1, 1), Ok);
  GdipDeleteGraphics(g);
  ARGB inside = 0, outside = 0;
  GdipBitmapGetPixel(target, 4, 4, &inside);
  GdipBitmapGetPixel(target, 5, 5, &outside);
  EXPECT_EQ(qRed(inside), 0xFF) << "the frame's corner at logical (3, 3)";
  EXPECT_EQ(outside, 0xFF000000u) << "nothing beyond the logical size";

  struct Refused {
    INT width, height;
    REAL ratio;
  } refused[] = {{4, 4, 0.0f}, {4, 4, -1.0f}, {4, 4, NAN}, {4, 4, INFINITY}, {0, 4, 2.0f}, {1 << 30, 1, 4.0f}};
  for (const Refused& r : refused) {
    GpImage* none = reinterpret_cast<GpImage*>(1);
    EXPECT_EQ(GdipCreateScaledBitmap(r.width, r.height, r.ratio, PixelFormat32bppRGB, &none), InvalidParameter)
        << r.width << " x " << r.ratio;
    EXPECT_EQ(none, nullptr);
  }
  GdipDeletePen(pen);
  GdipDeleteBrush(white);
  GdipDisposeImage(target);
  GdipDisposeImage(scaled);
}

TEST_F(GdiplusTest, StillImagesHaveOnePageAndNoFrameDelays) {
  canvas(2, 2);
  UINT count = 0;
  // A still bitmap reports one dimension, the page dimension, holding one frame.
  ASSERT_EQ(GdipImageGetFrameDimensionsCount(bitmap_, &count), Ok);
  ASSERT_EQ(count, 1u);
  GUID dimension;
  ASSERT_EQ(GdipImageGetFrameDimensionsList(bitmap_, &dimension, 1), Ok);
  EXPECT_EQ(dimension, FrameDimensionPage);
  UINT frames = 0;
  EXPECT_EQ(GdipImageGetFrameCount(bitmap_, &dimension, &frames), Ok);
  EXPECT_EQ(frames, 1u);
  // Frame index 1 is past the only frame, index 0.
  EXPECT_EQ(GdipImageSelectActiveFrame(bitmap_, &dimension, 1), InvalidParameter);
  UINT size = 0;
  EXPECT_EQ(GdipGetPropertyItemSize(bitmap_, PropertyTagFrameDelay, &size), PropertyNotFound);
  // SaveAdd without an open multi-frame save is a state error, not a bad argument.
  EXPECT_EQ(GdipSaveAdd(bitmap_, nullptr), WrongState);
}

}  // namespace
}  // namespace quill::test
