/*
 * Serves the demo site from one catch-all GET handler that works out each answer from the path.
 * The request is logged and passed to on_request; configured faults and fixed responses come
 * first, then catalogue pages, detail pages and archives are generated from demo_pages, and
 * anything else gets 404. start binds and runs the accept loop on thread_; stop first wakes
 * handlers waiting in a stall or slow pause, then stops the server and joins. mutex_ guards the
 * request log, the flaky set and stopping_, which handler threads and the owning thread share.
 */
#include "demo/demo_site.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "demo/demo_pages.h"
#include "platform/codepage.h"

namespace quill::demo {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kServerThreads = 64;

// Only an unsigned decimal filling the whole text passes: "", "12a", "-1" and values past 64 bits
// give nullopt, while "007" gives 7.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool strip(std::string_view& text, std::string_view prefix, std::string_view suffix) {
  // The length check keeps prefix and suffix from overlapping; "/class_.html" matches and leaves
  // an empty text.
  if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) || !text.ends_with(suffix)) return false;
  text = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return true;
}

struct CataloguePath {
  std::string code;
  int page = 1;
};

// "/class_<code>.html" is page 1; "/class_<code>_<n>.html" is page n.
std::optional<CataloguePath> parse_catalogue_path(std::string_view path) {
  if (!strip(path, "/class_", ".html")) return std::nullopt;
  CataloguePath result;
  // The code runs to the first underscore: "/class_12_3.html" gives code "12" and page 3,
  // "/class_12.html" gives page 1, and an unknown code gives no page.
  auto underscore = path.find('_');
  result.code = std::string(path.substr(0, underscore));
  const auto& codes = category_codes();
  if (std::find(codes.begin(), codes.end(), result.code) == codes.end()) return std::nullopt;
  if (underscore != std::string_view::npos) {
    auto n = parse_number(path.substr(underscore + 1));
    // Pages 1 to 1000000 keep the int cast in range; "/class_12_.html" and "/class_12_0.html" are
    // rejected.
    if (!n || *n < 1 || *n > 1000000) return std::nullopt;
    result.page = static_cast<int>(*n);
  }
  return result;
}

// Serves `body` whole, chunked, or cut half way, as the fault asks.
void send_text(httplib::Response& res, std::string body, const std::string& type, std::optional<Fault> fault) {
  if (fault == Fault::missing_length) {
    // The body moves into a shared pointer held by the provider, so it outlives this function
    // while the response is written.
    auto shared = std::make_shared<std::string>(std::move(body));
    res.set_chunked_content_provider(type, [shared](std::size_t offset, httplib::DataSink& sink) {
      if (offset < shared->size()) {
        sink.write(shared->data() + offset, std::min(kChunk, shared->size() - offset));
      } else {
        sink.done();
      }
      return true;
    });
  } else if (fault == Fault::cut_half_way) {
    auto shared = std::make_shared<std::string>(std::move(body));
    // Content-Length announces the whole body but only half is written: a 1001-byte body declares
    // 1001 and sends 500.
    std::size_t half = shared->size() / 2;
    res.set_content_provider(shared->size(), type,
                             [shared, half](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (offset >= half) return false;  // closes the connection
                               sink.write(shared->data() + offset, std::min(length, half - offset));
                               return true;
                             });
  } else {
    res.set_content(std::move(body), type.c_str());
  }
}

}  // namespace

DemoSite::DemoSite(DemoOptions options) : options_(std::move(options)) {}

DemoSite::~DemoSite() { stop(); }

std::string DemoSite::base_url() const { return "http://" + options_.host + ":" + std::to_string(port_); }

bool DemoSite::start() {
  if (server_) return false;
  server_ = std::make_unique<httplib::Server>();
  install_routes();
  // Room for hundreds of simultaneous downloads: a worker per connection that
  // is freed right after its answer, and an accept queue that takes every
  // connection (the library's defaults are 8 workers, kept-alive connections
  // and a queue of 5).
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server_->set_keep_alive_max_count(1);
  int listening = -1;
  // The callback records the handle of the socket the library sets up, so listen can be issued
  // again below with a SOMAXCONN backlog.
  server_->set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.host);
  } else {
    port_ = server_->bind_to_port(options_.host.c_str(), options_.port) ? options_.port : -1;
  }
  // Resetting server_ keeps stop a no-op and lets start be called again.
  if (port_ <= 0) {
    server_.reset();
    return false;
  }
  ::listen(listening, SOMAXCONN);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // httplib's stop() does nothing until the accept loop runs, so wait for it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void DemoSite::stop() {
  // stopping_ is set under the lock before notify_all, so a handler whose wait_for checks it
  // cannot miss the wake-up, and handlers wake before server_->stop.
  if (!server_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::vector<RecordedRequest> DemoSite::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> DemoSite::request_paths() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  paths.reserve(requests_.size());
  for (const auto& r : requests_) paths.push_back(r.path);
  return paths;
}

void DemoSite::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void DemoSite::record(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  requests_.push_back({method, path});
}

void DemoSite::stall() { pause_unless_stopping(options_.stall); }

bool DemoSite::pause_unless_stopping(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // wait_for returns its predicate's value. It is true when stopping_ was set, which makes this
  // false, and false once the full pause passes, which makes this true.
  return !stop_signal_.wait_for(lock, pause, [this] { return stopping_; });
}

