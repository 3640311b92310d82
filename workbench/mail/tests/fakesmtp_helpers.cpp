/*
 * Gives tests a local mail server that follows a script, with throwaway TLS certificates and a
 * private network namespace to run it in. TestAuthority makes an authority and a server
 * certificate in memory and, when trusted, installs the authority for the mail client through a
 * temporary file until it is destroyed. FakeSmtpServer binds its listening socket in the
 * constructor and serves one connection at a time on its own thread. It records commands, messages
 * and log-ins under a mutex so the test thread can read them through the accessors. Channel hides
 * whether a connection is plain or TLS, and every wait is a short poll so the stop flag is checked
 * often. OwnNetwork moves the calling thread into a new namespace with only loopback plus the test
 * address, and its destructor moves it back.
 */
#include "fakesmtp_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/cipher.h"
#include "platform/os/sysutils.h"
#include "testsupport/testenv.h"
#include "workbench/mail/smtpclient.h"

namespace testsupport {

namespace {

// No test lets the server live longer than this.
constexpr auto kLifetime = std::chrono::seconds(30);

std::string Upper(const std::string& text) { return platform::UpperCase(text); }

// ---------------------------------------------------------------------------
// Certificates

template <typename T, void (*Free)(T*)>
struct Deleter {
  // Lets std::unique_ptr release OpenSSL objects with their matching free function, so a Check
  // that throws midway still frees what was already made.
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Turns each failed OpenSSL step into an exception naming that step, so a broken certificate stops
// the test instead of leaving a half-built chain.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// A certificate for key named commonName, signed by the issuer (itself when
// none): an authority's, or a server's for the names the tests connect to.
Certificate MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  Certificate cert(X509_new());
  // A null issuer means a self-signed authority; the same flag later picks the extensions and the
  // signing key.
  const bool authority = issuer == nullptr;
  // Version value 2 is X.509 v3, which the extensions added below need.
  Check(cert && X509_set_version(cert.get(), 2), "version");
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Backdated by one hour (-3600 s) and valid for 30 days (2,592,000 s) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  Check(X509_set_pubkey(cert.get(), key), "key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Dravlen tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  // A self-signed certificate names itself as issuer; a server certificate copies the authority's
  // subject so the chain links up.
  Check(X509_set_issuer_name(cert.get(), authority ? name : X509_get_subject_name(issuer)), "issuer");
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context tells the extension code which certificate is the issuer, which the key identifier
  // extensions are derived from.
  X509V3_set_ctx(&context, authority ? cert.get() : issuer, cert.get(), nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension && X509_add_ext(cert.get(), extension, -1), value);
    // X509_add_ext stores its own copy, so each extension made here is freed after adding.
    X509_EXTENSION_free(extension);
  };
  add(NID_subject_key_identifier, "hash");
  if (authority) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_authority_key_identifier, "keyid");
    add(NID_basic_constraints, "critical,CA:FALSE");
    add(NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add(NID_ext_key_usage, "serverAuth");
    const std::string names = std::string("DNS:localhost,IP:127.0.0.1,IP:") + OwnNetwork::TestAddress;
    add(NID_subject_alt_name, names.c_str());
  }
  // The authority signs itself with its own key; a server certificate is signed with issuerKey.
  Check(X509_sign(cert.get(), authority ? key : issuerKey, EVP_sha256()) > 0, "signature");
  return cert;
}

std::string MemoryText(BIO* bio) {
  char* data = nullptr;
  // BIO_get_mem_data points data at the BIO's own buffer and returns its length; the text is
  // copied out before the BIO is freed.
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string CertificatePem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  Check(PEM_write_bio_X509(bio.get(), cert), "certificate PEM");
  return MemoryText(bio.get());
}

std::string KeyPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // Written unencrypted: no cipher and no passphrase.
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "key PEM");
  return MemoryText(bio.get());
}

// The server side of TLS with a TestAuthority's certificate.
SSL_CTX* ServerContext(const TestAuthority& authority) {
  // Each call builds a fresh context from the PEM text; the caller owns the returned context.
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  Check(context != nullptr, "context");
  Bio certBio(BIO_new_mem_buf(authority.ServerCertificatePem().data(),
                              static_cast<int>(authority.ServerCertificatePem().size())));
  Bio keyBio(BIO_new_mem_buf(authority.ServerKeyPem().data(), static_cast<int>(authority.ServerKeyPem().size())));
  Certificate cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so the local
  // copies may be freed when this returns.
  Check(cert && key && SSL_CTX_use_certificate(context, cert.get()) == 1 &&
            SSL_CTX_use_PrivateKey(context, key.get()) == 1,
        "server certificate");
  return context;
}

