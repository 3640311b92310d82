#pragma once
// A scripted SMTP server for tests: listens on 127.0.0.1 (or on the test
// address of an OwnNetwork) on a port of the system's choosing, serves one
// connection after the other on its own thread and records every command
// line and every message it receives. It speaks TLS as a provider does
// (STARTTLS, or from the first byte) with a certificate of a TestAuthority,
// and logs in by LOGIN, PLAIN and CRAM-MD5. Each wait is bounded, so a test
// that goes wrong fails instead of hanging.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A certificate authority of the test's own making and a server
// certificate it signs, for "localhost", 127.0.0.1 and OwnNetwork's test
// address. While a trusted one lives, the mail facility trusts it (beside
// the system's authorities); an untrusted one stands for a certificate no
// client should take.
class TestAuthority {
 public:
  explicit TestAuthority(bool trusted = true);
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  const std::string& ServerCertificatePem() const { return certificate_; }
  const std::string& ServerKeyPem() const { return key_; }

 private:
  std::string certificate_, key_;
  bool trusted_;
};

struct FakeSmtpScript {
  // Where to listen: an IPv4 address of loopback or of an OwnNetwork, and a
  // port (0: one the system picks).
  std::string address = "127.0.0.1";
  int port = 0;
  std::string greeting = "220 fake.test ESMTP ready";
  // The capabilities after "250-fake.test" in the EHLO reply; once TLS is
  // on, those of tlsCapabilities when given (providers name AUTH only then).
  std::vector<std::string> capabilities = {"AUTH LOGIN PLAIN", "8BITMIME"};
  std::vector<std::string> tlsCapabilities;
  // TLS with this authority's server certificate: STARTTLS offered, or
  // spoken from the first byte (as on port 465).
  const TestAuthority* tls = nullptr;
  bool tlsFromStart = false;
  // The log-in the server takes; empty: any.
  std::string user, password;
  // Replies that replace the default one of a command, by its upper-case
  // verb ("MAIL", "RCPT", "AUTH", "NOOP", ...).
  std::map<std::string, std::string> replies;
  // The reply to the end of a message.
  std::string dataEndReply = "250 2.0.0 Ok: queued";
  // Accept connections but never say a word.
  bool silent = false;
  // From this command on (its upper-case verb, or "." for the end of a
  // message) the server reads on but answers nothing more. Then a QUIT is
  // watched: whether the client leaves at once or waits for the reply.
  std::string muteAt;
  // Close the connection instead of answering the end of a message.
  bool closeAfterData = false;
  // Called on the server's thread with each command's verb before it is
  // answered (".": the end of a message).
  std::function<void(const std::string& verb)> onCommand;
};

class FakeSmtpServer {
 public:
  explicit FakeSmtpServer(FakeSmtpScript script = {});
  ~FakeSmtpServer();
  FakeSmtpServer(const FakeSmtpServer&) = delete;
  FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

  int Port() const { return port_; }
  // Waits (at most a few seconds) until the client has closed its
  // connection, then stops the server; the records are complete afterwards.
  void Finish();

  std::vector<std::string> Commands() const;   // command lines, in order
  std::vector<std::string> Messages() const;   // message texts, dots unstuffed
  int Connections() const;
  // How many of Commands() came before TLS began (all of them: no TLS).
  std::size_t CommandsInPlainText() const;
  // The mechanism of each successful log-in ("LOGIN", "PLAIN", "CRAM-MD5").
  std::vector<std::string> LogIns() const;
  // The QUITs a muted server left unanswered after which the client stayed
  // (waiting for the reply) more than a few seconds instead of leaving.
  int QuitsWaitedFor() const;

 private:
  void Run();
  void Serve(int socket);

  FakeSmtpScript script_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<std::string> messages_;
  std::vector<std::string> logIns_;
  int quitsWaitedFor_ = 0;
  std::size_t plainCommands_ = static_cast<std::size_t>(-1);
  int connections_ = 0;
  std::thread thread_;
};

// For its scope, the calling thread (and every thread it starts meanwhile)
// lives in a network namespace of its own: only the loopback interface, up,
// with TestAddress added to it. A server there stands on an address that
// is not a loopback one, yet nothing outside the namespace can reach it or
// be reached from it. Making the namespace needs the right to (root, as in
// CI); without it Available() is false and Reason() says why. The server
// and clients must be gone before the scope ends; the thread then returns
// to its own namespace.
class OwnNetwork {
 public:
  // TEST-NET-2 (RFC 5737): documentation only, never routed.
  static constexpr const char* TestAddress = "198.51.100.1";

  OwnNetwork();
  ~OwnNetwork();
  OwnNetwork(const OwnNetwork&) = delete;
  OwnNetwork& operator=(const OwnNetwork&) = delete;

  bool Available() const { return reason_.empty(); }
  const std::string& Reason() const { return reason_; }

 private:
  int saved_ = -1;
  bool entered_ = false;
  std::string reason_;
};

}  // namespace testsupport
