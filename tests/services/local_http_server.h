/*
 * One acceptor thread waits on the listening socket and starts a thread for each connection. Each
 * connection thread parses requests in a loop, appends each one to the shared list under the
 * mutex, and then calls the handler and writes its reply. A pipe carries the stop signal: every
 * wait also polls the pipe's read end, so one byte written by the destructor wakes the acceptor
 * and all connection threads, which the destructor then joins. The kernel picks the port at bind
 * time, and url() builds addresses on it.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client and its users. It keeps
// connections alive, records every request before answering it (so a client that has its
// answer can read the record), and can stay silent to let client time-outs run out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pressa::test {

// One request as Serve records it. The body holds exactly Content-Length bytes, or nothing when
// that header is absent.
struct HttpRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// What a handler returns. Serve adds Content-Length and keep-alive itself and always sends the
// reason phrase Status, whatever the code.
struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
};

// Proxy settings of the environment would send loopback requests elsewhere.
inline void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

// A loopback port on which nothing listens.
inline uint16_t ClosedLoopbackPort() {
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. Closing
    // the socket then leaves no listener on that port.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("no loopback port");
    ::close(fd);
    return ntohs(addr.sin_port);
}

class LocalHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // Answers every request with the handler's reply; without a handler it never answers.
    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        ClearProxyEnvironment();
        // Binds to port 0 in the same way as ClosedLoopbackPort, but keeps the socket and listens
        // with a backlog of 16. The stop pipe exists before the acceptor thread starts, because
        // its first poll watches the pipe.
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            ::pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error("test server cannot listen");
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~LocalHttpServer() {
        // The byte is never read, so the pipe stays readable and every later poll in every thread
        // sees the stop. The acceptor is joined first so that no new connection thread is added
        // while the list is being joined.
        char b = 1;
        (void)!::write(stop_[1], &b, 1);
        acceptor_.join();
        for (auto& t : connections_) t.join();
        ::close(listen_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    uint16_t port() const { return port_; }
    std::string url(const std::string& target = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }
    // Returns a copy taken under the lock, so a test can hold it while connection threads keep
    // appending.
    std::vector<HttpRequest> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Counts every connection thread started so far, including ones whose connection has closed,
    // because the list only shrinks at destruction.
    int connectionCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(connections_.size());
    }

private:
    // Waits until fd can be read; false once the server is stopping.
    bool WaitReadable(int fd) {
        // Polls fd and the stop pipe with no time-out. The stop is checked first, so when both are
        // ready the server stops and does not read.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        for (;;) {
            int n = ::poll(fds, 2, -1);
            // An interrupted poll is restarted instead of being taken for a stop.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (fds[1].revents & POLLIN)) return false;
            // Any event on fd counts, including a hang-up or an error; the accept or recv that
            // follows then meets the end or the failure.
            if (fds[0].revents) return true;
        }
    }

    void AcceptLoop() {
        while (WaitReadable(listen_)) {
            // A failed accept is skipped, and the loop waits again.
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // The lock keeps connectionCount from reading the list while it grows.
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    static bool SendAll(int fd, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE, so send just fails.
            // A zero return is treated as failure too.
            ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads until `buffer` holds at least `size` bytes; false on end of stream or stop.
    bool ReadAtLeast(int fd, std::string& buffer, size_t size) {
        char chunk[4096];
        // Reads chunks of up to 4096 bytes and may overshoot size. The surplus stays in buffer and
        // becomes the start of the next request on this connection.
        while (buffer.size() < size) {
            if (!WaitReadable(fd)) return false;
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    void Serve(int fd) {
        std::string buffer;
        for (;;) {
            size_t end;
            // Looks first in bytes already buffered from a pipelined request, then reads at least
            // one byte more each time until the blank line that ends the head arrives.
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!ReadAtLeast(fd, buffer, buffer.size() + 1)) return Close(fd);
            HttpRequest req = ParseHead(buffer.substr(0, end));
            // Removes the head and its four-byte terminator, which leaves any body bytes at the
            // front.
            buffer.erase(0, end + 4);
            size_t length = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
            // A client that sent Expect: 100-continue waits for this interim answer before sending
            // its body. Indexing with [] also adds an empty expect entry to every recorded request
            // that lacked one.
            if (req.headers["expect"] == "100-continue" && !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
                return Close(fd);
            if (!ReadAtLeast(fd, buffer, length)) return Close(fd);
            req.body = buffer.substr(0, length);
            buffer.erase(0, length);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(req);
            }
            if (!handler_) continue;  // silent: read on, never answer
            HttpReply reply = handler_(req);
            // Content-Length lets the client find where the reply ends on a connection that stays
            // open.
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                              " Status\r\nContent-Type: " + reply.contentType +
                              "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                              "\r\nConnection: keep-alive\r\n\r\n" + reply.body;
            if (!SendAll(fd, out)) return Close(fd);
        }
    }

    static void Close(int fd) { ::close(fd); }

    // Splits the request line at its first and its last space, so the target keeps inner spaces:
    // GET /a b HTTP/1.1 gives sp1 3, sp2 8, and target /a b.
    static HttpRequest ParseHead(const std::string& head) {
        HttpRequest req;
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        // Takes the text up to each next CRLF. Lines without a colon are skipped, names are
        // lower-cased, leading spaces of the value are dropped, and a repeated header keeps its
        // last value.
        while (lineEnd != std::string::npos) {
            size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            size_t v = line.find_first_not_of(' ', colon + 1);
            req.headers[name] = v == std::string::npos ? "" : line.substr(v);
        }
        return req;
    }

    Handler handler_;
    int listen_ = -1;
    // Read end and write end of the stop pipe.
    int stop_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    // Joined only by the destructor, and never shrunk before then.
    std::vector<std::thread> connections_;
    std::vector<HttpRequest> requests_;
};

}  // namespace pressa::test
