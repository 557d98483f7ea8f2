/*
 * Decodes image bytes from a file or stream through Qt's image reader into GpImage objects. Each
 * object holds 32-bit frames, per-frame delays, a reported pixel format, a raw format GUID, flags
 * and a resolution. The file also makes bitmaps from raw memory, from bitmap and icon handles, or
 * from a logical size with a device pixel ratio. Decodes are cached by their bytes, so a repeated
 * load is copied from the cache instead of decoded again. Each new image object first passes
 * creation_status and is counted by note_created, which GdipDisposeImage balances with
 * note_deleted. Size, pixel and conversion calls work on the active frame, which
 * GdipImageSelectActiveFrame moves after checking the frame dimension.
 */
#include "platform/gdiplus/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "platform/gdiplus/decoded_image_cache.h"
#include "platform/gdiplus/gdiplus_private.h"
#include "platform/gdiplus/graphics_private.h"
#include "platform/gdiplus/image_private.h"

namespace quill::gdiplus {

using detail::creation_status;
using detail::note_created;
using detail::note_deleted;

namespace {

// Assembles a GUID from its fields; every caller passes eight Data4 bytes.
GUID guid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::initializer_list<std::uint8_t> d4) {
  GUID g;
  g.Data1 = d1;
  g.Data2 = d2;
  g.Data3 = d3;
  std::size_t i = 0;
  for (std::uint8_t b : d4) g.Data4[i++] = b;
  return g;
}

// The image format GUIDs below differ only in Data1 and share these other fields.
GUID image_format(std::uint32_t d1) {
  return guid(d1, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e});
}

struct QtFormat {
  QImage::Format format;
  bool known;
};

// known is false for any format with no Qt equivalent, and GdipCreateBitmapFromScan0 rejects those
// formats. Format_BGR888 stores each pixel's bytes blue first.
QtFormat qt_format(PixelFormat format) {
  switch (format) {
    case PixelFormat32bppRGB:
      return {QImage::Format_RGB32, true};
    case PixelFormat32bppARGB:
      return {QImage::Format_ARGB32, true};
    case PixelFormat32bppPARGB:
      return {QImage::Format_ARGB32_Premultiplied, true};
    case PixelFormat24bppRGB:
      return {QImage::Format_BGR888, true};
    case PixelFormat16bppRGB565:
      return {QImage::Format_RGB16, true};
    case PixelFormat16bppRGB555:
      return {QImage::Format_RGB555, true};
    case PixelFormat8bppIndexed:
      return {QImage::Format_Indexed8, true};
    default:
      return {QImage::Format_Invalid, false};
  }
}

// Bits per pixel in bits 8..15 of a pixel format.
int bits_per_pixel(PixelFormat format) { return (format >> 8) & 0xFF; }

// A new image object for `decoded`; counts it.
Status hand_out(GpImage decoded, GpImage** out) {
  // decoded is moved into the new object. On allocation failure nothing is counted and *out stays
  // null.
  auto* image = new (std::nothrow) GpImage(std::move(decoded));
  if (image == nullptr) return OutOfMemory;
  note_created();
  *out = image;
  return Ok;
}

