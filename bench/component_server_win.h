// Windows only. The local server the download benchmarks fetch a component from.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/result.h"
#include "test_support/local_http_server_win.h"

namespace ta::bench {

// A local server whose "/component.apk" is `mib` MiB sent as fast as the socket takes them.
inline Result<std::unique_ptr<test::LocalHttpServer>> componentServer(int mib) {
  auto server = test::LocalHttpServer::start();
  if (!server) return server;
  test::HttpReply reply;
  reply.body = {{std::string(1 << 20, 'x'), std::chrono::milliseconds(0), mib}};
  server.value()->route("/component.apk", reply);
  return server;
}

}  // namespace ta::bench