void DemoSite::install_routes() {
  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    record(req.method, req.path);
    if (options_.on_request) options_.on_request({req.method, req.path});
    std::optional<Fault> fault;
    if (auto it = options_.faults.find(req.path); it != options_.faults.end()) fault = it->second;
    // A stall only delays the answer; after it the request continues through the checks below.
    if (fault == Fault::stall) stall();
    if (fault == Fault::not_found) {
      res.status = 404;
      res.set_content("<html><body>404 Not Found</body></html>", "text/html");
      return;
    }
    if (fault == Fault::busy) {
      res.status = 503;
      res.set_header("Retry-After", "3600");
      res.set_content("<html><body>503 Service Unavailable</body></html>", "text/html");
      return;
    }
    // The fault still reaches send_text, so a fixed page can be sent chunked or cut half way.
    if (auto it = options_.fixed.find(req.path); it != options_.fixed.end()) {
      send_text(res, it->second.body, it->second.content_type, fault);
      return;
    }

    std::string_view path = req.path;
    // The awkward category's page 1 ignores pages_per_category and shows a count of 1; its other
    // pages skip the else branch and end at the 404 below.
    if (auto page = parse_catalogue_path(path); page && page->code == options_.awkward_category) {
      if (page->page == 1) {
        PageLayout layout;
        layout.with_listing_markers = fault != Fault::no_markers;
        send_text(res, catalogue_page(page->code, 1, "1", awkward_books(), layout), "text/html", fault);
        return;
      }
    } else if (page && page->page <= options_.pages_per_category) {
      std::vector<DemoBook> books;
      books.reserve(static_cast<std::size_t>(std::max(0, options_.books_per_page)));
      for (int j = 1; j <= options_.books_per_page; ++j) {
        books.push_back(demo_book(book_id(page->code, page->page, j, options_.books_per_page)));
      }
      PageLayout layout;
      layout.with_listing_markers = fault != Fault::no_markers;
      send_text(res, catalogue_page(page->code, page->page, std::to_string(options_.pages_per_category), books, layout),
                "text/html", fault);
      return;
    }
    if (std::string_view id_text = path; strip(id_text, "/book.com/", ".html")) {
      if (auto id = parse_number(id_text)) {
        DemoBook book = demo_book(*id);
        // The archive link repeats the id text as requested, so "/book.com/0012.html" shows book
        // 12 and links to "/file/0012_1.rar".
        send_text(res,
                  "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>"
                  "<body><h1>" +
                      book.name + "</h1><p>" + book.description + "</p><a href=\"/file/" + std::string(id_text) +
                      "_1.rar\">rar</a></body></html>\r\n",
                  "text/html", fault);
        return;
      }
    }
    if (std::string_view id_text = path; strip(id_text, "/file/", "_1.rar")) {
      if (auto id = parse_number(id_text)) {
        std::size_t size = archive_size(*id, options_.min_archive_size, options_.max_archive_size);
        // A flaky archive fails its first request: a 500, or a cut half way.
        if (!fault && static_cast<int>((*id * 2654435761u) % 100) < options_.flaky_percent) {
          std::lock_guard lock(mutex_);
          // The insert succeeds only for a path's first request, so only that one fails: even ids
          // get 500, odd ids a cut half way.
          if (flaky_served_.insert(req.path).second) {
            if (*id % 2 == 0) {
              res.status = 500;
              res.set_content("<html><body>500 Internal Server Error</body></html>", "text/html");
              return;
            }
            fault = Fault::cut_half_way;
          }
        }
        // Archives never change: the id and size name the version, so that a
        // cut one can be resumed.
        res.set_header("ETag", "\"" + std::to_string(*id) + "-" + std::to_string(size) + "\"");
        // Without Content-Length the archive is generated in kChunk pieces from each offset the
        // library asks for, ending at size.
        if (fault == Fault::missing_length) {
          res.set_chunked_content_provider("application/octet-stream",
                                           [id = *id, size](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset >= size) {
                                               sink.done();
                                               return true;
                                             }
                                             std::string chunk;
                                             archive_bytes(id, offset, std::min(kChunk, size - offset), chunk);
                                             sink.write(chunk.data(), chunk.size());
                                             return true;
                                           });
          return;
        }
        std::size_t limit = fault == Fault::cut_half_way ? size / 2 : size;
        // A slow archive goes out a hundredth at a time, a hundredth of the
        // stall time apart, so a download row can be seen part way.
        std::size_t piece = fault == Fault::slow ? std::max<std::size_t>(1, size / 100) : kChunk;
        // Integer division: a 30000 ms stall puts 300 ms between pieces of size / 100 bytes, and a
        // stall under 100 ms gives no pause.
        auto pause = fault == Fault::slow ? options_.stall / 100 : std::chrono::milliseconds(0);
        res.set_content_provider(
            size, "application/octet-stream",
            [this, id = *id, limit, piece, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              if (offset >= limit) return false;  // closes the connection
              // The first piece goes out at once; a stop during a later pause closes the
              // connection.
              if (pause.count() > 0 && offset > 0 && !pause_unless_stopping(pause)) return false;
              std::string chunk;
              // Each write is capped by the requested length, the piece size and what is left
              // before limit.
              archive_bytes(id, offset, std::min({length, piece, limit - offset}), chunk);
              sink.write(chunk.data(), chunk.size());
              return true;
            });
        return;
      }
    }
    res.status = 404;
    res.set_content("<html><body>404 Not Found</body></html>", "text/html");
  });
}

}  // namespace quill::demo
