#include "platform/gdiplus/font.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>

#include "platform/gdiplus/font_private.h"
#include "platform/gdiplus/gdiplus_private.h"

namespace quill::gdiplus {

using detail::creation_status;
using detail::note_created;
using detail::note_deleted;

namespace {

// Fontconfig objects, each freed by its own function.
template <auto destroy>
struct FcFree {
  template <typename T>
  void operator()(T* object) const {
    destroy(object);
  }
};
using Pattern = std::unique_ptr<FcPattern, FcFree<&FcPatternDestroy>>;
using ObjectSet = std::unique_ptr<FcObjectSet, FcFree<&FcObjectSetDestroy>>;
using FontSet = std::unique_ptr<FcFontSet, FcFree<&FcFontSetDestroy>>;
using CharSet = std::unique_ptr<FcCharSet, FcFree<&FcCharSetDestroy>>;

bool is_simsun(const QString& name) {
  return name == QStringLiteral(u"宋体") || name.compare(QStringLiteral("SimSun"), Qt::CaseInsensitive) == 0;
}

// Asks fontconfig, which knows every name of a family: Qt lists a family under
// its name for the current locale only ("文泉驿点阵正黑" for "WenQuanYi Zen Hei
// Sharp" under a Chinese locale), so its list would give each locale another
// answer. Answers are kept: the installed fonts do not change while the
// program runs. Without an application there are no fonts to ask.
bool family_installed(const QString& name) {
  static std::mutex mutex;
  static std::map<QString, bool> known;
  if (name.isEmpty() || QGuiApplication::instance() == nullptr) return false;
  const QString key = name.toCaseFolded();
  {
    std::lock_guard hold(mutex);
    if (const auto it = known.find(key); it != known.end()) return it->second;
  }
  bool installed = false;
  const QByteArray family = name.toUtf8();
  const Pattern pattern(FcPatternCreate());
  const ObjectSet objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (pattern && objects &&
      FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()))) {
    if (const FontSet fonts{FcFontList(nullptr, pattern.get(), objects.get())}) installed = fonts->nfont > 0;
  }
  std::lock_guard hold(mutex);
  known.emplace(key, installed);
  return installed;
}

QString first_family(FcPattern* font) {
  FcChar8* family = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(family));
}

// Every name of a font's family. Fontconfig puts the name for the current
// locale first, so only the whole set is the same under every locale.
QStringList all_families(FcPattern* font) {
  QStringList names;
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    if (family != nullptr) names << QString::fromUtf8(reinterpret_cast<const char*>(family));
  return names;
}

std::mutex coverage_mutex;
// The characters the stand-in must hold: the caller's, else some of the most
// common Chinese characters.
QString coverage = QStringLiteral(u"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年");

// The installed families that hold every character of the coverage, as
// fontconfig lists them, by all their names, sorted. (A language tag would
// miss fonts such as Droid Sans Fallback, which fontconfig files under
// Traditional Chinese only.)
QStringList chinese_families() {
  QString texts;
  {
    std::lock_guard hold(coverage_mutex);
    texts = coverage;
  }
  QStringList names;
  const Pattern pattern(FcPatternCreate());
  const CharSet characters(FcCharSetCreate());
  const ObjectSet objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (pattern && characters && objects) {
    for (const char32_t c : texts.toUcs4()) FcCharSetAddChar(characters.get(), c);
    if (FcPatternAddCharSet(pattern.get(), FC_CHARSET, characters.get())) {
      if (const FontSet fonts{FcFontList(nullptr, pattern.get(), objects.get())}) {
        for (int i = 0; i < fonts->nfont; ++i) names << all_families(fonts->fonts[i]);
      }
    }
  }
  names.removeAll(QString());
  names.removeDuplicates();
  names.sort(Qt::CaseInsensitive);
  return names;
}

// What fontconfig picks for "SimSun" when no font holds Chinese: at least
// the Latin part of a text shows.
QString matched_family() {
  const Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>("SimSun")));
  if (!pattern) return {};
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const Pattern font(FcFontMatch(nullptr, pattern.get(), &result));
  return font ? first_family(font.get()) : QString();
}

// The installed family that stands in for "宋体": the first installed one of
// the preferred families, else any family holding Chinese. The family hinted
// for small sizes comes first, as it stays crisp at 12 pixels.
QString stand_in_family() {
  static std::mutex mutex;
  static QString chosen;
  std::lock_guard hold(mutex);
  if (!chosen.isEmpty() || QGuiApplication::instance() == nullptr) return chosen;
  QStringList candidates{QStringLiteral("WenQuanYi Zen Hei Sharp"), QStringLiteral("WenQuanYi Zen Hei"),
                         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")};
  const QStringList chinese = chinese_families();
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [&](const QString& name) { return !chinese.contains(name, Qt::CaseInsensitive); }),
                   candidates.end());
  candidates << chinese << matched_family();
  for (const QString& name : candidates) {
    if (!name.isEmpty() && family_installed(name)) {
      chosen = name;
      break;
    }
  }
  return chosen;
}

