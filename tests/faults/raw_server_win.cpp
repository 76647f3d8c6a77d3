/*
 * Answers each loopback connection with the same fixed bytes, whatever was requested, one
 * connection at a time. start() binds and listens before it launches the thread, so a client can
 * connect to url() as soon as it returns. The thread then serves until the destructor closes the
 * listener.
 */
#include "raw_server_win.h"

#include <ws2tcpip.h>

namespace ta::test {

Result<std::unique_ptr<RawServer>> RawServer::start(std::string reply) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Error{"WSAStartup failed"};
  // Made only after WSAStartup succeeded: an early return below destroys it, which closes any
  // socket and balances the startup with WSACleanup.
  std::unique_ptr<RawServer> s(new RawServer);
  s->reply_ = std::move(reply);
  s->listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s->listener_ == INVALID_SOCKET) return Error{"socket failed"};
  // sin_port stays 0, so the system picks a free port, which getsockname reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (bind(s->listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(s->listener_, 16) != 0 ||
      getsockname(s->listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return Error{"cannot listen on 127.0.0.1"};
  s->port_ = ntohs(addr.sin_port);
  // Started last, because serve() reads listener_ and reply_ without a lock.
  s->thread_ = std::thread([raw = s.get()] { raw->serve(); });
  return s;
}

void RawServer::serve() {
  for (;;) {
    const SOCKET c = accept(listener_, nullptr, nullptr);
    if (c == INVALID_SOCKET) return;  // closed by the destructor
    ++connections_;
    // Reads the request head (up to its blank line) so the client is not reset mid-send.
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    send(c, reply_.data(), static_cast<int>(reply_.size()), 0);
    shutdown(c, SD_SEND);
    closesocket(c);
  }
}

RawServer::~RawServer() {
  // Must precede the join, which would otherwise wait on a blocked accept.
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  if (thread_.joinable()) thread_.join();
  WSACleanup();
}

std::string RawServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace ta::test