// Produces a new image from the bytes, either by copying a cached decode of the same bytes or by
// decoding them. *out is cleared first, so every failure after the null check leaves it null.
Status decode(const QByteArray& bytes, GpImage** out) {
  if (out == nullptr) return InvalidParameter;
  *out = nullptr;
  // creation_status can refuse any new object before decoding starts.
  if (const Status s = creation_status(); s != Ok) return s;
  if (std::optional<GpImage> kept = detail::find_decoded(bytes)) return hand_out(std::move(*kept), out);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray kind = reader.format();
  // An empty format name means the reader recognised none of its formats.
  if (kind.isEmpty()) return UnknownImageFormat;
  GpImage decoded;
  // Only GIF data is read past its first image.
  const bool animated = kind == "gif";
  while (true) {
    QImage frame;
    if (!reader.read(&frame)) break;
    const int delay_ms = reader.nextImageDelay();
    // Frames are kept as 32-bit Qt images whatever the file's layout, and as ARGB32 only when the
    // frame has alpha.
    decoded.frames.push_back(frame.hasAlphaChannel() ? frame.convertToFormat(QImage::Format_ARGB32)
                                                     : frame.convertToFormat(QImage::Format_RGB32));
    // Qt gives delays in milliseconds; they are stored in hundredths of a second, so 100 ms
    // becomes 10 and 5 ms becomes 0.
    decoded.delays.push_back(delay_ms / 10);
    if (!animated) break;  // an icon file's further images are other sizes, not frames
  }
  if (decoded.frames.empty()) return UnknownImageFormat;
  const QImage& first = decoded.frames.front();
  decoded.time_frames = animated;
  // The reported pixel format follows the file kind, not the stored frames. JPEG reports 24-bit
  // RGB and GIF reports 8-bit indexed, though both are held as 32-bit.
  decoded.format = first.hasAlphaChannel() ? PixelFormat32bppARGB : PixelFormat32bppRGB;
  if (kind == "jpeg" || kind == "jpg") decoded.format = PixelFormat24bppRGB;
  if (animated) decoded.format = PixelFormat8bppIndexed;
  // Any other kind Qt reads leaves raw_format as GpImage sets it by default.
  if (kind == "bmp")
    decoded.raw_format = ImageFormatBMP;
  else if (kind == "png")
    decoded.raw_format = ImageFormatPNG;
  else if (kind == "jpeg" || kind == "jpg")
    decoded.raw_format = ImageFormatJPEG;
  else if (kind == "gif")
    decoded.raw_format = ImageFormatGIF;
  else if (kind == "ico")
    decoded.raw_format = ImageFormatIcon;
  decoded.flags = ImageFlagsReadOnly | ImageFlagsHasRealPixelSize | ImageFlagsColorSpaceRGB;
  if (first.hasAlphaChannel()) decoded.flags |= ImageFlagsHasAlpha;
  // Icon and GIF files hold no resolution: Qt fills in its default, 3780
  // dots per meter, which is 96.012 dpi and would draw such an image a hair
  // smaller than its natural size, resampled. They stay at 96 dpi.
  const bool has_resolution = kind != "ico" && kind != "gif";
  if (has_resolution && first.dotsPerMeterX() > 0 && first.dotsPerMeterY() > 0) {
    // Dots per meter times 0.0254 gives dots per inch, so 11811 gives about 300.
    decoded.dpi_x = static_cast<REAL>(first.dotsPerMeterX() * 0.0254);
    decoded.dpi_y = static_cast<REAL>(first.dotsPerMeterY() * 0.0254);
    decoded.flags |= ImageFlagsHasRealDPI;
  }
  // The result is cached under its bytes before it is handed out, so loading the same bytes again
  // takes the find_decoded path.
  detail::keep_decoded(bytes, decoded);
  return hand_out(std::move(decoded), out);
}

GpImage* bitmap_of(GpImage* image) { return image; }

}  // namespace

const GUID ImageFormatMemoryBMP = image_format(0xb96b3caa);
const GUID ImageFormatBMP = image_format(0xb96b3cab);
const GUID ImageFormatJPEG = image_format(0xb96b3cae);
const GUID ImageFormatPNG = image_format(0xb96b3caf);
const GUID ImageFormatGIF = image_format(0xb96b3cb0);
const GUID ImageFormatTIFF = image_format(0xb96b3cb1);
const GUID ImageFormatIcon = image_format(0xb96b3cb5);
const GUID FrameDimensionTime = guid(0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72});
const GUID FrameDimensionPage = guid(0x7462dc86, 0x6180, 0x4c7e, {0x8e, 0x3f, 0xee, 0x73, 0x33, 0xa7, 0xa4, 0x83});