// ---------------------------------------------------------------------------
// One connection, in plain text or in TLS, on a non-blocking socket: every
// wait is a short poll, so that the server thread sees when to stop.

class Channel {
 public:
  // Non-blocking mode makes recv, send and the TLS calls return at once, so all waiting happens in
  // the 20 ms polls below.
  explicit Channel(int socket) : socket_(socket) {
    ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
  }
  ~Channel() {
    // SSL_free leaves the socket open; Run closes it after Serve returns.
    if (ssl_) SSL_free(ssl_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool Secure() const { return ssl_ != nullptr; }

  // The server's side of the handshake; false when it failed.
  bool StartTls(SSL_CTX* context, const std::atomic<bool>& stop) {
    // From here on ReadSome and Send go through TLS, and Secure reports true.
    ssl_ = SSL_new(context);
    SSL_set_fd(ssl_, socket_);
    // The handshake gets at most 10 seconds, and gives up sooner once stop is set.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop && std::chrono::steady_clock::now() < end) {
      const int r = SSL_accept(ssl_);
      if (r == 1) return true;
      // A want-read or want-write result polls for 20 ms and retries; any other error ends the
      // handshake as failed.
      if (!Wait(SSL_get_error(ssl_, r))) return false;
    }
    return false;
  }

  // Nothing means try again later; Closed means the peer left or the connection broke.
  enum class Read { Data, Nothing, Closed };
  // What came within 20 ms, appended to buffer.
  Read ReadSome(std::string& buffer) {
    char chunk[4096];
    if (!ssl_) {
      pollfd p{socket_, POLLIN, 0};
      // A poll timeout and a poll error both count as Nothing.
      if (::poll(&p, 1, 20) <= 0) return Read::Nothing;
      const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Read::Nothing;
      // recv returning 0 is an orderly close; other errors count as closed too.
      if (n <= 0) return Read::Closed;
      buffer.append(chunk, static_cast<std::size_t>(n));
      return Read::Data;
    }
    // TLS may already hold decrypted bytes the socket no longer shows as readable, so the poll
    // runs only when SSL_pending reports none.
    if (SSL_pending(ssl_) == 0) {
      pollfd p{socket_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) return Read::Nothing;
    }
    const int n = SSL_read(ssl_, chunk, sizeof chunk);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      return Read::Data;
    }
    const int error = SSL_get_error(ssl_, n);
    // Want-read and want-write mean TLS needs more traffic first; anything else, including a close
    // notify, ends the connection.
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? Read::Nothing : Read::Closed;
  }

  bool Send(const std::string& text) {
    std::size_t done = 0;
    // The whole text must go out within 10 seconds; partial writes advance done and the loop
    // resumes from there.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < text.size() && std::chrono::steady_clock::now() < end) {
      if (ssl_) {
        const int n = SSL_write(ssl_, text.data() + done, static_cast<int>(text.size() - done));
        if (n > 0) {
          done += static_cast<std::size_t>(n);
        } else if (!Wait(SSL_get_error(ssl_, n))) {
          return false;
        }
      } else {
        // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; send then fails and
        // Send returns false.
        const ssize_t n = ::send(socket_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
          pollfd p{socket_, POLLOUT, 0};
          ::poll(&p, 1, 20);
        } else {
          return false;
        }
      }
    }
    // False when the deadline passed with text still unsent.
    return done == text.size();
  }

 private:
  // Waits a little for what TLS asked for; false on any other error.
  bool Wait(int sslError) {
    if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE) return false;
    // Polls for 20 ms in the direction TLS named; the caller retries whether or not the socket
    // became ready.
    pollfd p{socket_, static_cast<short>(sslError == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    ::poll(&p, 1, 20);
    return true;
  }

  int socket_;
  SSL* ssl_ = nullptr;
};

// Lower-case hex, two characters per byte: byte 0xA7 gives 'a' from its high nibble 10 and '7'
// from its low nibble.
std::string HexDigest(const unsigned char* bytes, unsigned length) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  return out;
}

