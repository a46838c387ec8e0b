#pragma once

#include <string>
#include <string_view>

namespace korvan::rdp {

// Reads FreeRDP's output as it passes and notes whether FreeRDP refused
// the server because its certificate differs from the one recorded on the
// first connection. FreeRDP 2 says so only in text: its log line "The host
// key for HOST:PORT has changed" on standard error, and its console
// client's "!!!Certificate for HOST:PORT (...) has changed!!!" on standard
// output; its exit status is the one of any failed TLS connection. Either
// text is enough, so a quietened log still counts.
class CertificateWatch {
public:
    // The next bytes of one output stream, in order; lines may arrive in
    // any number of pieces. One watch per stream.
    void feed(std::string_view bytes);
    // Whether FreeRDP said so in what was fed, a last line without its
    // line end included.
    bool changed() const;

private:
    std::string partial;  // the start of a line whose end has not come yet
    bool seenChange = false;
};

}  // namespace korvan::rdp