namespace detail {

// Every frame query goes through here. GdipImageSelectActiveFrame, which sets active, checks the
// index against the frame count.
QImage& current_frame(GpImage& image) { return image.frames[image.active]; }

// Wraps one in-memory picture as a single-frame bitmap with delay 0, raw format MemoryBMP, and the
// alpha flag when the picture has alpha. A null picture is reported as OutOfMemory.
Status make_image(QImage picture, PixelFormat format, GpImage** out) {
  if (out == nullptr) return InvalidParameter;
  *out = nullptr;
  if (const Status s = creation_status(); s != Ok) return s;
  if (picture.isNull()) return OutOfMemory;
  auto* image = new (std::nothrow) GpImage;
  if (image == nullptr) return OutOfMemory;
  image->frames.push_back(std::move(picture));
  image->delays.push_back(0);
  image->format = format;
  image->raw_format = ImageFormatMemoryBMP;
  image->flags = ImageFlagsColorSpaceRGB;
  if (image->frames.front().hasAlphaChannel()) image->flags |= ImageFlagsHasAlpha;
  note_created();
  *out = image;
  return Ok;
}

}  // namespace detail

Status GdipLoadImageFromFile(const WCHAR* path, GpImage** image) {
  // The output is cleared before the checks so that it is null on every failure.
  if (image != nullptr) *image = nullptr;
  if (path == nullptr || image == nullptr) return InvalidParameter;
  QFile file(detail::to_qstring(path));
  // A missing file gives FileNotFound, and a file that exists but cannot be opened gives
  // AccessDenied.
  if (!file.exists()) return FileNotFound;
  if (!file.open(QIODevice::ReadOnly)) return AccessDenied;
  return decode(file.readAll(), image);
}

Status GdipLoadImageFromStream(win::IStream* stream, GpImage** image) {
  if (image != nullptr) *image = nullptr;
  if (stream == nullptr || image == nullptr) return InvalidParameter;
  QByteArray bytes;
  char chunk[16384];
  win::DWORD got = 0;
  do {
    // Reads 16 KiB at a time until a read comes back short, so 40000 bytes take reads of 16384,
    // 16384 and 7232. Any result other than S_OK stops with GenericError.
    if (stream->Read(chunk, sizeof chunk, &got) != win::S_OK) return GenericError;
    bytes.append(chunk, static_cast<qsizetype>(got));
  } while (got == sizeof chunk);
  return decode(bytes, image);
}

Status GdipDisposeImage(GpImage* image) {
  if (image == nullptr) return InvalidParameter;
  // note_deleted balances the note_created made when the image was handed out.
  delete image;
  note_deleted();
  return Ok;
}

Status GdipCloneImage(GpImage* image, GpImage** clone) {
  if (clone != nullptr) *clone = nullptr;
  if (image == nullptr || clone == nullptr) return InvalidParameter;
  if (const Status s = creation_status(); s != Ok) return s;
  auto* copy = new (std::nothrow) GpImage(*image);
  if (copy == nullptr) return OutOfMemory;
  // Copying GpImage leaves each QImage sharing its pixel data. copy() gives each frame pixels of
  // its own, so a clone of a bitmap made over caller memory by GdipCreateBitmapFromScan0 does not
  // read that memory.
  for (QImage& frame : copy->frames) frame = frame.copy();  // detach from foreign pixel memory
  note_created();
  *clone = copy;
  return Ok;
}

Status GdipGetImageType(GpImage* image, ImageType* type) {
  if (image == nullptr || type == nullptr) return InvalidParameter;
  *type = ImageTypeBitmap;
  return Ok;
}

Status GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap) { return GdipLoadImageFromFile(path, bitmap); }

Status GdipGetImageWidth(GpImage* image, UINT* width) {
  if (image == nullptr || width == nullptr) return InvalidParameter;
  *width = static_cast<UINT>(detail::current_frame(*image).width());
  return Ok;
}

Status GdipGetImageHeight(GpImage* image, UINT* height) {
  if (image == nullptr || height == nullptr) return InvalidParameter;
  *height = static_cast<UINT>(detail::current_frame(*image).height());
  return Ok;
}

