// Windows only, tests only. A small scripted HTTP/1.1 server on 127.0.0.1 with an ephemeral
// port, for tests of downloads and of the manifest client against real sockets.
//
//   auto server = test::LocalHttpServer::start();          // Result<unique_ptr<...>>
//   test::HttpReply r;
//   r.body = {{"hello"}};                                   // one piece, sent at once
//   server.value()->route("/file", r);
//   HttpGet::open(server.value()->url("/file"), limits);   // "http://127.0.0.1:PORT/file"
//
// Each connection gets its own thread and one response; the connection is closed after it.
// A path without a route answers 404. Replies can be shaped to show faults:
//   - framing: Content-Length (the real size, or `declaredLength` to lie), chunked, or none
//     (the end of the body is the end of the connection);
//   - timing: `headerDelay` before anything is sent, `delay` before each body piece;
//   - ending: normal, `Ending::Drop` (connection closed abruptly after the pieces, a reset),
//     or `Ending::Hold` (connection kept open, silent, until the server stops);
//   - redirects: status 301/302/307 with a "Location" header (see redirectTo).
// stop() (also run by the destructor) ends every delay and closes every socket, so a client
// still blocked on a connection gets its call back; it returns when all threads have ended (a
// send blocked on a client that stopped reading ends at the latest 10 s after its start).
#pragma once

#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace ta::test {

struct BodyPiece {
  std::string data;
  std::chrono::milliseconds delay{0};  // silence before this piece is sent
  int repeat = 1;                      // the piece's data is sent this many times (large bodies)
};

enum class Framing { ContentLength, Chunked, UntilClose };
enum class Ending { Normal, Drop, Hold };

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // added after the status line
  Framing framing = Framing::ContentLength;
  std::optional<uint64_t> declaredLength;  // Content-Length to announce instead of the real one
  std::chrono::milliseconds headerDelay{0};
  std::vector<BodyPiece> body;
  Ending ending = Ending::Normal;

  // The body's bytes as a client should receive them.
  std::string bodyBytes() const;
  uint64_t bodySize() const;
};

HttpReply redirectTo(const std::string& location, int status = 302);

class LocalHttpServer {
 public:
  // Listens on 127.0.0.1 at a port the system picks.
  static Result<std::unique_ptr<LocalHttpServer>> start();
  ~LocalHttpServer();

  // Sets (or replaces) the reply for the request path (the part of the target before any "?").
  void route(const std::string& path, HttpReply reply);

  uint16_t port() const { return port_; }
  std::string baseURL() const;                     // "http://127.0.0.1:PORT"
  std::string url(const std::string& path) const;  // baseURL() + path

  // Requests received for `path` so far, and the request head of the last one.
  int requestCount(const std::string& path) const;
  std::string lastRequestHead(const std::string& path) const;

  void stop();

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  struct State;  // shared with the connection threads

 private:
  LocalHttpServer() = default;
  std::shared_ptr<State> s_;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
uint16_t unusedLocalPort();

// A socket listening on 127.0.0.1, on a port the system chose, for a server of a test's own.
// The caller has started sockets (WSAStartup) and closes the socket.
struct LoopbackListener {
  SOCKET socket = INVALID_SOCKET;
  uint16_t port = 0;
};
Result<LoopbackListener> listenOnLoopback(int backlog);

}  // namespace ta::test
