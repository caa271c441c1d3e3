/*
 * Serves HTTPS on a loopback port by doing the TLS itself and relaying the decrypted bytes to a
 * plain LocalHttpServer on another loopback port, so that server answers and records every
 * request. The constructor makes a one-day self-signed certificate in a temp folder, loads it into
 * one SSL_CTX, binds a kernel-chosen port and starts an accept thread, which gives each connection
 * its own relay thread. A pipe signals stop: every poll also waits on its read end, and the
 * destructor writes to it, shuts down open client sockets, then joins all threads before closing
 * descriptors and freeing the context.
 */
#pragma once
// An HTTPS server on 127.0.0.1 for tests: a TLS front (OpenSSL, with a certificate for
// 127.0.0.1 made by `openssl req` at test time) that relays each connection to a plain
// LocalHttpServer, which answers, records the requests and can stay silent.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <set>

#include "tests/services/local_http_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

class LocalTlsServer {
public:
    // Without a handler the server takes requests and never answers.
    explicit LocalTlsServer(LocalHttpServer::Handler handler) : plain_(std::move(handler)) {
        cert_ = (dir_ / "cert.pem").string();
        key_ = (dir_ / "key.pem").string();
        if (!RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", key_, "-out", cert_, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                         "subjectAltName=IP:127.0.0.1"},
                        {.out = Output::Null, .err = Output::Null})
                 .Ok())
            throw std::runtime_error("openssl req failed");
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_file(ctx_, cert_.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, key_.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("cannot load the test certificate");

        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose a free port; getsockname reads the bound address back, so
        // port_ holds the real number, e.g. 41233 rather than 0.
        sockaddr_in addr = Loopback(0);
        socklen_t len = sizeof addr;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            ::pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error("TLS test server cannot listen");
        port_ = ntohs(addr.sin_port);
        // The acceptor starts last because it uses listen_, stop_ and ctx_ at once.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~LocalTlsServer() {
        // The stop byte is never read, so the pipe stays readable and every later Wait in any
        // thread returns false; the shutdown calls wake relays that are inside SSL_accept or
        // SSL_read rather than in poll.
        char b = 1;
        (void)!::write(stop_[1], &b, 1);
        {
            // Wakes relays blocked inside a TLS read or handshake.
            std::lock_guard<std::mutex> lock(mutex_);
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        // The acceptor is joined first because AcceptLoop appends to relays_; once it has ended,
        // the list no longer grows and can be walked without the lock.
        acceptor_.join();
        for (auto& t : relays_) t.join();
        ::close(listen_);
        ::close(stop_[0]);
        ::close(stop_[1]);
        // Freed only after every relay, each of which calls SSL_new on ctx_, has been joined.
        SSL_CTX_free(ctx_);
    }

    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    std::string url(const std::string& target = "/") const {
        return "https://127.0.0.1:" + std::to_string(port_) + target;
    }
    // The certificate a client must trust.
    const std::string& cert() const { return cert_; }
    std::vector<HttpRequest> requests() const { return plain_.requests(); }

private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        return addr;
    }

    // Waits for any of the descriptors; false once the server is stopping.
    bool Wait(std::vector<pollfd>& fds) {
        // The stop descriptor goes last and is popped before returning, so callers index fds
        // exactly as they built it; a poll error other than EINTR also counts as stopping.
        fds.push_back({stop_[0], POLLIN, 0});
        for (;;) {
            int n = ::poll(fds.data(), fds.size(), -1);
            if (n < 0 && errno == EINTR) continue;
            bool stopping = n < 0 || (fds.back().revents & POLLIN);
            fds.pop_back();
            return !stopping;
        }
    }

    void AcceptLoop() {
        for (;;) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            if (!Wait(fds)) return;
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is skipped and the loop waits again.
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            // Registered under the lock the destructor uses, so the destructor can shut this
            // socket down to wake its relay.
            open_.insert(fd);
            relays_.emplace_back([this, fd] { Relay(fd); });
        }
    }

    void Relay(int client) {
        SSL* ssl = SSL_new(ctx_);
        int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = Loopback(plain_.port());
        // The backend is connected only after the TLS handshake succeeds; any failed step skips
        // Pump and falls through to the cleanup.
        if (ssl && backend >= 0 && SSL_set_fd(ssl, client) == 1 && SSL_accept(ssl) == 1 &&
            ::connect(backend, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            Pump(ssl, client, backend);
        SSL_free(ssl);
        if (backend >= 0) ::close(backend);
        // The descriptor leaves open_ before it is closed, under the lock, so the destructor's
        // shutdown loop never reaches a number this thread has already closed.
        std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(client);
        ::close(client);
    }

    // Copies bytes both ways until either side closes.
    void Pump(SSL* ssl, int client, int backend) {
        char buf[16384];
        for (;;) {
            // OpenSSL may already hold decrypted bytes taken from the socket, which poll cannot
            // see; in that case the read below runs without waiting.
            if (SSL_pending(ssl) == 0) {
                std::vector<pollfd> fds{{client, POLLIN, 0}, {backend, POLLIN, 0}};
                if (!Wait(fds)) return;
                // Backend data goes to the client first; n <= 0 means the backend closed or
                // failed, which ends the relay.
                if (fds[1].revents) {
                    ssize_t n = ::recv(backend, buf, sizeof buf, 0);
                    if (n <= 0 || SSL_write(ssl, buf, static_cast<int>(n)) != n) return;
                }
                if (!fds[0].revents) continue;
            }
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) {
                // WANT_READ means this call produced no application data yet, so the loop waits
                // for more bytes.
                if (SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ) continue;
                return;
            }
            // MSG_NOSIGNAL turns a closed backend into an error return instead of a SIGPIPE that
            // would end the test process; a short send also ends the relay.
            if (::send(backend, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
        }
    }

    // Declared first, so the folder exists before the constructor body writes into it and is
    // removed only after every other member has been destroyed.
    TempDir dir_{"pressa-tls"};
    std::string cert_, key_;
    LocalHttpServer plain_;
    SSL_CTX* ctx_ = nullptr;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> relays_;
    std::set<int> open_;
};

}  // namespace pressa::test