Status GdipCreateBitmapFromGraphics(INT width, INT height, GpGraphics* target, GpBitmap** bitmap) {
  if (bitmap != nullptr) *bitmap = nullptr;
  if (target == nullptr || bitmap == nullptr || width <= 0 || height <= 0) return InvalidParameter;
  // Creates a blank premultiplied 32-bit bitmap whose resolution comes from the target graphics,
  // so GdipDrawImage draws it back there at scale 1.
  const Status s = GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppPARGB, nullptr, bitmap);
  if (s == Ok) {
    (*bitmap)->dpi_x = detail::graphics_dpi(*target);
    (*bitmap)->dpi_y = detail::graphics_dpi(*target);
  }
  return s;
}

Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                 GpBitmap** bitmap) {
  if (bitmap != nullptr) *bitmap = nullptr;
  const QtFormat qt = qt_format(format);
  if (bitmap == nullptr || width <= 0 || height <= 0 || !qt.known) return InvalidParameter;
  QImage picture;
  if (scan0 == nullptr) {
    // Without scan0 the image owns zeroed pixels: transparent black for alpha formats and index 0
    // for indexed ones.
    picture = QImage(width, height, qt.format);
    if (picture.isNull()) return OutOfMemory;
    if (qt.format == QImage::Format_Indexed8) {
      QList<QRgb> greys;
      // An indexed bitmap gets a grey ramp as its palette, so index i is grey level i.
      for (int i = 0; i < 256; ++i) greys.append(qRgb(i, i, i));
      picture.setColorTable(greys);
    }
    picture.fill(0);
  } else {
    // This is the number of bytes a row needs, rounded up. Width 10 at 24 bits needs (240 + 7) / 8
    // = 30 bytes, so the stride must be a multiple of 4 that is at least 30, such as 32.
    const long long row_bytes = (static_cast<long long>(width) * bits_per_pixel(format) + 7) / 8;
    if (stride <= 0 || stride % 4 != 0 || stride < row_bytes) return InvalidParameter;
    // This QImage constructor uses the caller's buffer in place without copying, so scan0 must
    // outlive the bitmap.
    picture = QImage(scan0, width, height, stride, qt.format);
    if (picture.isNull()) return OutOfMemory;
  }
  return detail::make_image(std::move(picture), format, bitmap);
}

Status GdipCreateScaledBitmap(INT width, INT height, REAL ratio, PixelFormat format, GpBitmap** bitmap) {
  if (bitmap != nullptr) *bitmap = nullptr;
  if (bitmap == nullptr || width <= 0 || height <= 0 || !std::isfinite(ratio) || !(ratio > 0)) return InvalidParameter;
  // A product a hair above a whole number (40 x 1.1) is that number.
  auto device = [ratio](INT logical) { return std::ceil(static_cast<double>(logical) * ratio - 1e-6); };
  // Example: 40 at ratio 1.1 is 44.000000000000004 and becomes 44, while 41 at ratio 1.5 is 61.5
  // and becomes 62.
  const double device_width = device(width);
  const double device_height = device(height);
  constexpr double kLimit = std::numeric_limits<INT>::max();
  // Sizes beyond INT's range are rejected before the cast, and sizes below 1 are raised to 1
  // pixel.
  if (device_width > kLimit || device_height > kLimit) return InvalidParameter;
  const Status s =
      GdipCreateBitmapFromScan0(static_cast<INT>(std::max(1.0, device_width)),
                                static_cast<INT>(std::max(1.0, device_height)), 0, format, nullptr, bitmap);
  // Setting the ratio on the frame makes GdipDrawImage draw the bitmap at its logical size, width
  // by height.
  if (s == Ok) detail::current_frame(**bitmap).setDevicePixelRatio(ratio);
  return s;
}

Status GdipCreateBitmapFromHBITMAP(HBITMAP source, HPALETTE palette, GpBitmap** bitmap) {
  (void)palette;  // handles hold true-colour pixels; no palette applies
  if (bitmap != nullptr) *bitmap = nullptr;
  if (source == nullptr || bitmap == nullptr) return InvalidParameter;
  // The handle's image is converted to RGB32, so any alpha it has is dropped.
  return detail::make_image(source->image.convertToFormat(QImage::Format_RGB32), PixelFormat32bppRGB, bitmap);
}