// The mechanisms an EHLO capability list offers.
std::vector<std::string> OfferedMechanisms(const std::vector<std::string>& capabilities) {
  std::vector<std::string> out;
  for (const std::string& c : capabilities) {
    // Only entries starting with "AUTH " in any case count; "auth login PLAIN" yields LOGIN and
    // PLAIN.
    if (Upper(c).rfind("AUTH ", 0) != 0) continue;
    std::size_t at = 5;
    while (at < c.size()) {
      const std::size_t end = c.find(' ', at);
      const std::string m = Upper(c.substr(at, end == std::string::npos ? std::string::npos : end - at));
      // Repeated spaces give empty pieces, which are skipped.
      if (!m.empty()) out.push_back(m);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// TestAuthority

TestAuthority::TestAuthority(bool trusted) : trusted_(trusted) {
  // Both keys are fresh P-256 keys, so no two TestAuthority objects share an authority.
  Key authorityKey(EVP_EC_gen("P-256"));
  Key serverKey(EVP_EC_gen("P-256"));
  Check(authorityKey && serverKey, "keys");
  // An untrusted authority differs only in its common name and in not being installed, so its
  // server certificate fails verification.
  const Certificate authority =
      MakeCertificate(authorityKey.get(), trusted ? "Dravlen test authority" : "Untrusted test authority", nullptr,
                      nullptr, 1);
  // Serial 1 for the authority, 2 for the server; only the server's certificate and key are kept
  // as PEM text.
  const Certificate server = MakeCertificate(serverKey.get(), "localhost", authority.get(), authorityKey.get(), 2);
  certificate_ = CertificatePem(server.get());
  key_ = KeyPem(serverKey.get());
  if (trusted_) {
    // Only a trusted authority's certificate is written to disk and installed as the mail client's
    // authorities.
    const std::string file = MakeTempDir("authority") + "/authority.pem";
    WriteAll(file, CertificatePem(authority.get()));
    workbench::SetMailCertificateAuthorities(file);
  }
}

TestAuthority::~TestAuthority() {
  // An empty path resets the mail client's authorities, only in the trusted case that set them.
  if (trusted_) workbench::SetMailCertificateAuthorities("");
}

// ---------------------------------------------------------------------------
// FakeSmtpServer

FakeSmtpServer::FakeSmtpServer(FakeSmtpScript script) : script_(std::move(script)) {
  // With port 0 in the script the system picks a free port, read back below through getsockname.
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_ < 0) throw std::runtime_error("socket");
  const int on = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, script_.address.c_str(), &address.sin_addr) != 1) {
    ::close(listen_);
    throw std::runtime_error("address " + script_.address);
  }
  address.sin_port = htons(static_cast<uint16_t>(script_.port));
  // Up to 4 pending connections queue while the server thread serves one.
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 4) != 0) {
    ::close(listen_);
    throw std::runtime_error("bind");
  }
  socklen_t size = sizeof address;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The thread starts last, after listen_ and port_ are set, because Run reads listen_ at once.
  thread_ = std::thread([this] { Run(); });
}

FakeSmtpServer::~FakeSmtpServer() {
  // Run and Serve see stop_ at their next check and return; the thread is joined before the
  // listening socket closes.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) ::close(listen_);
}

