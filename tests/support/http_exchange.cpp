/*
 * Plays an HTTP client over a plain socket and takes the replies apart. A request is joined into
 * one string, sent on a fresh connection by exchange and read back until the server closes or goes
 * quiet; parseAnswers then cuts the raw bytes into Answer values. Header names are lowered both
 * when stored and when looked up, so lookups ignore case.
 */
#include "tests/support/http_exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sstream>

#include "tests/support/loopback_server.h"

namespace osmerin::testing {
namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

}  // namespace

std::string Answer::header(const std::string& name) const {
    const auto at = headers.find(lower(name));
    return at == headers.end() ? "" : at->second;
}

bool Answer::has(const std::string& name) const {
    return headers.count(lower(name)) > 0;
}

int connectTo(int port, const char* from) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from != nullptr) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        // The source port is still 0 from the braces, so the kernel picks one and only the address
        // is fixed.
        if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The timeout covers each read, so it starts afresh whenever bytes arrive. Running out of time
// leaves closed false, while a reset counts as closed just like an orderly end.
Received readUntilClosed(int fd, int patienceSeconds) {
    timeval patience{patienceSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    Received received;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            received.bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        received.closed = n == 0 || errno == ECONNRESET;
        return received;
    }
}

std::string exchange(int port, const std::string& bytes) {
    const int fd = connectTo(port);
    if (fd < 0) return "";
    sendAll(fd, bytes);
    std::string raw = readUntilClosed(fd, 10).bytes;
    close(fd);
    return raw;
}

// Stops at the first stretch without a full head or an "HTTP/" start, keeping the answers already
// cut.
std::vector<Answer> parseAnswers(const std::string& raw, const std::vector<std::string>& methods) {
    std::vector<Answer> answers;
    for (std::size_t at = 0; at < raw.size();) {
        const auto end = raw.find("\r\n\r\n", at);
        if (end == std::string::npos || raw.compare(at, 5, "HTTP/") != 0) break;
        Answer answer;
        std::istringstream head(raw.substr(at, end - at));
        std::string line;
        std::getline(head, line);
        // The nine characters of "HTTP/1.1 " come before the three digits.
        answer.status = std::stoi(line.substr(9, 3));
        while (std::getline(head, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            answer.headers[lower(line.substr(0, colon))] = value;
        }
        at = end + 4;
        // The number of answers stored so far is the position of the one being parsed, so methods
        // must follow the order of the requests.
        const bool toHead = answers.size() < methods.size() && methods[answers.size()] == "HEAD";
        // Without a Content-Length the body runs to the end of raw. A length of 500 with 120 bytes
        // left gives 120, so a cut-off body comes back short.
        std::size_t length = raw.size() - at;
        if (toHead || answer.status == 304) {
            length = 0;
        } else if (answer.has("Content-Length")) {
            length = std::min<std::size_t>(std::stoull(answer.header("Content-Length")), length);
        }
        answer.body = raw.substr(at, length);
        at += length;
        answers.push_back(std::move(answer));
    }
    return answers;
}

std::optional<Answer> request(int port, const std::string& method, const std::string& target,
                              const std::string& extraHeaders) {
    // Asking for the close lets the read end when the server hangs up, not after 10 s of silence.
    const auto answers =
        parseAnswers(exchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                        extraHeaders + "Connection: close\r\n\r\n"),
                     {method});
    if (answers.empty()) return std::nullopt;
    return answers.front();
}

}  // namespace osmerin::testing