Status GdipCreateBitmapFromHICON(HICON icon, GpBitmap** bitmap) {
  if (bitmap != nullptr) *bitmap = nullptr;
  if (icon == nullptr || bitmap == nullptr) return InvalidParameter;
  return detail::make_image(icon->image.convertToFormat(QImage::Format_ARGB32), PixelFormat32bppARGB, bitmap);
}

Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* result, ARGB background) {
  if (result != nullptr) *result = nullptr;
  if (bitmap == nullptr || result == nullptr) return InvalidParameter;
  const QImage& frame = detail::current_frame(*bitmap);
  auto* handle = new (std::nothrow) GdiBitmapObject;
  if (handle == nullptr) return OutOfMemory;
  handle->image = QImage(frame.size(), QImage::Format_RGB32);
  // The frame's device pixel ratio is copied so that painting the frame at its logical size covers
  // the handle's pixels one to one.
  handle->image.setDevicePixelRatio(frame.devicePixelRatio());
  // The background is forced opaque, so 0x00FF0000 fills opaque red. The frame is then painted
  // over it, and its transparent pixels show the background.
  handle->image.fill(detail::to_qcolor(background | 0xFF000000u));
  {
    // The painter lives only in this block, so painting ends before the handle is returned.
    QPainter painter(&handle->image);
    painter.drawImage(0, 0, frame);
  }
  *result = handle;
  return Ok;
}

Status GdipCreateHICONFromBitmap(GpBitmap* bitmap, HICON* result) {
  if (result != nullptr) *result = nullptr;
  if (bitmap == nullptr || result == nullptr) return InvalidParameter;
  auto* handle = new (std::nothrow) GdiIconObject;
  if (handle == nullptr) return OutOfMemory;
  handle->image = detail::current_frame(*bitmap).convertToFormat(QImage::Format_ARGB32);
  *result = handle;
  return Ok;
}

BOOL DeleteBitmapHandle(HBITMAP bitmap) {
  // A null handle gives 0; any other handle is deleted and gives 1. DestroyIcon follows the same
  // rule.
  if (bitmap == nullptr) return 0;
  delete bitmap;
  return 1;
}

BOOL DestroyIcon(HICON icon) {
  if (icon == nullptr) return 0;
  delete icon;
  return 1;
}

Status GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB colour) {
  if (bitmap == nullptr) return InvalidParameter;
  QImage& frame = detail::current_frame(*bitmap);
  // Coordinates outside the active frame are rejected.
  if (x < 0 || y < 0 || x >= frame.width() || y >= frame.height()) return InvalidParameter;
  if (frame.format() == QImage::Format_Indexed8) return InvalidParameter;  // as GDI+: no pixel writes to indexed
  frame.setPixelColor(x, y, detail::to_qcolor(colour));
  return Ok;
}

Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* colour) {
  if (bitmap == nullptr || colour == nullptr) return InvalidParameter;
  const QImage& frame = detail::current_frame(*bitmap);
  if (x < 0 || y < 0 || x >= frame.width() || y >= frame.height()) return InvalidParameter;
  *colour = detail::to_argb(frame.pixelColor(x, y));
  return Ok;
}

Status GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi) {
  // The negated tests reject zero, negative and NaN resolutions.
  if (bitmap == nullptr || !(xdpi > 0) || !(ydpi > 0)) return InvalidParameter;
  bitmap->dpi_x = xdpi;
  bitmap->dpi_y = ydpi;
  return Ok;
}

Status GdipGetImageRawFormat(GpImage* image, GUID* format) {
  if (image == nullptr || format == nullptr) return InvalidParameter;
  *format = image->raw_format;
  return Ok;
}

Status GdipGetImageDimension(GpImage* image, REAL* width, REAL* height) {
  // The dimensions are the active frame's pixel counts, not scaled by resolution.
  if (image == nullptr || width == nullptr || height == nullptr) return InvalidParameter;
  *width = static_cast<REAL>(detail::current_frame(*image).width());
  *height = static_cast<REAL>(detail::current_frame(*image).height());
  return Ok;
}

Status GdipGetImageBounds(GpImage* image, RectF* bounds, Unit* unit) {
  if (image == nullptr || bounds == nullptr || unit == nullptr) return InvalidParameter;
  const QImage& frame = detail::current_frame(*image);
  *bounds = RectF{0, 0, static_cast<REAL>(frame.width()), static_cast<REAL>(frame.height())};
  *unit = UnitPixel;
  return Ok;
}

