// Row texts as the download row painter draws them: "宋体" at 12 pixels in
// 12-pixel rectangles shows whole, whichever CJK font stands in for it, and
// bad texts draw nothing outside their rectangle.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/gdiplus/startup.h"
#include "presentation/row_state_text.h"
#include "row_text_canvas.h"

namespace quill::test {
namespace {

class RowTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(gdiplus::GdiplusStartup(&token_, &input, nullptr), gdiplus::Ok);
    canvas_ = std::make_unique<RowTextCanvas>();
    ASSERT_EQ(canvas_->font_status(), gdiplus::Ok);
  }
  void TearDown() override {
    canvas_.reset();
    gdiplus::GdiplusShutdown(token_);
  }

  gdiplus::ULONG_PTR token_ = 0;
  std::unique_ptr<RowTextCanvas> canvas_;
};

// Where the first pixel of two images differs, or "" when they are equal.
std::string first_difference(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

TEST_F(RowTextTest, TextInItsTwelvePixelRectangleShowsWhole) {
  // The title, folder and size-and-time rectangles of a 480-pixel row.
  const QRect rects[] = {{52, 6, 280, 12}, {52, 22, 280, 12}, {310, 22, 170, 12}};
  for (const char* text : {"gjpqy,", "1024KB, 61S", "斗破苍穹下", "/tmp/下载/", "Ag_", "1.13MB, 0S",
                           "《斗破苍穹》（全本）【完结】", "Download/玄幻/斗罗大陆_1.rar"}) {
    for (const QRect& rect : rects) {
      SCOPED_TRACE(std::string(text) + " at y " + std::to_string(rect.y()));
      const QImage limited = canvas_->draw(gbk(text), rect.x(), rect.y(), rect.width(), rect.height());
      const QImage whole = canvas_->draw(gbk(text), rect.x(), rect.y(), rect.width(), 0);
      const auto ink = RowTextCanvas::ink(limited, rect);
      EXPECT_GT(ink.inside, 20);
      EXPECT_EQ(ink.outside, 0);
      EXPECT_EQ(first_difference(limited, whole), "") << "the 12-pixel rectangle cut the ink here";
    }
  }
}

// A task in `state` with the largest numbers its line is meant to show whole.
DownloadTask state_task(TaskState state, FailureReason reason) {
  DownloadTask task;
  task.size_kb = 999 * 1024 + 1000;  // «999.98MB, »
  task.time_ms = 999999;
  task.status.state = state;
  task.status.reason = reason;
  task.status.attempt = 10;
  task.status.attempts = 10;
  task.status.retry_in_ms = 59001;
  if (state == TaskState::waiting) task = DownloadTask{};
  return task;
}

TEST_F(RowTextTest, EveryStateLineShowsWholeInTheSizeAndTimeRectangle) {
  std::vector<DownloadTask> tasks;
  for (TaskState state : {TaskState::waiting, TaskState::downloading, TaskState::retrying, TaskState::complete})
    tasks.push_back(state_task(state, FailureReason::none));
  for (int reason = 0; reason <= static_cast<int>(FailureReason::name_unusable); ++reason)
    tasks.push_back(state_task(TaskState::failed, static_cast<FailureReason>(reason)));
  const QRect rect(310, 22, 170, 12);
  for (const DownloadTask& task : tasks) {
    const std::string text = presentation::row_state_text(task);
    SCOPED_TRACE(platform::gbk_to_utf8(text));
    const QImage limited = canvas_->draw(text, rect.x(), rect.y(), rect.width(), rect.height());
    // No width and no height limit: a line that wrapped or was cut differs.
    const QImage whole = canvas_->draw(text, rect.x(), rect.y(), 0, 0);
    const auto ink = RowTextCanvas::ink(limited, rect);
    EXPECT_GT(ink.inside, 20);
    EXPECT_EQ(ink.outside, 0);
    EXPECT_EQ(first_difference(limited, whole), "") << "the line does not show whole here";
  }
}

TEST_F(RowTextTest, StandInKeepsSimSunsLineBox) {
  gdiplus::REAL height = 0;
  ASSERT_EQ(canvas_->font().get_font_height(canvas_->graphics(), height), gdiplus::Ok);
  EXPECT_EQ(height, 12.0f);
  // The baseline about 10.3 pixels below the line's top: capitals stand on
  // it, and a second line starts 12 pixels below the first.
  const QImage capitals = canvas_->draw("HHHH\r\nHHHH", 10, 4, 200, 0);
  int last_row = -1;
  for (int y = 0; y < capitals.height(); ++y)
    for (int x = 0; x < capitals.width(); ++x)
      if ((capitals.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF && y < 4 + 12) last_row = y;
  EXPECT_GE(last_row, 4 + 9);
  EXPECT_LE(last_row, 4 + 10);
  bool second_line = false;
  for (int x = 0; x < capitals.width(); ++x) second_line |= (capitals.pixel(x, last_row + 12) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_TRUE(second_line);
}

TEST_F(RowTextTest, BadTextsDrawNothingOutsideTheirRectangle) {
  std::string long_title;
  for (int i = 0; i < 400; ++i) long_title += gbk("斗破苍穹下载 gjpqy ");
  std::string long_folder = "/tmp/";
  for (int i = 0; i < 300; ++i) long_folder += gbk("下载/folder_") + std::to_string(i) + "/";
  struct Case {
    const char* name;
    std::string text;
    int ink;  // 1: some ink shows, 0: none, -1: either (a missing glyph may show as a box or as nothing)
  };
  const Case cases[] = {
      {"title far longer than its rectangle", long_title, 1},
      {"folder far longer than its rectangle", long_folder, 1},
      {"one word far longer than its rectangle", std::string(3000, 'g'), 1},
      {"only spaces", std::string(200, ' '), 0},
      {"one space", " ", 0},
      {"user-defined characters no font holds", "\xAA\xA1\xAA\xA2\xAA\xA3\xF8\xA1\xF8\xA2", -1},
      {"line breaks only", "\r\n\r\n\n", 0},
  };
  const QRect rects[] = {{52, 6, 228, 12}, {52, 22, 1, 12}, {52, 22, 228, 1}};
  for (const Case& c : cases) {
    for (const QRect& rect : rects) {
      SCOPED_TRACE(std::string(c.name) + ", rectangle " + std::to_string(rect.width()) + " x " +
                   std::to_string(rect.height()));
      const auto ink = RowTextCanvas::ink(canvas_->draw(c.text, rect.x(), rect.y(), rect.width(), rect.height()), rect);
      EXPECT_EQ(ink.outside, 0);
      if (c.ink == 0) {
        EXPECT_EQ(ink.inside, 0);
      } else if (c.ink == 1 && rect.width() > 1 && rect.height() > 1) {
        EXPECT_GT(ink.inside, 0);
      }
    }
  }
}

// The probe's key=value lines, run under a fontconfig configuration that
// offers only the fonts in `dirs`.
std::map<std::string, std::string> probe_with_fonts(const std::vector<std::string>& dirs) {
  QTemporaryDir folder;
  const std::string config = folder.filePath(QStringLiteral("fonts.conf")).toStdString();
  {
    std::ofstream out(config);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const std::string& dir : dirs) out << "  <dir>" << dir << "</dir>\n";
    out << "  <cachedir>" << folder.filePath(QStringLiteral("cache")).toStdString() << "</cachedir>\n</fontconfig>\n";
  }
  QProcess probe;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("FONTCONFIG_FILE"), QString::fromStdString(config));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  probe.setProcessEnvironment(environment);
  probe.start(QStringLiteral(QUILL_ROW_TEXT_PROBE), {});
  std::map<std::string, std::string> values;
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) return values;
  for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
    const int equals = line.indexOf('=');
    if (equals > 0) values[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
  }
  return values;
}

