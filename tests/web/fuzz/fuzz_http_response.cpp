// libFuzzer target: the HTTP client's handling of responses. A raw server on
// 127.0.0.1 answers every request with the input's bytes and closes the
// connection; the client's header-block handling, cookie collection and body
// decoding run over whatever came back. Redirects are not followed, so no
// request leaves the loopback address.
//
// Input: one control byte (request verb, a request body, whether a cookie
// variable is passed), then the response bytes exactly as served.
//
// The server thread allocates nothing, so that libFuzzer's leak check sees
// only the client's allocations balance (or not) within one input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/fuzz_fields.h"
#include "web/http_client.h"

namespace {

class ResponseServer final {
 public:
  ResponseServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      quill::fuzz::check_failed("a loopback listener", __FILE__, __LINE__);
    }
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  int port() const { return port_; }

  // The bytes the next connections are answered with (cut at the buffer's size).
  void set_response(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    size_ = std::min(bytes.size(), sizeof response_);
    std::memcpy(response_, bytes.data(), size_);
  }

 private:
  void serve() {
    for (;;) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      read_request(connection);
      {
        std::lock_guard lock(mutex_);
        for (std::size_t sent = 0; sent < size_;) {
          const ssize_t n = send(connection, response_ + sent, size_ - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
      }
      close(connection);
    }
  }

  // Reads until the request's head is complete (the verbs used send small
  // bodies with it) or the client goes quiet.
  static void read_request(int connection) {
    char buffer[8192];
    std::size_t have = 0;
    for (;;) {
      pollfd p{connection, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return;
      const ssize_t n = recv(connection, buffer + have, sizeof buffer - have, 0);
      if (n <= 0) return;
      have += static_cast<std::size_t>(n);
      const std::string_view seen(buffer, have);
      const std::size_t head_end = seen.find("\r\n\r\n");
      if (head_end != std::string_view::npos) {
        // A body announced with Content-Length: 3 ("a=1") follows the head.
        const bool has_body = seen.find("Content-Length: 3\r\n") != std::string_view::npos;
        if (!has_body || have >= head_end + 4 + 3) return;
      }
      if (have == sizeof buffer) return;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  char response_[1 << 16];  // under mutex_
  std::size_t size_ = 0;    // under mutex_
};

ResponseServer& server() {
  static ResponseServer* instance = new ResponseServer;  // serves until the process ends
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view response(reinterpret_cast<const char*>(data + 1), size - 1);
  server().set_response(response);
  const std::string url = "http://127.0.0.1:" + std::to_string(server().port()) + "/page.html";
  std::string cookies = "session=1; theme=dark";
  std::string returned_cookies, headers, location, status, body;
  const std::string text =
      quill::http_fetch(url, control & 3, (control & 4) ? "a=1" : "", (control & 8) ? &cookies : nullptr,
                        &returned_cookies, "", &headers, true, "", "", "", "", "", 2, &location, &status, &body);
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  FUZZ_CHECK(headers.find('\0') == std::string::npos);
  FUZZ_CHECK(body.size() <= response.size());
  return 0;
}
