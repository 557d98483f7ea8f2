/*
 * Runs one catalogue scrape. It claims run_in_progress, disables the list and picks the category
 * code, then reads the page count from the first catalogue page. It then fetches the numbered
 * pages in turn, and add_page_rows turns each page's books into rows. The category code is kept
 * between runs and shared with the exit routine, so every access goes through category_code_mutex.
 * RunGuard hands the flag back on every exit path.
 */
#include "catalogue/catalogue_scraper.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue_page.h"
#include "platform/codepage.h"
#include "platform/toolkit.h"
#include "text/text_extraction.h"
#include "text/text_rules.h"
#include "web/http_client.h"

namespace quill {
namespace {

using toolkit::Property;

constexpr std::string_view kList = "列表";
constexpr std::string_view kHint = "标签_提示";

struct Category {
  std::string_view radio_button;
  const char* code;
};

// In the order the radio buttons are read; the last ticked one wins.
constexpr std::array<Category, 8> kCategories = {{
    {"单选框_玄幻", "1"},
    {"单选框_武侠", "2"},
    {"单选框_都市", "3"},
    {"单选框_穿越", "12"},
    {"单选框_网游", "5"},
    {"单选框_灵异", "6"},
    {"单选框_科幻", "7"},
    {"单选框_言情", "15"},
}};

// The site's markers, as GBK text, matched byte for byte (line breaks included).
struct Markers {
  std::string count_start = gbk("<td class=\"tabletitle1\" title=\"页次\">&nbsp;1/");
  std::string count_end = gbk("页&nbsp;</td>\r");
  std::string hint_working = gbk("提示：操作中、正在获取...");
  std::string hint_page_head = gbk("提示： 正在获取...  总页数：");
  std::string hint_page_middle = gbk(" 执行第 ");
  std::string hint_page_tail = gbk(" 页.");
};

// Built on the first call and kept for the process, so each marker is converted to GBK once; the
// static's initialisation is thread-safe.
const Markers& markers() {
  static const Markers m;
  return m;
}

// Set only by the exchange in scrape_catalogue and cleared only by RunGuard.
std::atomic<bool> run_in_progress{false};

// Program-wide; read and written only by the run that holds run_in_progress.
std::string& category_code() {
  static std::string code;
  return code;
}

// Clears run_in_progress when the run ends, whichever way it leaves.
class RunGuard final {
 public:
  RunGuard() = default;
  ~RunGuard() { run_in_progress.store(false, std::memory_order_release); }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
};

// Inserts a row per book of the page at positions 0, 1, 2 … and returns the
// number of rows added.
int add_page_rows(const std::string& text, const std::string& catalogue_base, CataloguePage& page) {
  const std::size_t count = read_catalogue_page(text, page);
  for (std::size_t j = 0; j < count; ++j) {
    int row = static_cast<int>(j);
    // The row's texts are moved out and then moved again into the cells, while the page's vector
    // keeps its storage for the next page.
    CatalogueRow cells = take_catalogue_row(page, j, catalogue_base);
    toolkit::list_view_insert_row(kList, std::string(), row);
    toolkit::set_cell_text(kList, row, 1, std::move(cells.name));
    toolkit::set_cell_text(kList, row, 2, std::move(cells.date));
    toolkit::set_cell_text(kList, row, 3, std::move(cells.description));
    toolkit::set_cell_text(kList, row, 4, std::move(cells.link));
    toolkit::process_pending_events();
  }
  return static_cast<int>(count);
}

}  // namespace

bool catalogue_run_in_progress() { return run_in_progress.load(std::memory_order_acquire); }

namespace {

// Guards category_code(): the exit routine frees it while a run may still be
// going.
std::mutex category_code_mutex;

}  // namespace

std::string current_category_code() {
  std::lock_guard lock(category_code_mutex);
  return category_code();
}

void release_category_code() {
  std::lock_guard lock(category_code_mutex);
  std::string().swap(category_code());
}

bool scrape_catalogue(const std::string& catalogue_base) {
  // The guard is made only after the claim succeeds: a refused call returns before it, so it never
  // clears the flag of the run in progress.
  if (run_in_progress.exchange(true, std::memory_order_acq_rel)) return false;
  RunGuard guard;
  const Markers& m = markers();

  toolkit::set_property(kList, Property::disabled, 1);
  toolkit::set_text_property(kHint, m.hint_working);

  const char* chosen = nullptr;
  // No break, so with several ticked the last wins. With none ticked, chosen stays null and the
  // code kept from the previous run is used.
  for (const Category& category : kCategories) {
    if (toolkit::get_property(category.radio_button, Property::ticked) == 1) chosen = category.code;
  }
  std::string code;
  {
    // The code is copied under the lock, so release_category_code cannot free it while the
    // addresses below are built.
    std::lock_guard lock(category_code_mutex);
    if (chosen) category_code() = chosen;
    code = category_code();
  }

  toolkit::list_view_clear(kList);

  std::string first_page = http_fetch(catalogue_base + "/class_" + code + ".html");
  std::string count_text = text_between(first_page, m.count_start, m.count_end);
  first_page.clear();
  int page_count = decimal_value(count_text);

  int empty_in_row = 0;
  CataloguePage lists;
  // n is long long so that ++n cannot overflow when page_count is the largest int.
  for (long long n = 1; n <= page_count; ++n) {
    std::string number = std::to_string(n);
    toolkit::set_text_property(kHint, m.hint_page_head + count_text + m.hint_page_middle + number + m.hint_page_tail);
    std::string page = http_fetch(catalogue_base + "/class_" + code + "_" + number + ".html");
    int added = add_page_rows(page, catalogue_base, lists);
    toolkit::process_pending_events();
    toolkit::process_pending_events();
    // Any page with rows resets the count: with pages 3 to 12 empty and page 13 giving rows, it is
    // back at 0. Only kMaxEmptyPagesInRow empty pages in a row end the loop.
    empty_in_row = added > 0 ? 0 : empty_in_row + 1;
    if (empty_in_row >= kMaxEmptyPagesInRow) break;
  }

  // Reached whenever the run was not refused; the guard clears the flag after the return.
  toolkit::set_property(kList, Property::disabled, 0);
  return true;
}

}  // namespace quill
