// The demo site as the download mirror: archives, their length and content,
// the faults it can serve, and its request log.

#include "demo/demo_site.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "demo/demo_pages.h"
#include "text/text_extraction.h"
#include "web/http_client.h"

namespace quill {
namespace {

using demo::DemoOptions;
using demo::DemoSite;
using demo::Fault;

// What one fetch leaves behind: the raw header block, the status line and the body, each filled by
// http_fetch through an out-pointer.
struct Fetched {
  std::string headers;
  std::string status;
  std::string bytes;
};

// Every optional argument of http_fetch is left empty; only the headers, status and body are kept
// for the checks.
Fetched fetch(const std::string& url) {
  Fetched f;
  http_fetch(url, 0, {}, nullptr, nullptr, {}, &f.headers, false, {}, {}, {}, {}, {}, 10, nullptr, &f.status, &f.bytes);
  return f;
}

// Port 0 lets the site take a free port, and archives between 4 KiB and 256 KiB keep each fetch
// quick. Two pages of four books each make page 2 the last page.
DemoOptions small_archives() {
  DemoOptions options;
  options.port = 0;
  options.pages_per_category = 2;
  options.books_per_page = 4;
  options.min_archive_size = 4 * 1024;
  options.max_archive_size = 256 * 1024;
  return options;
}

TEST(DemoSite, ArchivesHaveTheirLengthAndTheSameBytesEveryTime) {
  DemoOptions options = small_archives();
  DemoSite site(options);
  ASSERT_TRUE(site.start());
  std::set<std::size_t> sizes;
  for (int j = 1; j <= 4; ++j) {
    // The id comes from the category, page, place on the page and page length, so the same four
    // books come back on every run.
    std::uint64_t id = demo::book_id("7", 2, j, options.books_per_page);
    // The worker's rule finds the id in the detail address the scraper stores.
    std::string detail = site.base_url() + demo::demo_book(id).link;
    ASSERT_EQ(text_between(detail, "com/", ".html"), std::to_string(id)) << detail;

    std::string url = site.base_url() + "/file/" + std::to_string(id) + "_1.rar";
    Fetched first = fetch(url);
    // The expected length is worked out from the id and the same size bounds that the site was
    // given.
    std::size_t size = demo::archive_size(id, options.min_archive_size, options.max_archive_size);
    EXPECT_EQ(first.status, "200 OK") << url;
    // The trailing "\r\n" makes the match exact, so a header of 40960 cannot pass for an expected
    // 4096.
    EXPECT_NE(first.headers.find("Content-Length: " + std::to_string(size) + "\r\n"), std::string::npos) << url;
    ASSERT_EQ(first.bytes.size(), size) << url;
    EXPECT_EQ(first.bytes.substr(0, 4), "Rar!") << url;
    // A second fetch must give byte for byte the same archive, so the content depends only on the
    // id.
    EXPECT_EQ(fetch(url).bytes, first.bytes) << url;
    sizes.insert(size);
  }
  // Four books with one shared size would hint that the id is not used in the size.
  EXPECT_GT(sizes.size(), 1u) << "archive sizes should vary from book to book";
}

TEST(DemoSite, ServesTheFaultsItIsAskedFor) {
  DemoOptions options = small_archives();
  const std::string no_length = "/file/7000001_1.rar", cut = "/file/7000002_1.rar", missing = "/file/7000003_1.rar",
                    slow = "/file/7000004_1.rar", busy = "/file/7000005_1.rar";
  options.faults[no_length] = Fault::missing_length;
  options.faults[cut] = Fault::cut_half_way;
  options.faults[missing] = Fault::not_found;
  options.faults[slow] = Fault::slow;
  options.faults[busy] = Fault::busy;
  // The stall is 300 ms, but the slow check below only asks for 250 ms, which leaves room for
  // timer rounding.
  options.stall = std::chrono::milliseconds(300);
  DemoSite site(options);
  ASSERT_TRUE(site.start());

  Fetched chunked = fetch(site.base_url() + no_length);
  EXPECT_EQ(chunked.headers.find("Content-Length"), std::string::npos);
  EXPECT_EQ(chunked.bytes.size(), demo::archive_size(7000001, options.min_archive_size, options.max_archive_size));

  Fetched half = fetch(site.base_url() + cut);
  std::size_t full = demo::archive_size(7000002, options.min_archive_size, options.max_archive_size);
  // A cut archive still announces its full length but sends at most half of it.
  EXPECT_NE(half.headers.find("Content-Length: " + std::to_string(full)), std::string::npos);
  EXPECT_LE(half.bytes.size(), full / 2);

  // A slow archive takes its time but is the whole archive.
  auto slow_start = std::chrono::steady_clock::now();
  Fetched slowly = fetch(site.base_url() + slow);
  EXPECT_GE(std::chrono::steady_clock::now() - slow_start, std::chrono::milliseconds(250));
  std::string whole;
  demo::archive_bytes(7000004, 0, demo::archive_size(7000004, options.min_archive_size, options.max_archive_size),
                      whole);
  EXPECT_EQ(slowly.bytes, whole);

  EXPECT_EQ(fetch(site.base_url() + missing).status.substr(0, 3), "404");
  // Busy is asked for twice so that the fault is shown to repeat, each time with a 503 and the
  // same Retry-After.
  for (int again = 0; again < 2; ++again) {
    Fetched refused = fetch(site.base_url() + busy);
    EXPECT_EQ(refused.status.substr(0, 3), "503");
    EXPECT_NE(refused.headers.find("Retry-After: 3600"), std::string::npos) << refused.headers;
  }
  EXPECT_EQ(fetch(site.base_url() + "/class_99.html").status.substr(0, 3), "404");
  // Page 3 of category 7 lies past the two pages that small_archives sets.
  EXPECT_EQ(fetch(site.base_url() + "/class_7_3.html").status.substr(0, 3), "404");  // past the last page

  // The log keeps the order of arrival, so slow comes before missing here. Failed answers and
  // repeated paths are each logged once per request.
  std::vector<std::string> expected = {no_length, cut, slow, missing, busy, busy, "/class_99.html", "/class_7_3.html"};
  EXPECT_EQ(site.request_paths(), expected);
  for (const auto& request : site.requests()) EXPECT_EQ(request.method, "GET");
}

TEST(DemoSite, StopEndsAStalledAnswer) {
  DemoOptions options = small_archives();
  options.faults["/class_7.html"] = Fault::stall;
  // Ten minutes is far longer than the test may run, so only stop can end this answer.
  options.stall = std::chrono::minutes(10);
  DemoSite site(options);
  ASSERT_TRUE(site.start());
  std::string url = site.base_url() + "/class_7.html";
  // The fetch runs on its own thread because it blocks until the answer ends, and the main thread
  // has to call stop.
  std::thread client([url] { fetch(url); });
  while (site.request_paths().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  site.stop();  // returns only once the stalled answer has ended
  // The join returns only because stop ended the stalled answer; otherwise it would wait out the
  // ten minutes.
  client.join();
  EXPECT_EQ(site.request_paths(), std::vector<std::string>{"/class_7.html"});
}

}  // namespace
}  // namespace quill