Status GdipGetImageHorizontalResolution(GpImage* image, REAL* resolution) {
  if (image == nullptr || resolution == nullptr) return InvalidParameter;
  *resolution = image->dpi_x;
  return Ok;
}

Status GdipGetImageVerticalResolution(GpImage* image, REAL* resolution) {
  if (image == nullptr || resolution == nullptr) return InvalidParameter;
  *resolution = image->dpi_y;
  return Ok;
}

Status GdipGetImageFlags(GpImage* image, UINT* flags) {
  if (image == nullptr || flags == nullptr) return InvalidParameter;
  *flags = image->flags;
  return Ok;
}

Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  if (image == nullptr || format == nullptr) return InvalidParameter;
  *format = image->format;
  return Ok;
}

Status GdipSaveAdd(GpImage* image, const EncoderParameters* parameters) {
  (void)parameters;
  // Any non-null image yields WrongState, and the encoder parameters are not read.
  return image == nullptr ? InvalidParameter : WrongState;
}

Status GdipSaveAddImage(GpImage* image, GpImage* new_image, const EncoderParameters* parameters) {
  (void)parameters;
  return image == nullptr || new_image == nullptr ? InvalidParameter : WrongState;
}

Status GdipGetPropertyItemSize(GpImage* image, PROPID id, UINT* size) {
  if (image == nullptr || size == nullptr) return InvalidParameter;
  // Only the frame-delay property of a time-framed image exists. Its size is the PropertyItem
  // header plus four bytes per frame, so three frames need sizeof(PropertyItem) + 12.
  if (id != PropertyTagFrameDelay || !image->time_frames) return PropertyNotFound;
  *size = static_cast<UINT>(sizeof(PropertyItem) + image->delays.size() * sizeof(std::int32_t));
  return Ok;
}

Status GdipGetPropertyItem(GpImage* image, PROPID id, UINT size, PropertyItem* buffer) {
  if (image == nullptr || buffer == nullptr) return InvalidParameter;
  UINT needed = 0;
  if (const Status s = GdipGetPropertyItemSize(image, id, &needed); s != Ok) return s;
  // The buffer must be exactly the size GdipGetPropertyItemSize reports.
  if (size != needed) return InvalidParameter;
  // The values are written right after the header inside the caller's buffer, and value points
  // there, so the item stays usable only while that buffer lives.
  auto* values = reinterpret_cast<BYTE*>(buffer) + sizeof(PropertyItem);
  std::memcpy(values, image->delays.data(), image->delays.size() * sizeof(std::int32_t));
  buffer->id = id;
  buffer->length = static_cast<ULONG>(image->delays.size() * sizeof(std::int32_t));
  buffer->type = PropertyTagTypeLong;
  buffer->value = values;
  return Ok;
}

Status GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count) {
  if (image == nullptr || count == nullptr) return InvalidParameter;
  *count = 1;
  return Ok;
}

Status GdipImageGetFrameDimensionsList(GpImage* image, GUID* dimensions, UINT count) {
  if (image == nullptr || dimensions == nullptr || count != 1) return InvalidParameter;
  dimensions[0] = image->time_frames ? FrameDimensionTime : FrameDimensionPage;
  return Ok;
}

Status GdipImageGetFrameCount(GpImage* image, const GUID* dimension, UINT* count) {
  if (image == nullptr || dimension == nullptr || count == nullptr) return InvalidParameter;
  const GUID& mine = image->time_frames ? FrameDimensionTime : FrameDimensionPage;
  // Asking for the dimension the image does not have is an error.
  if (!(*dimension == mine)) return InvalidParameter;
  *count = static_cast<UINT>(image->frames.size());
  return Ok;
}

Status GdipImageSelectActiveFrame(GpImage* image, const GUID* dimension, UINT index) {
  UINT count = 0;
  // GdipImageGetFrameCount does the validation: it rejects a null image, a null dimension, or a
  // dimension the image does not have.
  if (const Status s = GdipImageGetFrameCount(image, dimension, &count); s != Ok) return s;
  if (index >= count) return InvalidParameter;
  bitmap_of(image)->active = index;
  return Ok;
}

}  // namespace quill::gdiplus
