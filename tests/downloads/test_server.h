#pragma once
// A loopback HTTP server for the download tests: serves bodies of a chosen
// size, and the faults a mirror can show. Binds 127.0.0.1 on a free port,
// records every requested path and stops in its destructor.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quill::test {

// The byte at `offset` of every served body; bodies are reproducible.
inline char body_byte(std::size_t offset) { return static_cast<char>((offset * 131 + offset / 251) & 0xFF); }
inline std::string body_of(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = body_byte(i);
  return body;
}

// Routes:
//   /size/<n>      n bytes with Content-Length
//   /chunked/<n>   n bytes without Content-Length
//   /missing       404 with a body
//   /cut/<n>       announces n bytes, sends half, closes the connection
//   /stall/<n>     announces n bytes, sends half, then sends nothing for
//                  `stall_ms` before closing
//   /excess/<n>    announces n bytes, sends 2n
//   /slow/<n>      n bytes with Content-Length, 8 KiB every 4 ms
//   /huge          announces 3 GiB, sends 64 KiB, closes
//   /paced/<k>/<n> n bytes with Content-Length in four pieces 5 ms apart
//                  (k only tells the URLs apart); requests being served at
//                  once are counted (peak_concurrent)
//   /gate/<g>/<n>  announces n bytes, sends half, waits until open_gate(g),
//                  then sends the rest (or, for a gate named "cut...",
//                  closes the connection)
//   /file/<id>_1.rar  id's body: 1000 + id length * 777 bytes; with
//                  `stall_files`, only its first half, then a stall of
//                  `stall_ms` before the connection closes
class TestServer final {
 public:
  explicit TestServer(int stall_ms = 0, bool stall_files = false, int threads = 64) : stall_ms_(stall_ms) {
    using httplib::Request;
    using httplib::Response;
    server_.set_logger([this](const Request& req, const Response&) {
      std::lock_guard lock(mutex_);
      paths_.push_back(req.path);
    });
    server_.Get(R"(/size/(\d+))", [](const Request& req, Response& res) {
      res.set_content(body_of(std::stoul(req.matches[1])), "application/octet-stream");
    });
    server_.Get(R"(/chunked/(\d+))", [](const Request& req, Response& res) {
      auto body = std::make_shared<std::string>(body_of(std::stoul(req.matches[1])));
      res.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
        if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
        if (offset >= body->size()) sink.done();
        return true;
      });
    });
    server_.Get("/missing", [](const Request&, Response& res) {
      res.status = 404;
      res.set_content(body_of(3000), "text/html");
    });
    server_.Get(R"(/cut/(\d+))",
                [](const Request& req, Response& res) { serve_half(std::stoul(req.matches[1]), res, 0); });
    server_.Get(R"(/stall/(\d+))",
                [this](const Request& req, Response& res) { serve_half(std::stoul(req.matches[1]), res, stall_ms_); });
    server_.Get(R"(/excess/(\d+))", [](const Request& req, Response& res) {
      std::size_t n = std::stoul(req.matches[1]);
      res.set_content_provider(n, "application/octet-stream", [n](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) {
          std::string twice = body_of(2 * n);
          sink.write(twice.data(), twice.size());
        }
        return true;
      });
    });
    server_.Get(R"(/slow/(\d+))", [](const Request& req, Response& res) {
      std::size_t n = std::stoul(req.matches[1]);
      res.set_content_provider(n, "application/octet-stream", [n](size_t offset, size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        std::string piece = body_of(n).substr(offset, 8192);
        sink.write(piece.data(), piece.size());
        return true;
      });
    });
    server_.Get("/huge", [](const Request&, Response& res) {
      res.set_content_provider(std::size_t{3} << 30, "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 std::string piece = body_of(64 * 1024);
                                 sink.write(piece.data(), piece.size());
                                 return true;
                               });
    });
    server_.Get(R"(/file/(.*)_1\.rar)", [this, stall_files](const Request& req, Response& res) {
      std::size_t size = 1000 + req.matches[1].length() * 777;
      if (stall_files) {
        serve_half(size, res, stall_ms_);
      } else {
        res.set_content(body_of(size), "application/octet-stream");
      }
    });
    server_.Get(R"(/paced/(\d+)/(\d+))", [this](const Request& req, Response& res) {
      std::size_t n = std::stoul(req.matches[2]);
      {
        std::lock_guard lock(mutex_);
        peak_concurrent_ = std::max(peak_concurrent_, ++concurrent_);
      }
      auto body = std::make_shared<std::string>(body_of(n));
      // Counted out before the last piece leaves, so that the count never
      // overlaps the client's next request.
      auto counted = std::make_shared<bool>(true);
      auto count_out = [this, counted] {
        std::lock_guard lock(mutex_);
        if (std::exchange(*counted, false)) --concurrent_;
      };
      res.set_content_provider(
          n, "application/octet-stream",
          [body, count_out](size_t offset, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::size_t piece = std::min(body->size() - offset, (body->size() + 3) / 4);
            if (offset + piece == body->size()) count_out();
            sink.write(body->data() + offset, piece);
            return true;
          },
          [count_out](bool) { count_out(); });
    });
    server_.Get(R"(/gate/(\w+)/(\d+))", [this](const Request& req, Response& res) {
      std::string gate = req.matches[1];
      std::size_t n = std::stoul(req.matches[2]);
      res.set_content_provider(n, "application/octet-stream",
                               [this, gate, n](size_t offset, size_t, httplib::DataSink& sink) {
                                 std::string body = body_of(n);
                                 if (offset == 0) {
                                   sink.write(body.data(), n / 2);
                                   return true;
                                 }
                                 std::unique_lock lock(mutex_);
                                 gate_opened_.wait(lock, [&] { return open_gates_.count(gate) > 0 || stopping_; });
                                 lock.unlock();
                                 if (gate.starts_with("cut")) return false;
                                 sink.write(body.data() + offset, n - offset);
                                 return true;
                               });
    });
    // One request per connection, so that stopping never waits for an idle
    // kept-alive connection.
    server_.set_keep_alive_max_count(1);
    // Enough workers and a long enough accept queue for many transfers at
    // once (the library's defaults are 8 workers and a queue of 5).
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server_.set_socket_options([this](int sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listening_socket_ = sock;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ::listen(listening_socket_, SOMAXCONN);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    gate_opened_.notify_all();
    server_.stop();
    thread_.join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  int peak_concurrent() {
    std::lock_guard lock(mutex_);
    return peak_concurrent_;
  }
  void open_gate(const std::string& gate) {
    {
      std::lock_guard lock(mutex_);
      open_gates_.insert(gate);
    }
    gate_opened_.notify_all();
  }

 private:
  static void serve_half(std::size_t n, httplib::Response& res, int stall_ms) {
    res.set_content_provider(n, "application/octet-stream",
                             [n, stall_ms](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
                                 return false;
                               }
                               std::string half = body_of(n / 2);
                               sink.write(half.data(), half.size());
                               return true;
                             });
  }

  int stall_ms_;
  httplib::Server server_;
  int port_ = 0;
  int listening_socket_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> paths_;
  int concurrent_ = 0;
  int peak_concurrent_ = 0;
  std::set<std::string> open_gates_;
  bool stopping_ = false;
  std::condition_variable gate_opened_;
};

}  // namespace quill::test
