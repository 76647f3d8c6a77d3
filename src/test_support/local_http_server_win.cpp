/*
 * Serves scripted HTTP replies from real loopback sockets. One thread accepts connections and
 * gives each its own thread, which reads a request head, looks up the reply by path, sends it with
 * the scripted delays and faults, and closes its socket. These threads and the test's calls share
 * one State under a mutex. Its condition variable lets stop() cut every delay short. Routes,
 * counts and heads live in that State, which stop() releases, so they must be set and read before
 * it.
 */
#include "test_support/local_http_server_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace ta::test {
namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

bool sendAll(SOCKET s, const char* data, size_t size) {
  while (size > 0) {
    // send takes an int length, so a piece is capped at 1 MiB. It may also accept fewer bytes than
    // offered, so the loop advances by what it reports.
    const int part = static_cast<int>(std::min<size_t>(size, 1 << 20));
    const int n = ::send(s, data, part, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool sendAll(SOCKET s, const std::string& data) { return sendAll(s, data.data(), data.size()); }

std::string hex(size_t n) {
  char buf[20];
  snprintf(buf, sizeof(buf), "%zx", n);
  return buf;
}

}  // namespace

std::string HttpReply::bodyBytes() const {
  std::string out;
  for (const BodyPiece& p : body)
    for (int i = 0; i < p.repeat; ++i) out += p.data;
  return out;
}

uint64_t HttpReply::bodySize() const {
  uint64_t n = 0;
  // Works out the size without building the body: 1024 bytes repeated 1000 times add 1024000. The
  // cast keeps the product in 64 bits.
  for (const BodyPiece& p : body) n += p.data.size() * static_cast<uint64_t>(p.repeat);
  return n;
}

HttpReply redirectTo(const std::string& location, int status) {
  HttpReply r;
  r.status = status;
  r.headers = {{"Location", location}};
  return r;
}

// `mu` guards `stopping`, the three maps, `open` and `connections`. `listener` is set before the
// acceptor starts and is read without the lock.
struct LocalHttpServer::State {
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  SOCKET listener = INVALID_SOCKET;
  std::map<std::string, HttpReply> routes;
  std::map<std::string, int> counts;
  std::map<std::string, std::string> heads;
  std::vector<SOCKET> open;  // connections not yet closed by their thread
  std::thread acceptor;
  std::vector<std::thread> connections;

  // Waits `d` unless the server stops first; false when it stops.
  bool pause(std::chrono::milliseconds d) {
    // Even without a delay the stop flag is checked, so a reply of many undelayed pieces still
    // ends between pieces.
    if (d.count() <= 0) return !stopped();
    std::unique_lock lk(mu);
    // wait_for returns the predicate's value, so an early wake-up neither shortens the delay nor
    // counts as a stop.
    return !cv.wait_for(lk, d, [&] { return stopping; });
  }
  bool stopped() {
    std::lock_guard lk(mu);
    return stopping;
  }
  void serve(SOCKET s);
  void closeConnection(SOCKET s, bool reset);
};

void LocalHttpServer::State::closeConnection(SOCKET s, bool reset) {
  {
    std::lock_guard lk(mu);
    // The socket leaves `open` before it is closed. Otherwise stop() could shut down a handle
    // value that the system has already given to another socket.
    open.erase(std::remove(open.begin(), open.end(), s), open.end());
  }
  if (reset) {
    linger l{1, 0};  // closing with a zero linger time sends a reset
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l));
  } else {
    shutdown(s, SD_SEND);
  }
  closesocket(s);
}

void LocalHttpServer::State::serve(SOCKET s) {
  std::string head;
  char buf[4096];
  // Reads until the blank line that ends the head, or until 64 KiB have come. A request body is
  // not waited for.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const int n = recv(s, buf, sizeof(buf), 0);
    if (n <= 0) return closeConnection(s, false);
    head.append(buf, static_cast<size_t>(n));
  }
  // "GET /path?query HTTP/1.1"
  const size_t sp1 = head.find(' ');
  const size_t sp2 = head.find(' ', sp1 + 1);
  std::string target = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is "/a?b=1" and the path
  // "/a". A head without a space gives an empty path.
  const std::string path = target.substr(0, target.find('?'));

  HttpReply reply;
  {
    std::lock_guard lk(mu);
    // Counted before anything is sent, so a client that has received a reply finds its request
    // already in requestCount().
    ++counts[path];
    heads[path] = head.substr(0, head.find("\r\n\r\n") + 4);
    auto it = routes.find(path);
    if (it != routes.end()) {
      // A copy, so route() can replace the entry while this reply is still being sent without the
      // lock.
      reply = it->second;
    } else {
      reply.status = 404;
      reply.body = {{"not found"}};
    }
  }

  if (!pause(reply.headerDelay)) return closeConnection(s, false);
  std::string out =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  if (reply.framing == Framing::ContentLength)
    out += "Content-Length: " + std::to_string(reply.declaredLength.value_or(reply.bodySize())) +
           "\r\n";
  if (reply.framing == Framing::Chunked) out += "Transfer-Encoding: chunked\r\n";
  out += "Connection: close\r\n\r\n";
  if (!sendAll(s, out)) return closeConnection(s, false);

  for (const BodyPiece& piece : reply.body) {
    if (!pause(piece.delay)) return closeConnection(s, false);
    // The delay came once, before the first repetition. With chunked framing each repetition is a
    // chunk of its own: "hello" goes out as "5\r\nhello\r\n".
    for (int i = 0; i < piece.repeat; ++i) {
      bool ok = true;
      if (reply.framing == Framing::Chunked) {
        if (piece.data.empty()) continue;  // an empty chunk would end the body
        ok = sendAll(s, hex(piece.data.size()) + "\r\n") && sendAll(s, piece.data) &&
             sendAll(s, "\r\n");
      } else {
        ok = sendAll(s, piece.data);
      }
      if (!ok) return closeConnection(s, false);
    }
  }
  switch (reply.ending) {
    case Ending::Normal:
      // The zero-size chunk marks a complete body. Drop and Hold leave it out, so a chunked client
      // sees the body as unfinished.
      if (reply.framing == Framing::Chunked) sendAll(s, "0\r\n\r\n");
      return closeConnection(s, false);
    case Ending::Drop:
      return closeConnection(s, true);
    case Ending::Hold:
      // pause() returns true when the hour has passed and false once the server stops, so only
      // stopping ends this loop.
      while (pause(std::chrono::hours(1))) {
      }
      return closeConnection(s, false);
  }
}

