#pragma once
// A loopback mirror that misbehaves on purpose, written on plain sockets so
// that every byte it sends is the test's choice. One request per connection.
//
//   /book/<key>/<size>   the archive `key`: body_of(size) in its current
//                        version (each version's bytes differ), with an ETag
//                        naming the version and, unless ranges are off,
//                        "Range: bytes=N-" honoured when If-Range names the
//                        current version (206 with Content-Range).
//
// What a request gets is the next fault planned for its key, or the archive.
// With a connection limit, requests beyond it are answered 503 with
// "Retry-After: 1" and counted, as nginx's limit_conn does; bodies are then
// sent in four pieces a few milliseconds apart so that requests overlap.
// Records every request's key and Range header.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "downloads/test_server.h"

namespace quill::test {

// A socket listening on 127.0.0.1 at a free port, written to `port`.
inline int loopback_listener(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  listen(listener, SOMAXCONN);
  return listener;
}

// The bytes of version `version` of an archive; version 1 is body_of(size).
inline std::string version_of(std::size_t size, int version) {
  std::string body = body_of(size);
  if (version > 1) {
    for (char& c : body) c = static_cast<char>(c ^ (version * 37));
  }
  return body;
}

class FlakyMirror final {
 public:
  struct Fault {
    enum Kind { cut, busy, error, ignore_range, wrong_range, change, not_found } kind;
    std::size_t at = 0;  // cut: bytes of the body sent before the connection closes
  };
  struct Request {
    std::string key;
    std::string range;     // the Range header, "" when none
    std::string if_range;  // the If-Range header
  };

  explicit FlakyMirror(int connection_limit = 0) : limit_(connection_limit) {
    listener_ = loopback_listener(port_);
    thread_ = std::thread([this] {
      for (;;) {
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::lock_guard lock(mutex_);
        ++serving_;
        workers_.emplace_back([this, connection] {
          serve(connection);
          close(connection);
          std::lock_guard done(mutex_);
          --serving_;
        });
      }
    });
  }
  ~FlakyMirror() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    for (auto& worker : workers_) worker.join();
  }
  FlakyMirror(const FlakyMirror&) = delete;
  FlakyMirror& operator=(const FlakyMirror&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& key, std::size_t size) const {
    return base() + "/book/" + key + "/" + std::to_string(size);
  }
  // Faults for the next requests of `key`, in order.
  void plan(const std::string& key, std::vector<Fault> faults) {
    std::lock_guard lock(mutex_);
    for (const Fault& f : faults) plans_[key].push_back(f);
  }
  void set_ranges(bool honoured) {
    std::lock_guard lock(mutex_);
    ranges_ = honoured;
  }
  int version(const std::string& key) {
    std::lock_guard lock(mutex_);
    return version_locked(key);
  }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<Request> requests_of(const std::string& key) {
    std::vector<Request> of;
    for (const Request& r : requests())
      if (r.key == key) of.push_back(r);
    return of;
  }
  // Requests answered 503 because of the connection limit.
  int refused() {
    std::lock_guard lock(mutex_);
    return refused_;
  }
  int peak_concurrent() {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  int version_locked(const std::string& key) {
    auto found = versions_.find(key);
    return found == versions_.end() ? 1 : found->second;
  }
  static std::string etag_of(int version) { return "\"v" + std::to_string(version) + "\""; }

  static bool send_all(int connection, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  static std::string header_value(const std::string& head, const std::string& name) {
    std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
  }

  void serve(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /book/<key>/<size> HTTP/1.1"
    std::size_t path_start = head.find(' ') + 1;
    std::string path = head.substr(path_start, head.find(' ', path_start) - path_start);
    std::size_t key_start = path.find("/book/") == 0 ? 6 : std::string::npos;
    std::size_t slash = key_start == std::string::npos ? std::string::npos : path.find('/', key_start);
    if (slash == std::string::npos) {
      send_all(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    Request request{path.substr(key_start, slash - key_start), header_value(head, "Range"),
                    header_value(head, "If-Range")};
    std::size_t size = std::stoul(path.substr(slash + 1));
    Fault fault{Fault::Kind::change};
    bool faulty = false;
    bool over_limit = false;
    int version = 1;
    bool ranges = true;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      auto& plan = plans_[request.key];
      if (!plan.empty()) {
        fault = plan.front();
        plan.pop_front();
        faulty = true;
      }
      if (faulty && fault.kind == Fault::Kind::change) {
        versions_[request.key] = version_locked(request.key) + 1;
        faulty = false;
      }
      version = version_locked(request.key);
      ranges = ranges_;
      over_limit = limit_ > 0 && active_ >= limit_;
      if (over_limit) {
        ++refused_;
      } else {
        peak_ = std::max(peak_, ++active_);
      }
    }
    if (over_limit) {
      send_all(connection,
               "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    answer(connection, request, size, version, ranges, faulty ? &fault : nullptr);
    std::lock_guard lock(mutex_);
    --active_;
  }

  void answer(int connection, const Request& request, std::size_t size, int version, bool ranges, const Fault* fault) {
    using Kind = Fault::Kind;
    if (fault && fault->kind == Kind::busy) {
      send_all(connection,
               "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    if (fault && (fault->kind == Kind::error || fault->kind == Kind::not_found)) {
      std::string status = fault->kind == Kind::error ? "500 Internal Server Error" : "404 Not Found";
      send_all(connection, "HTTP/1.1 " + status + "\r\nContent-Length: 5\r\nConnection: close\r\n\r\noops!");
      return;
    }
    const std::string body = version_of(size, version);
    const std::string etag = etag_of(version);
    std::size_t from = 0;
    unsigned long long asked = 0;
    bool ranged = ranges && !(fault && fault->kind == Kind::ignore_range) &&
                  std::sscanf(request.range.c_str(), "bytes=%llu-", &asked) == 1 &&
                  (request.if_range.empty() || request.if_range == etag);
    if (ranged && asked >= size) {
      send_all(connection, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    std::string head;
    if (ranged) {
      from = static_cast<std::size_t>(asked);
      // A wrong range names bytes from 0 while sending those asked for.
      std::size_t named = fault && fault->kind == Kind::wrong_range ? 0 : from;
      head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(named) + "-" +
             std::to_string(named + (size - from) - 1) + "/" + std::to_string(size) + "\r\n";
    } else {
      head = "HTTP/1.1 200 OK\r\n";
    }
    head += "ETag: " + etag + "\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(size - from) +
            "\r\nConnection: close\r\n\r\n";
    std::string rest = body.substr(from);
    if (fault && fault->kind == Kind::cut) rest = rest.substr(0, std::min(fault->at, rest.size()));
    if (!send_all(connection, head)) return;
    if (limit_ > 0) {
      std::size_t piece = (rest.size() + 3) / 4;
      for (std::size_t at = 0; at < rest.size(); at += piece) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (!send_all(connection, rest.substr(at, piece))) return;
      }
    } else {
      send_all(connection, rest);
    }
    // A cut closes the connection short of Content-Length.
  }

  int limit_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Fault>> plans_;
  std::map<std::string, int> versions_;
  std::vector<Request> requests_;
  bool ranges_ = true;
  int serving_ = 0;
  int active_ = 0;
  int peak_ = 0;
  int refused_ = 0;
};

}  // namespace quill::test