// SimSun's line: as tall as the em, the baseline 220/256 of it below the top.
constexpr qreal kSimSunAscent = 220.0 / 256.0;

// Characters whose ink one line must hold whole: the letters, digits and
// punctuation of titles, folders and sizes, and Chinese characters and
// punctuation with tall and deep strokes.
const QString& probe_text() {
  static const QString text = QStringLiteral(u"0123456789AQbdfhklgjpqy_,;:/\\()[]@%&$斗破苍穹下载国龍，。（）《》【】");
  return text;
}

struct Ink {
  int above = 0;  // pixel rows above the baseline
  int below = 0;  // pixel rows from the baseline down
};

// The rows the probe text inks, drawn as text is drawn (anti-aliased), at a
// few horizontal offsets since glyphs are placed at fractions of a pixel.
Ink ink_of(const QFont& font) {
  const QFontMetrics metrics(font);
  const int margin = metrics.height() + 4;
  const int baseline = 2 * margin;
  QImage image(metrics.horizontalAdvance(probe_text()) + 2 * margin, 4 * margin, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const qreal offset : {0.0, 0.25, 0.5, 0.75})
      painter.drawText(QPointF(margin + offset, baseline), probe_text());
  }
  int top = baseline;
  int bottom = baseline - 1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (std::any_of(row, row + image.width(), [](QRgb pixel) { return (pixel & 0xFFFFFF) != 0xFFFFFF; })) {
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return {baseline - top, bottom - baseline + 1};
}

struct Fit {
  int pixels = 0;    // the font's pixel size
  int baseline = 0;  // rows from the line's top to the baseline
};

// The largest pixel size, at most the line's height, whose ink fits a line
// of that height, and a baseline as near SimSun's as that ink allows.
Fit fit_line(QFont font, int line) {
  const int wanted = static_cast<int>(line * kSimSunAscent + 0.5);
  auto placed = [&](int pixels, const Ink& ink) {
    return Fit{pixels, std::clamp(wanted, ink.above, std::max(ink.above, line - ink.below))};
  };
  // At large sizes a pixel more or less of ink no longer matters: the
  // font's own ascent and descent give the scale.
  if (line > 96) {
    font.setPixelSize(line);
    const QFontMetricsF metrics(font);
    const qreal scale = std::min(1.0, line / (metrics.ascent() + metrics.descent()));
    return placed(std::max(1, static_cast<int>(line * scale)),
                  Ink{static_cast<int>(metrics.ascent() * scale + 0.5), static_cast<int>(metrics.descent() * scale)});
  }
  font.setPixelSize(line);
  Ink ink = ink_of(font);
  int pixels = line;
  if (ink.above + ink.below > line) {
    // Ink grows with the size: start from the proportional guess and step down.
    pixels = std::max(1, line * line / (ink.above + ink.below));
    font.setPixelSize(pixels);
    ink = ink_of(font);
    while (pixels > 1 && ink.above + ink.below > line) {
      font.setPixelSize(--pixels);
      ink = ink_of(font);
    }
  }
  return placed(pixels, ink);
}

Fit cached_fit(const QFont& font, int line) {
  static std::mutex mutex;
  static std::map<std::tuple<QString, int, bool, bool>, Fit> fits;
  const auto key = std::make_tuple(font.family(), line, font.bold(), font.italic());
  {
    std::lock_guard hold(mutex);
    if (const auto it = fits.find(key); it != fits.end()) return it->second;
  }
  const Fit fit = fit_line(font, line);
  std::lock_guard hold(mutex);
  fits.emplace(key, fit);
  return fit;
}

}  // namespace

namespace detail {

QFont to_qfont(const GpFont& font) {
  QFont q(font.family);
  q.setStyleStrategy(QFont::PreferAntialias);
  const qreal pixels = font.size * pixels_per_unit(font.unit);
  q.setPixelSize(std::max(1, static_cast<int>(pixels + 0.5)));
  q.setBold((font.style & FontStyleBold) != 0);
  q.setItalic((font.style & FontStyleItalic) != 0);
  q.setUnderline((font.style & FontStyleUnderline) != 0);
  q.setStrikeOut((font.style & FontStyleStrikeout) != 0);
  return q;
}

LineBox line_box(const GpFont& font) {
  LineBox box{to_qfont(font), 0, 0};
  if (!font.stand_in) {
    const QFontMetricsF metrics(box.font);
    box.height = metrics.lineSpacing();
    box.baseline = metrics.ascent();
    return box;
  }
  // The stand-in keeps SimSun's line box: the line is as tall as the em, and
  // the font is scaled and placed so that its ink fits the line whole.
  const int line = box.font.pixelSize();
  const Fit fit = cached_fit(box.font, line);
  box.font.setPixelSize(fit.pixels);
  box.height = line;
  box.baseline = fit.baseline;
  return box;
}

}  // namespace detail

