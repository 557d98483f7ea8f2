#pragma once
// Font families and fonts over the installed fonts (fontconfig through Qt).
// The family "宋体" (SimSun) stands for an installed CJK family chosen
// through fontconfig (WenQuanYi Zen Hei Sharp, WenQuanYi Zen Hei, Noto Sans
// CJK SC, Droid Sans Fallback, else any family holding the characters its
// caller names), scaled and
// placed so that it keeps SimSun's line box: a line as tall as the em with
// the baseline 220/256 of it below the top, holding its text's ink whole.
// Needs a QGuiApplication.

#include <string>

#include "platform/gdiplus/status.h"
#include "platform/gdiplus/types.h"
#include "platform/win_types.h"

namespace quill::gdiplus {

// Only the installed fonts (a null collection). FontFamilyNotFound when no
// installed family has that name.
Status GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family);
Status GdipDeleteFontFamily(GpFontFamily* family);
Status GdipGetFamilyName(const GpFontFamily* family, WCHAR* name, std::uint16_t language);  // 32 units
// Unit display is refused (InvalidParameter), as GDI+ does for fonts.
Status GdipCreateFont(const GpFontFamily* family, REAL em_size, INT style, Unit unit, GpFont** font);
// The device context's font: the application's default font.
Status GdipCreateFontFromDC(win::HDC dc, GpFont** font);
Status GdipDeleteFont(GpFont* font);
Status GdipGetFontStyle(GpFont* font, INT* style);
Status GdipGetFontSize(GpFont* font, REAL* size);
Status GdipGetFontUnit(GpFont* font, Unit* unit);
// Line spacing in the graphics' units (pixels).
Status GdipGetFontHeight(const GpFont* font, const GpGraphics* graphics, REAL* height);

// The installed family that stands in for "宋体", for the window's own
// controls; empty when there is none or no QGuiApplication yet.
std::u16string simsun_stand_in();

// The characters (UTF-16) the stand-in for "宋体" must hold: the program's
// own texts, given before the first family or stand-in is asked for (the
// choice is made once). Without them, some of the most common Chinese
// characters are asked for.
void set_stand_in_coverage(const std::u16string& characters);

}  // namespace quill::gdiplus
