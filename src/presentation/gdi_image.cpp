/*
 * Wraps one image handle of the flat drawing API. Every create or load call goes through
 * make_into, which passes the new handle to adopt so the image held before is disposed. Queries
 * and saves pass handle_ straight to the layer and return its status. Texts are widened with
 * to_wide before they reach the layer, and GUIDs leave as 16-byte strings through guid_bytes.
 * Results of varying size (encoder lists, parameter lists, property items) are read with a size
 * query, then filled into a buffer of 64-bit words.
 */
#include "presentation/gdi_image.h"

#include <vector>

#include "presentation/gdi_graphics.h"
#include "presentation/wide_text.h"

namespace quill::presentation {

using namespace gdiplus;

namespace {

// Adopts whatever the call leaves in made, even on failure, so a failed creation still releases
// the previous image and leaves the object empty; the call's status is returned unchanged.
template <typename Make>
Status make_into(GdiImage& image, Make&& call) {
  GpImage* made = nullptr;
  const Status status = call(&made);
  image.adopt(made);
  return status;
}

// A null pointer yields an empty string whatever count says.
std::string bytes_of(const BYTE* data, std::size_t count) {
  return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), count);
}

}  // namespace

void GdiImage::dispose() {
  // Disposing twice, or disposing an object never filled, does nothing because handle_ is cleared
  // after each disposal.
  if (handle_ == nullptr) return;
  GdipDisposeImage(handle_);
  handle_ = nullptr;
}

void GdiImage::adopt(GpImage* image) {
  dispose();
  handle_ = image;
}

Status GdiImage::load_from_file(const std::string& path) {
  const std::u16string wide = to_wide(path);
  return make_into(*this, [&](GpImage** out) { return GdipLoadImageFromFile(wide.c_str(), out); });
}

Status GdiImage::load_from_bytes(std::string_view bytes) {
  // This must come before stream_.create: make_into would also dispose the old image, but only
  // after the stream it may have been decoded from had already been replaced.
  dispose();  // no image may outlive the memory it was decoded from
  stream_.create(bytes, true);
  return make_into(*this, [&](GpImage** out) { return GdipLoadImageFromStream(stream_.stream(), out); });
}

Status GdiImage::save_to_bytes(std::string& bytes, const std::string& encoder) {
  HGlobalStream target;
  target.create({}, false);
  CLSID clsid;
  const std::u16string wide = to_wide(encoder);
  win::CLSIDFromString(wide.c_str(), &clsid);
  const Status status = GdipSaveImageToStream(handle_, target.stream(), &clsid, nullptr);
  // bytes is overwritten with the stream's contents whatever the status, so the status must be
  // checked before the bytes are used.
  bytes = target.bytes();
  return status;
}

Status GdiImage::get_image_type(ImageType& type) { return GdipGetImageType(handle_, &type); }

Status GdiImage::create_bitmap_from_file(const std::string& path) {
  const std::u16string wide = to_wide(path);
  return make_into(*this, [&](GpImage** out) { return GdipCreateBitmapFromFile(wide.c_str(), out); });
}

Status GdiImage::get_image_width(UINT& width) { return GdipGetImageWidth(handle_, &width); }
Status GdiImage::get_image_height(UINT& height) { return GdipGetImageHeight(handle_, &height); }

Status GdiImage::create_bitmap_from_graphics(INT width, INT height, const GdiGraphics& graphics) {
  return make_into(*this,
                   [&](GpImage** out) { return GdipCreateBitmapFromGraphics(width, height, graphics.handle(), out); });
}

Status GdiImage::create_bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0, REAL ratio) {
  // The scaled path is tried only for a bitmap the layer allocates itself; a failed attempt has
  // already emptied the object through make_into before the 1x call below.
  if (ratio != 1.0f && scan0 == nullptr) {
    const Status scaled =
        make_into(*this, [&](GpImage** out) { return GdipCreateScaledBitmap(width, height, ratio, format, out); });
    if (scaled == Ok) return Ok;
  }
  return make_into(*this,
                   [&](GpImage** out) { return GdipCreateBitmapFromScan0(width, height, stride, format, scan0, out); });
}

Status GdiImage::create_bitmap_from_hbitmap(HBITMAP bitmap, HPALETTE palette) {
  return make_into(*this, [&](GpImage** out) { return GdipCreateBitmapFromHBITMAP(bitmap, palette, out); });
}

Status GdiImage::create_bitmap_from_hicon(HICON icon) {
  return make_into(*this, [&](GpImage** out) { return GdipCreateBitmapFromHICON(icon, out); });
}

Status GdiImage::create_hbitmap_from_bitmap(HBITMAP& bitmap, ARGB background) {
  return GdipCreateHBITMAPFromBitmap(handle_, &bitmap, background);
}

Status GdiImage::create_hicon_from_bitmap(HICON& icon) { return GdipCreateHICONFromBitmap(handle_, &icon); }
Status GdiImage::bitmap_set_pixel(INT x, INT y, ARGB colour) { return GdipBitmapSetPixel(handle_, x, y, colour); }
Status GdiImage::bitmap_get_pixel(INT x, INT y, ARGB& colour) { return GdipBitmapGetPixel(handle_, x, y, &colour); }
Status GdiImage::bitmap_set_resolution(REAL xdpi, REAL ydpi) { return GdipBitmapSetResolution(handle_, xdpi, ydpi); }

Status GdiImage::get_image_raw_format(std::string& format) {
  GUID guid;
  const Status status = GdipGetImageRawFormat(handle_, &guid);
  // format is left untouched unless the query succeeds.
  if (status == Ok) format = guid_bytes(guid);
  return status;
}