void FakeSmtpServer::Finish() {
  // Gives a session in progress up to 5 seconds to end by itself before stopping, so the recorded
  // results include all of it.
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

std::size_t FakeSmtpServer::CommandsInPlainText() const {
  std::lock_guard lock(mutex_);
  // Before any TLS every command was plain, so the full count is returned; after it, the count at
  // the moment TLS began.
  return plainCommands_ == static_cast<std::size_t>(-1) ? commands_.size() : plainCommands_;
}

std::vector<std::string> FakeSmtpServer::LogIns() const {
  std::lock_guard lock(mutex_);
  return logIns_;
}

int FakeSmtpServer::QuitsWaitedFor() const {
  std::lock_guard lock(mutex_);
  return quitsWaitedFor_;
}

void FakeSmtpServer::Run() {
  // The server lives at most kLifetime, even if the test never stops it.
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (!stop_ && std::chrono::steady_clock::now() < end) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int socket = ::accept(listen_, nullptr, nullptr);
    if (socket < 0) continue;
    // busy_ covers the whole session so Finish can wait for it to end.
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

void FakeSmtpServer::Serve(int socket) {
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  Channel channel(socket);
  // A fresh TLS context per connection; null when the script has no TLS, which also withholds
  // STARTTLS.
  const std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>> context(script_.tls ? ServerContext(*script_.tls)
                                                                                      : nullptr);
  auto startTls = [&] {
    {
      std::lock_guard lock(mutex_);
      // Records the plain command count only the first time TLS starts; -1 marks that it has not
      // started yet.
      if (plainCommands_ == static_cast<std::size_t>(-1)) plainCommands_ = commands_.size();
    }
    return channel.StartTls(context.get(), stop_);
  };
  // Implicit TLS: the handshake comes before the greeting, and a missing context or failed
  // handshake ends the session.
  if (script_.tlsFromStart && (!context || !startTls())) return;

  bool muted = false;
  // Once muted, replies are dropped but reported as sent, so the session keeps reading.
  auto send = [&](const std::string& text) { return muted || channel.Send(text + "\r\n"); };
  // A scripted reply for the verb replaces the standard one.
  auto reply = [&](const std::string& verb, const std::string& standard) {
    auto it = script_.replies.find(verb);
    return send(it != script_.replies.end() ? it->second : standard);
  };
  auto capabilities = [&] {
    // Under TLS the script may offer a different capability list; an empty one falls back to the
    // plain list.
    return channel.Secure() && !script_.tlsCapabilities.empty() ? script_.tlsCapabilities : script_.capabilities;
  };
  auto logIn = [&](const std::string& mechanism, const std::string& user, const std::string& password) {
    // An empty script password accepts any user and password.
    if (!script_.password.empty() && (user != script_.user || password != script_.password))
      return send("535 5.7.8 Authentication credentials invalid");
    {
      std::lock_guard lock(mutex_);
      logIns_.push_back(mechanism);
    }
    return send("235 2.7.0 Authentication successful");
  };
  auto plainLogIn = [&](const std::string& encoded) {
    // authorisation identity, NUL, user, NUL, password
    const std::string text = core::DecodeBase64String(encoded);
    const std::size_t first = text.find('\0');
    // For "a\0bob\0pw" first is 1 and second is 5, so user is "bob" and password "pw"; fewer than
    // two NULs is a decoding error.
    const std::size_t second = first == std::string::npos ? first : text.find('\0', first + 1);
    if (second == std::string::npos) return send("501 5.5.2 Cannot decode response");
    return logIn("PLAIN", text.substr(first + 1, second - first - 1), text.substr(second + 1));
  };
  const std::string challenge = "<1896.697170952@fake.test>";
  auto cramLogIn = [&](const std::string& encoded) {
    const std::string text = core::DecodeBase64String(encoded);
    // The answer is user, space, hex digest; rfind takes the last space so a user name with spaces
    // stays whole.
    const std::size_t blank = text.rfind(' ');
    if (blank == std::string::npos) return send("501 5.5.2 Cannot decode response");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(EVP_md5(), script_.password.data(), static_cast<int>(script_.password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &length);
    const std::string user = text.substr(0, blank);
    const bool right = text.substr(blank + 1) == HexDigest(digest, length);
    // A right digest passes the script password on; a wrong one passes a lone NUL, which logIn
    // rejects unless the script password is empty or that byte.
    return logIn("CRAM-MD5", user, right ? script_.password : std::string(1, '\0'));
  };

  // A silent server never greets and, below, reads and discards every line.
  if (!script_.silent && !send(script_.greeting)) return;

  // Command is the normal state; the others mean the next line is message text or an
  // authentication answer.
  enum class State { Command, Data, LoginUser, LoginPassword, Plain, CramMd5 } state = State::Command;
  std::string buffer;
  std::string message;
  std::string loginUser;

  while (!stop_ && std::chrono::steady_clock::now() < end) {
    std::size_t eol = buffer.find("\r\n");
    // Only whole CRLF-ended lines are handled; a partial line waits for more bytes.
    if (eol == std::string::npos) {
      if (channel.ReadSome(buffer) == Channel::Read::Closed) return;   // the client closed the connection
      continue;
    }
    std::string line = buffer.substr(0, eol);
    buffer.erase(0, eol + 2);
    if (script_.silent) continue;

    if (state == State::Data) {
      if (line == ".") {
        {
          std::lock_guard lock(mutex_);
          messages_.push_back(message);
        }
        message.clear();
        state = State::Command;
        if (script_.onCommand) script_.onCommand(".");
        // Closes the connection without replying to the end of data.
        if (script_.closeAfterData) return;
        if (script_.muteAt == ".") muted = true;
        if (!send(script_.dataEndReply)) return;
      } else {
        // Undoes dot-stuffing: "..x" is stored as ".x".
        if (!line.empty() && line[0] == '.') line.erase(0, 1);
        message += line + "\r\n";
      }
      continue;
    }
    {
      // Every line outside message text is recorded before any reply, authentication answers
      // included.
      std::lock_guard lock(mutex_);
      commands_.push_back(line);
    }
    bool ok = true;
    if (state != State::Command) {
      const State step = state;
      // An answer state lasts one line; a branch that needs another answer sets the next state
      // itself.
      state = State::Command;
      // "*" cancels any pending authentication exchange.
      if (line == "*") {
        ok = send("501 5.7.0 Authentication cancelled");
      } else if (step == State::LoginUser) {
        loginUser = core::DecodeBase64String(line);
        state = State::LoginPassword;
        ok = send("334 UGFzc3dvcmQ6");
      } else if (step == State::LoginPassword) {
        ok = logIn("LOGIN", loginUser, core::DecodeBase64String(line));
      } else if (step == State::Plain) {
        ok = plainLogIn(line);
      } else {
        ok = cramLogIn(line);
      }
      if (!ok) return;
      continue;
    }

    // The verb is the text up to the first space, upper-cased: "mail FROM:<a@b>" gives MAIL.
    const std::string verb = Upper(line.substr(0, line.find(' ')));
    if (script_.onCommand) script_.onCommand(verb);
    // Muting at a verb still runs that command's handling; only its reply and later ones are
    // dropped.
    if (!script_.muteAt.empty() && verb == script_.muteAt) muted = true;
    if (verb == "EHLO") {
      if (script_.replies.count("EHLO")) {
        ok = reply("EHLO", "");
      } else {
        std::string text = "250-fake.test";
        for (const std::string& c : capabilities()) text += "\r\n250-" + c;
        // STARTTLS is offered only when TLS is configured and the channel is still plain.
        if (context && !channel.Secure()) text += "\r\n250-STARTTLS";
        // The last line uses "250 " with a space, which ends the multi-line reply.
        text += "\r\n250 SIZE 10240000";
        ok = send(text);
      }
    } else if (verb == "HELO") {
      ok = reply(verb, "250 fake.test");
    } else if (verb == "STARTTLS") {
      if (script_.replies.count("STARTTLS") || !context || channel.Secure()) {
        ok = reply(verb, "502 5.5.2 Command not recognized");
      } else {
        // What the client sent after the command in plain text is no part
        // of the encrypted conversation.
        ok = send("220 2.0.0 Ready to start TLS");
        buffer.clear();
        // A failed handshake ends the session; a failed ready reply ends it through ok below.
        if (ok && !startTls()) return;
      }
    } else if (verb == "AUTH") {
      // For "AUTH PLAIN abc" rest is "PLAIN abc", mechanism PLAIN and the initial response "abc".
      const std::string rest = line.size() > 5 ? line.substr(5) : "";
      const std::string mechanism = Upper(rest.substr(0, rest.find(' ')));
      const std::string initial = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
      // A mechanism missing from the current capability list gets 504 even where the code below
      // could handle it.
      const std::vector<std::string> offered = OfferedMechanisms(capabilities());
      if (script_.replies.count("AUTH")) {
        ok = reply("AUTH", "");
      } else if (std::find(offered.begin(), offered.end(), mechanism) == offered.end()) {
        ok = send("504 5.5.4 Unrecognized authentication type");
      } else if (mechanism == "LOGIN") {
        if (initial.empty()) {
          state = State::LoginUser;
          ok = send("334 VXNlcm5hbWU6");
        } else {
          loginUser = core::DecodeBase64String(initial);
          state = State::LoginPassword;
          ok = send("334 UGFzc3dvcmQ6");
        }
      } else if (mechanism == "PLAIN") {
        if (initial.empty()) {
          state = State::Plain;
          ok = send("334 ");
        } else {
          ok = plainLogIn(initial);
        }
      } else if (mechanism == "CRAM-MD5") {
        state = State::CramMd5;
        // CRAM-MD5 takes no initial response; the fixed challenge goes out base64-encoded and
        // cramLogIn checks the answer against it.
        ok = send("334 " + core::EncodeBase64String(challenge));
      } else {
        ok = send("504 5.5.4 Unrecognized authentication type");
      }
    } else if (verb == "MAIL") {
      ok = reply(verb, "250 2.1.0 Ok");
    } else if (verb == "RCPT") {
      ok = reply(verb, "250 2.1.5 Ok");
    } else if (verb == "DATA") {
      auto it = script_.replies.find("DATA");
      // Message mode starts only with the standard reply or a scripted 354 one; a scripted refusal
      // keeps reading commands.
      if (it == script_.replies.end() || it->second.rfind("354", 0) == 0) state = State::Data;
      ok = reply(verb, "354 End data with <CR><LF>.<CR><LF>");
    } else if (verb == "NOOP" || verb == "RSET") {
      ok = reply(verb, "250 2.0.0 Ok");
    } else if (verb == "QUIT") {
      if (muted) {
        // A client that ends a failed session waits for nothing: it leaves
        // at once. The bound is far below the reply time-out of the tests
        // that ask, so a client that waits is told apart.
        const auto leave = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stop_ && std::chrono::steady_clock::now() < leave)
          if (channel.ReadSome(buffer) == Channel::Read::Closed) return;
        // Reached only when the client stayed connected through the full 5 seconds after QUIT.
        std::lock_guard lock(mutex_);
        ++quitsWaitedFor_;
        continue;   // reads on, answering nothing
      }
      // The result of the QUIT reply is ignored: the session ends either way.
      reply(verb, "221 2.0.0 Bye");
      return;
    } else {
      ok = reply(verb, "502 5.5.2 Command not recognized");
    }
    // A failed send means the client is gone, so the session ends.
    if (!ok) return;
  }
}

}  // namespace testsupport

namespace testsupport {

namespace {

// Reads errno at once, so it must run right after the call that failed.
std::string ErrorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool SetAddress(int socket, const char* interface, unsigned long request, const char* address) {
  ifreq r{};
  // Copies at most IFNAMSIZ-1 characters into a zeroed request, so the name stays NUL-terminated.
  std::strncpy(r.ifr_name, interface, IFNAMSIZ - 1);
  // The request's address field is filled as an IPv4 sockaddr_in for the address ioctls.
  auto* in = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
  in->sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &in->sin_addr);
  return ::ioctl(socket, request, &r) == 0;
}

}  // namespace

OwnNetwork::OwnNetwork() {
  // Opens the current namespace before leaving it, so the destructor can return to it with setns.
  saved_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (saved_ < 0) {
    reason_ = ErrorText("cannot open this thread's network namespace");
    return;
  }
  // unshare moves only the calling thread and needs privilege; on failure reason_ explains and the
  // thread stays where it was.
  if (::unshare(CLONE_NEWNET) != 0) {
    reason_ = ErrorText("cannot make a network namespace (unshare)");
    return;
  }
  // From here the destructor must switch back, even if the setup below fails.
  entered_ = true;
  // Only a namespace just made, with nothing but loopback, may get the
  // test address: a server on it must be unreachable from any network.
  if (struct if_nameindex* names = ::if_nameindex()) {
    // Any interface other than lo is recorded in reason_; the last one found is the one named.
    for (struct if_nameindex* n = names; n->if_index != 0; ++n)
      if (std::strcmp(n->if_name, "lo") != 0) reason_ = std::string("the new namespace has ") + n->if_name;
    ::if_freenameindex(names);
  } else {
    reason_ = ErrorText("cannot list the namespace's interfaces");
  }
  // Any reason stops setup here; the thread still stays in the new namespace until the destructor.
  if (!reason_.empty()) return;
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq r{};
  std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
  // Loopback in a new namespace starts down, so its flags are read, IFF_UP added and written back.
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
  // Only a thread that entered a new namespace switches back.
  if (entered_ && ::setns(saved_, CLONE_NEWNET) != 0) {
    // The rest of the run must not go on in the test's namespace.
    std::fprintf(stderr, "%s\n", ErrorText("cannot return to the test's network namespace").c_str());
    std::abort();
  }
  if (saved_ >= 0) ::close(saved_);
}

}  // namespace testsupport
