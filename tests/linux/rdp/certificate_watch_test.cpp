#include "linux/rdp/certificate_watch.h"

#include <string>

#include <gtest/gtest.h>

namespace korvan::rdp {
namespace {

// FreeRDP 2's own lines around a refused changed certificate, and some it
// prints on other occasions that must not count.
constexpr const char* kLogLine =
    "[07:21:06:207] [7561:7562] [ERROR][com.freerdp.crypto] - The host key for 127.0.0.1:3399 "
    "has changed\n";
constexpr const char* kConsoleLine =
    "!!!Certificate for 127.0.0.1:3399 (RDP-Server) has changed!!!\n";

TEST(CertificateWatch, SeesTheChangeInEitherFormAndInAnyPieces) {
    const std::string nameMismatch =
        "[ERROR][com.freerdp.crypto] - @           WARNING: CERTIFICATE NAME MISMATCH!  @\n";
    const std::string tlsFailure =
        "[ERROR][com.freerdp.core] - transport_connect_tls:freerdp_set_last_error_ex "
        "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]\n";
    const struct {
        const char* name;
        std::string output;
        bool changed;
    } cases[] = {
        {"log line", nameMismatch + kLogLine + tlsFailure, true},
        {"console line", std::string("\n") + kConsoleLine + "\nNew Certificate details:\n", true},
        {"last line without its end", std::string(kConsoleLine).substr(0, 61), true},
        {"name mismatch and TLS failure only", nameMismatch + tlsFailure, false},
        {"the words on different lines", "The host key for x\nhas changed\n", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CertificateWatch whole;
        whole.feed(c.output);
        EXPECT_EQ(whole.changed(), c.changed);
        // A pipe may cut the text anywhere.
        CertificateWatch bytes;
        for (char ch : c.output) bytes.feed(std::string_view(&ch, 1));
        EXPECT_EQ(bytes.changed(), c.changed);
    }
}

TEST(CertificateWatch, EndlessLineIsCutNotKept) {
    // Only the start of an overlong line is looked at; the change is still
    // seen in the lines after it.
    CertificateWatch watch;
    watch.feed(std::string(1 << 20, 'x'));
    watch.feed(std::string("The host key for h:1 has changed") + "\n");
    EXPECT_FALSE(watch.changed());
    watch.feed(kLogLine);
    EXPECT_TRUE(watch.changed());
}

}  // namespace
}  // namespace korvan::rdp