Status GdiImage::save_to_file(const std::string& path, const std::string& encoder) {
  CLSID clsid;
  const std::u16string wide_encoder = to_wide(encoder);
  win::CLSIDFromString(wide_encoder.c_str(), &clsid);
  const std::u16string wide_path = to_wide(path);
  return GdipSaveImageToFile(handle_, wide_path.c_str(), &clsid, nullptr);
}

Status GdiImage::get_encoder_parameter_list(const std::string& encoder, std::vector<EncoderParameterRecord>& list) {
  const CLSID clsid = guid_from_bytes(encoder);
  UINT size = 0;
  if (const Status status = GdipGetEncoderParameterListSize(handle_, &clsid, &size); status != Ok) return status;
  // Rounds size up to whole 64-bit words and adds one, giving 8-byte alignment for the structures;
  // e.g. size 20 gives (20 + 7) / 8 + 1 = 4 words, 32 bytes.
  std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) + 1);
  auto* parameters = reinterpret_cast<EncoderParameters*>(buffer.data());
  const Status status = GdipGetEncoderParameterList(handle_, &clsid, size, parameters);
  // Cleared only after the fill ran, so a failed fill still leaves the list empty.
  list.clear();
  if (status != Ok) return status;
  for (UINT i = 0; i < parameters->Count; ++i) {
    const EncoderParameter& p = parameters->Parameter[i];
    list.push_back({guid_bytes(p.Guid), p.NumberOfValues, p.Type});
  }
  return status;
}

Status GdiImage::get_image_dimension(REAL& width, REAL& height) {
  return GdipGetImageDimension(handle_, &width, &height);
}
Status GdiImage::get_image_bounds(RectF& bounds, Unit& unit) { return GdipGetImageBounds(handle_, &bounds, &unit); }
Status GdiImage::get_image_horizontal_resolution(REAL& resolution) {
  return GdipGetImageHorizontalResolution(handle_, &resolution);
}
Status GdiImage::get_image_vertical_resolution(REAL& resolution) {
  return GdipGetImageVerticalResolution(handle_, &resolution);
}
Status GdiImage::get_image_flags(UINT& flags) { return GdipGetImageFlags(handle_, &flags); }
Status GdiImage::get_image_pixel_format(PixelFormat& format) { return GdipGetImagePixelFormat(handle_, &format); }

Status GdiImage::get_image_encoders(std::vector<ImageEncoderRecord>& list) {
  UINT count = 0, size = 0;
  if (const Status status = GdipGetImageEncodersSize(&count, &size); status != Ok) return status;
  // size / 8 + 1 words always covers size bytes: size 1000 gives 126 words, 1008 bytes.
  std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  const Status status = GdipGetImageEncoders(count, size, codecs);
  list.clear();
  if (status != Ok) return status;
  for (UINT i = 0; i < count; ++i) {
    const ImageCodecInfo& c = codecs[i];
    // Widened before multiplying; e.g. 2 signatures of 8 bytes give 16 bytes each of pattern and
    // mask. Every text and signature is copied into the record, so nothing in the list points into
    // buffer once it is freed.
    const std::size_t signature_bytes = static_cast<std::size_t>(c.SigCount) * c.SigSize;
    list.push_back({guid_bytes(c.Clsid), guid_bytes(c.FormatID), from_wide(c.CodecName), from_wide(c.DllName),
                    from_wide(c.FormatDescription), from_wide(c.FilenameExtension), from_wide(c.MimeType), c.Flags,
                    c.Version, c.SigCount, c.SigSize, bytes_of(c.SigPattern, signature_bytes),
                    bytes_of(c.SigMask, signature_bytes)});
  }
  return status;
}

Status GdiImage::save_add(const EncoderParameters* parameters) { return GdipSaveAdd(handle_, parameters); }

Status GdiImage::save_add_image(const GdiImage& image, const EncoderParameters* parameters) {
  return GdipSaveAddImage(handle_, image.handle(), parameters);
}

Status GdiImage::get_frame_delays(std::vector<std::int32_t>& delays) {
  UINT size = 0;
  // Only the status of the read below is returned; even with size 0 the buffer still holds one
  // word.
  GdipGetPropertyItemSize(handle_, PropertyTagFrameDelay, &size);
  std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
  auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
  const Status status = GdipGetPropertyItem(handle_, PropertyTagFrameDelay, size, item);
  delays.clear();
  UINT frames = 0;
  get_frame_count(frames);
  if (status != Ok) return status;
  // Delays are limited to the frame count and to the values the item holds: 3 frames with a
  // 16-byte item (4 values) give 3 delays, and a frame count of 0 gives none.
  const std::size_t available = item->length / sizeof(std::int32_t);
  const auto* values = static_cast<const std::int32_t*>(item->value);
  for (UINT i = 0; i < frames && i < available; ++i) delays.push_back(values[i]);
  return status;
}

Status GdiImage::get_frame_count(UINT& count) {
  UINT dimensions = 0;
  GdipImageGetFrameDimensionsCount(handle_, &dimensions);
  // At least one element, so &list[0] stays valid when no dimension is reported; the count is
  // taken for the first dimension only.
  std::vector<GUID> list(dimensions > 0 ? dimensions : 1);
  GdipImageGetFrameDimensionsList(handle_, list.data(), dimensions);
  return GdipImageGetFrameCount(handle_, &list[0], &count);
}

Status GdiImage::image_select_active_frame(const std::string& dimension, UINT index) {
  // The GUID is rebuilt from the same 16-byte form that get_image_raw_format and the encoder
  // records return.
  const GUID guid = guid_from_bytes(dimension);
  return GdipImageSelectActiveFrame(handle_, &guid, index);
}

}  // namespace quill::presentation
