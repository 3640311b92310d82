/*
 * Runs a scripted SMTP server on its own thread, and moves the calling thread into a private
 * network namespace, for tests. The constructor binds and listens before starting Run, which
 * accepts one connection at a time and hands it to Serve, a line-by-line state machine that
 * answers from the script and appends commands and messages under mutex_. The test thread ends the
 * server through stop_ and, in Finish, waits on busy_ for the client to hang up. OwnNetwork enters
 * a new namespace when built and returns to the saved one when destroyed.
 */
#include "fakesmtp_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/sysutils.h"

namespace testsupport {

namespace {

// No test lets the server live longer than this.
constexpr auto kLifetime = std::chrono::seconds(30);

std::string Upper(const std::string& text) { return platform::UpperCase(text); }

}  // namespace

// With port 0 the system picks a port at bind; getsockname reads it back into port_ before the
// thread starts, so Port() is right once the constructor returns. Each failure closes the socket
// before throwing.
FakeSmtpServer::FakeSmtpServer(FakeSmtpScript script) : script_(std::move(script)) {
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, script_.address.c_str(), &address.sin_addr) != 1) {
    ::close(listen_);
    throw std::runtime_error("address " + script_.address);
  }
  address.sin_port = htons(static_cast<uint16_t>(script_.port));
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 4) != 0) {
    ::close(listen_);
    throw std::runtime_error("bind");
  }
  socklen_t size = sizeof address;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

FakeSmtpServer::~FakeSmtpServer() {
  // Does not wait for a client: Run and Serve see stop_ within one 20 ms poll, and the listening
  // socket is closed only after the join.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) ::close(listen_);
}

void FakeSmtpServer::Finish() {
  // busy_ is true only while a connection is served, so with none open, or none made yet, the
  // server stops at once; otherwise it waits up to 5 s for the client to close.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (busy_ && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> FakeSmtpServer::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::string> FakeSmtpServer::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

int FakeSmtpServer::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void FakeSmtpServer::Run() {
  // The 20 ms poll lets stop_ be noticed quickly and the lifetime ends a forgotten server; further
  // clients wait in the listen backlog while one is served.
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (!stop_ && std::chrono::steady_clock::now() < end) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int socket = ::accept(listen_, nullptr, nullptr);
    if (socket < 0) continue;
    busy_ = true;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    Serve(socket);
    ::close(socket);
    busy_ = false;
  }
}

