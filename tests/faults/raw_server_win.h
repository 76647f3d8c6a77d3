// Windows only, tests only. A server on 127.0.0.1 that answers every connection with the same
// raw bytes, whatever they are (a malformed status line, say), once it has read the request
// head, and then closes the connection.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/result.h"

namespace ta::test {

class RawServer {
 public:
  static Result<std::unique_ptr<RawServer>> start(std::string reply);
  ~RawServer();  // closes the socket and waits for the server thread

  std::string url(const std::string& path) const;
  int connections() const { return connections_; }

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

 private:
  RawServer() = default;
  void serve();

  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::string reply_;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace ta::test