Status GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family) {
  if (family != nullptr) *family = nullptr;
  if (name == nullptr || family == nullptr) return InvalidParameter;
  if (collection != nullptr) return NotImplemented;  // private collections are not supported
  if (const Status s = creation_status(); s != Ok) return s;
  const QString requested = detail::to_qstring(name);
  const bool stand_in = is_simsun(requested);
  const QString installed = stand_in ? stand_in_family() : requested;
  if (installed.isEmpty() || !family_installed(installed)) return FontFamilyNotFound;
  *family = new (std::nothrow) GpFontFamily;
  if (*family == nullptr) return OutOfMemory;
  (*family)->name = installed;
  (*family)->stand_in = stand_in;
  note_created();
  return Ok;
}

Status GdipDeleteFontFamily(GpFontFamily* family) {
  if (family == nullptr) return InvalidParameter;
  delete family;
  note_deleted();
  return Ok;
}

Status GdipGetFamilyName(const GpFontFamily* family, WCHAR* name, std::uint16_t language) {
  (void)language;
  if (family == nullptr || name == nullptr) return InvalidParameter;
  const QString text = family->name.left(31);
  std::copy(text.utf16(), text.utf16() + text.size(), name);
  name[text.size()] = 0;
  return Ok;
}

Status GdipCreateFont(const GpFontFamily* family, REAL em_size, INT style, Unit unit, GpFont** font) {
  if (font != nullptr) *font = nullptr;
  if (family == nullptr || font == nullptr || !(em_size > 0) || unit == UnitDisplay || unit < UnitWorld ||
      unit > UnitMillimeter)
    return InvalidParameter;
  if (const Status s = creation_status(); s != Ok) return s;
  *font = new (std::nothrow) GpFont;
  if (*font == nullptr) return OutOfMemory;
  (*font)->family = family->name;
  (*font)->stand_in = family->stand_in;
  (*font)->size = em_size;
  (*font)->style = style;
  (*font)->unit = unit;
  note_created();
  return Ok;
}

Status GdipCreateFontFromDC(win::HDC dc, GpFont** font) {
  if (font != nullptr) *font = nullptr;
  if (dc == nullptr || font == nullptr) return InvalidParameter;
  if (const Status s = creation_status(); s != Ok) return s;
  const QFont standard = QGuiApplication::font();
  *font = new (std::nothrow) GpFont;
  if (*font == nullptr) return OutOfMemory;
  (*font)->family = standard.family();
  (*font)->size = standard.pixelSize() > 0 ? static_cast<REAL>(standard.pixelSize())
                                           : static_cast<REAL>(standard.pointSizeF() * 96.0 / 72.0);
  (*font)->unit = UnitPixel;
  note_created();
  return Ok;
}

Status GdipDeleteFont(GpFont* font) {
  if (font == nullptr) return InvalidParameter;
  delete font;
  note_deleted();
  return Ok;
}

Status GdipGetFontStyle(GpFont* font, INT* style) {
  if (font == nullptr || style == nullptr) return InvalidParameter;
  *style = font->style;
  return Ok;
}

Status GdipGetFontSize(GpFont* font, REAL* size) {
  if (font == nullptr || size == nullptr) return InvalidParameter;
  *size = font->size;
  return Ok;
}

Status GdipGetFontUnit(GpFont* font, Unit* unit) {
  if (font == nullptr || unit == nullptr) return InvalidParameter;
  *unit = font->unit;
  return Ok;
}

Status GdipGetFontHeight(const GpFont* font, const GpGraphics* graphics, REAL* height) {
  if (font == nullptr || height == nullptr) return InvalidParameter;
  (void)graphics;  // every graphics here measures in pixels at 96 dpi
  *height = static_cast<REAL>(detail::line_box(*font).height);
  return Ok;
}

std::u16string simsun_stand_in() { return stand_in_family().toStdU16String(); }

void set_stand_in_coverage(const std::u16string& characters) {
  std::lock_guard hold(coverage_mutex);
  coverage = QString::fromStdU16String(characters);
}

}  // namespace quill::gdiplus