Result<std::unique_ptr<LocalHttpServer>> LocalHttpServer::start() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Error{"WSAStartup failed"};
  std::unique_ptr<LocalHttpServer> server(new LocalHttpServer());
  server->s_ = std::make_shared<State>();
  State& st = *server->s_;

  const Result<LoopbackListener> listening = listenOnLoopback(SOMAXCONN);
  if (!listening) {
    WSACleanup();
    // Without a State the destructor's stop() returns at once, so WSACleanup is not called a
    // second time for this start.
    server->s_.reset();
    return listening.error();
  }
  st.listener = listening.value().socket;
  server->port_ = listening.value().port;

  // The threads hold their own reference, so the State outlives any of them.
  std::shared_ptr<State> shared = server->s_;
  st.acceptor = std::thread([shared] {
    for (;;) {
      SOCKET c = accept(shared->listener, nullptr, nullptr);
      // The stop check and the entry in `open` happen under one lock. Either stop() finds this
      // connection in `open` and shuts it down, or this thread sees `stopping` and closes it; none
      // is left for stop() to wait on unnoticed.
      std::lock_guard lk(shared->mu);
      if (c == INVALID_SOCKET || shared->stopping) {
        if (c != INVALID_SOCKET) closesocket(c);
        return;
      }
      // Under Wine, shutting a connection down (stop()) does not end a send that is blocked on
      // a client that stopped reading, nor does the client's close that comes after it: such a
      // send gives up after this long instead.
      const DWORD sendTimeoutMs = 10000;
      setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeoutMs),
                 sizeof(sendTimeoutMs));
      shared->open.push_back(c);
      shared->connections.emplace_back([shared, c] { shared->serve(c); });
    }
  });
  return server;
}

LocalHttpServer::~LocalHttpServer() { stop(); }

void LocalHttpServer::stop() {
  // Already stopped: the destructor may follow an explicit stop().
  if (!s_) return;
  {
    std::lock_guard lk(s_->mu);
    s_->stopping = true;
    // Shutting down (not closing) wakes a blocked send or recv of the connection's own thread
    // and tells the client the connection has ended; each thread closes its own socket.
    for (SOCKET c : s_->open) shutdown(c, SD_BOTH);
    s_->cv.notify_all();
  }
  closesocket(s_->listener);  // ends the blocked accept
  // Once the acceptor has ended, no further thread can be added to `connections`, so the swap
  // below takes them all.
  if (s_->acceptor.joinable()) s_->acceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lk(s_->mu);
    connections.swap(s_->connections);
  }
  // Joined without the lock, because each thread needs it in closeConnection() before it can end.
  for (std::thread& t : connections) t.join();
  s_.reset();
  WSACleanup();
}

void LocalHttpServer::route(const std::string& path, HttpReply reply) {
  std::lock_guard lk(s_->mu);
  s_->routes[path] = std::move(reply);
}

std::string LocalHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LocalHttpServer::url(const std::string& path) const { return baseURL() + path; }

int LocalHttpServer::requestCount(const std::string& path) const {
  std::lock_guard lk(s_->mu);
  auto it = s_->counts.find(path);
  return it == s_->counts.end() ? 0 : it->second;
}

std::string LocalHttpServer::lastRequestHead(const std::string& path) const {
  std::lock_guard lk(s_->mu);
  auto it = s_->heads.find(path);
  return it == s_->heads.end() ? std::string() : it->second;
}

Result<LoopbackListener> listenOnLoopback(int backlog) {
  LoopbackListener l;
  l.socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then fills in the port it chose.
  addr.sin_port = 0;
  int len = sizeof(addr);
  if (l.socket == INVALID_SOCKET ||
      bind(l.socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      listen(l.socket, backlog) != 0 ||
      getsockname(l.socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Read before closesocket, which may change the last error.
    const int err = WSAGetLastError();
    if (l.socket != INVALID_SOCKET) closesocket(l.socket);
    return Error{"test server cannot listen: " + std::to_string(err)};
  }
  l.port = ntohs(addr.sin_port);
  return l;
}

// Binds without listening, so the port refuses connections once released. It is not reserved:
// another program may take it later. Returns 0 on failure. Starts and cleans up sockets itself, so
// no server need be running.
uint16_t unusedLocalPort() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof(addr);
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  closesocket(s);
  WSACleanup();
  return port;
}

}  // namespace ta::test
