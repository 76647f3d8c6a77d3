// adb.exe of the tests that run Google's real adb on the Linux side (see README.md): hands its
// arguments to the relay of sim/adb_bench.py and passes back adb's two streams and exit status.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_win.h"

namespace {

using ta::narrow;

void put(DWORD stream, std::string_view bytes) {
  const HANDLE h = GetStdHandle(stream);
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0)
      return;
    bytes.remove_prefix(n);
  }
}

int fail(const std::string& why) {
  put(STD_ERROR_HANDLE, "adb relay: " + why + "\n");
  return 1;
}

// Under Wine a file named by a Windows path is at a Linux path that the real adb can open;
// wine_get_unix_file_name (Wine's kernel32) names it. Anything else passes unchanged.
std::string forLinux(const std::wstring& arg) {
  const bool absolute = arg.size() > 2 && arg[1] == L':' && (arg[2] == L'\\' || arg[2] == L'/');
  const DWORD attributes = GetFileAttributesW(arg.c_str());
  if (!absolute || attributes == INVALID_FILE_ATTRIBUTES) return narrow(arg);
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unixName ? unixName(arg.c_str()) : nullptr;
  if (!name) return narrow(arg);
  std::string out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

void appendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t u32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// The answer's frames (sim/adb_bench.py): kind, length, bytes. The bench sends a stream at most
// 64 KiB at a time and the exit status in 4 bytes. A frame of another kind, a stream piece
// longer than kMaxPiece or an exit status of another size is none of the bench's: the relay
// ends with an error rather than size a buffer from it (up to 4 GiB) or wait for what follows.
enum FrameKind : char { kStdout = 1, kStderr = 2, kExit = 3 };
constexpr uint32_t kMaxPiece = 1 << 20;

bool knownFrame(char kind, uint32_t length) {
  if (kind == kStdout || kind == kStderr) return length <= kMaxPiece;
  return kind == kExit && length == 4;
}

bool receive(SOCKET s, char* buf, size_t n) {
  while (n > 0) {
    const int got = recv(s, buf, static_cast<int>(n), 0);
    if (got <= 0) return false;
    buf += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

int relay(SOCKET s, const std::vector<std::string>& args) {
  std::string request;
  appendU32(request, static_cast<uint32_t>(args.size()));
  for (const std::string& a : args) {
    appendU32(request, static_cast<uint32_t>(a.size()));
    request += a;
  }
  for (size_t sent = 0; sent < request.size();) {
    const int n = send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
    if (n <= 0) return fail("the relay went away");
    sent += static_cast<size_t>(n);
  }
  // Frames until the exit status.
  for (;;) {
    char head[5];
    if (!receive(s, head, sizeof head)) return fail("the relay closed without an exit status");
    const uint32_t length = u32(head + 1);
    if (!knownFrame(head[0], length)) {
      return fail("a bad frame from the relay (kind " +
                  std::to_string(static_cast<unsigned char>(head[0])) + ", " +
                  std::to_string(length) + " bytes)");
    }
    std::string data(length, '\0');
    if (!receive(s, data.data(), data.size())) return fail("the relay closed mid-answer");
    if (head[0] == kStdout) put(STD_OUTPUT_HANDLE, data);
    if (head[0] == kStderr) put(STD_ERROR_HANDLE, data);
    if (head[0] == kExit) return static_cast<int>(u32(data.data()));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t portText[16];
  const DWORD n = GetEnvironmentVariableW(L"TA_ADB_RELAY_PORT", portText, 16);
  const long port = n > 0 && n < 16 ? std::wcstol(portText, nullptr, 10) : 0;
  if (port <= 0 || port > 65535) return fail("TA_ADB_RELAY_PORT names no port");

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(forLinux(argv[i]));

  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return fail("no sockets");
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<u_short>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    return fail("cannot reach the relay on 127.0.0.1:" + std::to_string(port));
  const int status = relay(s, args);
  closesocket(s);
  WSACleanup();
  return status;
}
