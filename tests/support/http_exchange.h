// Raw HTTP/1.1 exchanges with a server on 127.0.0.1, byte for byte as a
// browser or an attacker would send them, with the answers as they came.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace osmerin::testing {

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // The header's value, "" when it was not sent.
    std::string header(const std::string& name) const;
    bool has(const std::string& name) const;
};

// A connected socket, from the loopback address `from` when given, or -1.
int connectTo(int port, const char* from = nullptr);

// Reads until the server closes the connection (`closed`) or `patience`
// passes without a byte.
struct Received {
    std::string bytes;
    bool closed = false;
};
Received readUntilClosed(int fd, int patienceSeconds);

// Sends `bytes` and reads until the server closes the connection (or 10 s
// pass without a byte).
std::string exchange(int port, const std::string& bytes);

// The answers one after another in `raw`, framed by their Content-Length;
// a 304, and an answer whose request in `methods` (by position) was HEAD,
// have no body.
std::vector<Answer> parseAnswers(const std::string& raw,
                                 const std::vector<std::string>& methods = {});

// One request on a connection of its own: "Connection: close" is added.
std::optional<Answer> request(int port, const std::string& method, const std::string& target,
                              const std::string& extraHeaders = "");
inline std::optional<Answer> get(int port, const std::string& target,
                                 const std::string& extraHeaders = "") {
    return request(port, "GET", target, extraHeaders);
}

}  // namespace osmerin::testing