TEST(RowTextFontTest, AnyInstalledChineseFontStandsInAndShowsRowTextsWhole) {
  struct Case {
    const char* fonts;
    std::vector<std::string> dirs;
    const char* family;  // the expected stand-in
  };
  const Case cases[] = {
      {"only the fallback font", {"/usr/share/fonts/truetype/droid"}, "Droid Sans Fallback"},
      {"the fallback font and a Latin font",
       {"/usr/share/fonts/truetype/droid", "/usr/share/fonts/truetype/dejavu"},
       "Droid Sans Fallback"},
      {"every installed font", {"/usr/share/fonts"}, nullptr},
      // No Chinese font at all: the Latin texts still show.
      {"only a Latin font", {"/usr/share/fonts/truetype/dejavu"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fonts);
    // A missing font folder fails the case: a skip would count as a pass.
    for (const std::string& dir : c.dirs) {
      ASSERT_TRUE(std::filesystem::exists(dir)) << dir << " is missing; scripts/setup.sh installs it";
    }
    const auto values = probe_with_fonts(c.dirs);
    ASSERT_FALSE(values.empty()) << "the probe did not finish";
    EXPECT_EQ(values.at("font"), "0");
    if (c.family != nullptr) {
      EXPECT_EQ(values.at("family"), c.family);
    }
    EXPECT_FALSE(values.at("family").empty());
    EXPECT_GT(std::stoi(values.at("inside")), 60) << "the row texts show";
    EXPECT_EQ(values.at("outside"), "0");
    EXPECT_EQ(values.at("cut"), "0") << "nothing of them is cut";
  }
}

}  // namespace
}  // namespace quill::test