bool FakeSmtpServer::SendLine(int socket, const std::string& reply) {
  // Every reply gets CRLF; MSG_NOSIGNAL turns a write to a closed peer into a failed send instead
  // of SIGPIPE, and success means the whole text went out in one call.
  const std::string text = reply + "\r\n";
  return ::send(socket, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

void FakeSmtpServer::Serve(int socket) {
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  // A silent script sends no greeting, and later reads and discards every line without recording
  // it.
  if (!script_.silent && !SendLine(socket, script_.greeting)) return;

  enum class State { Command, Data, AuthLoginUser, AuthLoginPassword, AuthPlain } state = State::Command;
  std::string buffer;
  std::string message;
  auto reply = [&](const std::string& verb, const std::string& standard) {
    auto it = script_.replies.find(verb);
    return SendLine(socket, it != script_.replies.end() ? it->second : standard);
  };

  while (!stop_ && std::chrono::steady_clock::now() < end) {
    // Bytes collect in buffer and one complete CRLF line is handled per turn; a partial line waits
    // for more input.
    std::size_t eol = buffer.find("\r\n");
    if (eol == std::string::npos) {
      pollfd p{socket, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
      if (n <= 0) return;   // the client closed the connection
      buffer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    std::string line = buffer.substr(0, eol);
    buffer.erase(0, eol + 2);
    if (script_.silent) continue;

    if (state == State::Data) {
      // The lone dot ends the message, which is stored without it; with closeAfterData the session
      // ends with no reply and Run closes the socket.
      if (line == ".") {
        {
          std::lock_guard lock(mutex_);
          messages_.push_back(message);
        }
        message.clear();
        state = State::Command;
        if (script_.closeAfterData) return;
        if (!SendLine(socket, script_.dataEndReply)) return;
      } else {
        // A line "..x" is stored as ".x"; message lines never go into commands_.
        if (!line.empty() && line[0] == '.') line.erase(0, 1);
        message += line + "\r\n";
      }
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(line);
    }
    // Every AUTH exchange line is recorded like a command; LOGIN answers its first line with a
    // second 334 challenge, and the last line gets the AUTH override or success whatever it holds.
    if (state == State::AuthLoginUser) {
      state = State::AuthLoginPassword;
      if (!SendLine(socket, "334 UGFzc3dvcmQ6")) return;
      continue;
    }
    if (state == State::AuthLoginPassword || state == State::AuthPlain) {
      state = State::Command;
      if (!reply("AUTH", "235 2.7.0 Authentication successful")) return;
      continue;
    }

    // The verb is the first word in upper case, so "mail FROM:<a@b>" is handled, and looked up in
    // replies, as "MAIL".
    const std::string verb = Upper(line.substr(0, line.find(' ')));
    bool ok = true;
    if (verb == "EHLO") {
      // An EHLO override replaces the whole reply; otherwise each capability becomes a "250-" line
      // and "250 SIZE 10240000", the only line without a hyphen, closes the list.
      if (script_.replies.count("EHLO")) {
        ok = reply("EHLO", "");
      } else {
        std::string text = "250-fake.test";
        for (const std::string& c : script_.capabilities) text += "\r\n250-" + c;
        text += "\r\n250 SIZE 10240000";
        ok = SendLine(socket, text);
      }
    } else if (verb == "HELO") {
      ok = reply(verb, "250 fake.test");
    } else if (verb == "AUTH") {
      const std::string rest = Upper(line.substr(5));
      // An AUTH override answers the AUTH command itself and leaves the state at Command; without
      // one, an initial response skips a challenge: "LOGIN x" goes straight to the second, "PLAIN
      // x" is accepted at once.
      if (script_.replies.count("AUTH")) {
        ok = reply("AUTH", "");
      } else if (rest == "LOGIN") {
        state = State::AuthLoginUser;
        ok = SendLine(socket, "334 VXNlcm5hbWU6");
      } else if (rest.rfind("LOGIN ", 0) == 0) {
        state = State::AuthLoginPassword;
        ok = SendLine(socket, "334 UGFzc3dvcmQ6");
      } else if (rest == "PLAIN") {
        state = State::AuthPlain;
        ok = SendLine(socket, "334 ");
      } else if (rest.rfind("PLAIN ", 0) == 0) {
        ok = SendLine(socket, "235 2.7.0 Authentication successful");
      } else {
        ok = SendLine(socket, "504 5.5.4 Unrecognized authentication type");
      }
    } else if (verb == "MAIL") {
      ok = reply(verb, "250 2.1.0 Ok");
    } else if (verb == "RCPT") {
      ok = reply(verb, "250 2.1.5 Ok");
    } else if (verb == "DATA") {
      auto it = script_.replies.find("DATA");
      // The Data state starts only with the default reply or an override beginning with 354; an
      // override such as "554 no" keeps later lines as commands.
      if (it == script_.replies.end() || it->second.rfind("354", 0) == 0) state = State::Data;
      ok = reply(verb, "354 End data with <CR><LF>.<CR><LF>");
    } else if (verb == "NOOP" || verb == "RSET") {
      ok = reply(verb, "250 2.0.0 Ok");
    } else if (verb == "QUIT") {
      // QUIT ends the session even when its reply cannot be sent.
      reply(verb, "221 2.0.0 Bye");
      return;
    } else {
      ok = reply(verb, "502 5.5.2 Command not recognized");
    }
    if (!ok) return;
  }
}

}  // namespace testsupport

namespace testsupport {

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::string ErrorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool SetAddress(int socket, const char* interface, unsigned long request, const char* address) {
  ifreq r{};
  std::strncpy(r.ifr_name, interface, IFNAMSIZ - 1);
  auto* in = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
  in->sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &in->sin_addr);
  return ::ioctl(socket, request, &r) == 0;
}

}  // namespace

OwnNetwork::OwnNetwork() {
  // This thread's current namespace is opened before unshare, so the destructor can return to it
  // with setns; entered_ is set right after unshare, so the return happens even if a later step
  // fails.
  saved_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (saved_ < 0) {
    reason_ = ErrorText("cannot open this thread's network namespace");
    return;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    reason_ = ErrorText("cannot make a network namespace (unshare)");
    return;
  }
  entered_ = true;
  // Only a namespace just made, with nothing but loopback, may get the
  // test address: a server on it must be unreachable from any network.
  if (struct if_nameindex* names = ::if_nameindex()) {
    // Any interface other than lo makes the namespace unusable; the reason names the last one
    // found.
    for (struct if_nameindex* n = names; n->if_index != 0; ++n)
      if (std::strcmp(n->if_name, "lo") != 0) reason_ = std::string("the new namespace has ") + n->if_name;
    ::if_freenameindex(names);
  } else {
    reason_ = ErrorText("cannot list the namespace's interfaces");
  }
  if (!reason_.empty()) return;
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq r{};
  std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
  // A datagram socket serves only as a handle for the interface ioctls; the flags are read first
  // so that setting IFF_UP keeps the others.
  if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &r) != 0) {
    reason_ = ErrorText("cannot read the loopback interface");
  } else {
    r.ifr_flags |= IFF_UP;
    if (::ioctl(s, SIOCSIFFLAGS, &r) != 0)
      reason_ = ErrorText("cannot bring the loopback interface up");
    else if (!SetAddress(s, "lo:1", SIOCSIFADDR, TestAddress) ||
             !SetAddress(s, "lo:1", SIOCSIFNETMASK, "255.255.255.255"))
      reason_ = ErrorText("cannot add the test address");
  }
  if (s >= 0) ::close(s);
}

OwnNetwork::~OwnNetwork() {
  if (entered_ && ::setns(saved_, CLONE_NEWNET) != 0) {
    // The rest of the run must not go on in the test's namespace.
    std::fprintf(stderr, "%s\n", ErrorText("cannot return to the test's network namespace").c_str());
    std::abort();
  }
  if (saved_ >= 0) ::close(saved_);
}

}  // namespace testsupport
