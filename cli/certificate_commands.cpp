// forget-cert: the way to accept a server's new certificate. The RDP client
// stand-in trusts a server's certificate on first use and refuses a changed
// one; after the administrator has made sure the change is expected, this
// forgets the old one so that the next connection records the new one.
#include <iostream>
#include <optional>

#include "cli/context.h"
#include "core/base/ascii.h"
#include "core/base/paths.h"
#include "linux/rdp/known_hosts.h"

namespace korvan::cli {
namespace {

constexpr unsigned kRdpPort = 3389;

// ADDRESS is a host, or a host and a port as in a host row ("srv:3390");
// PORT, when given, is the port and ADDRESS only the host. An IPv6 literal
// keeps its brackets, as the stand-in hands it to FreeRDP.
int forgetCertificate(Context& context, std::string address, const std::string& portArgument) {
    std::optional<uint16_t> port = kRdpPort;
    size_t colon = address.rfind(':');
    const bool bracketed = address.starts_with('[');
    if (!portArgument.empty()) {
        port = parsePort(portArgument);
    } else if (colon != std::string::npos &&
               (bracketed ? colon > 0 && address[colon - 1] == ']' : address.find(':') == colon)) {
        port = parsePort(address.substr(colon + 1));
        address.resize(colon);
    }
    if (!port) return fail("the port must be a number from 1 to 65535");
    if (address.empty() || address.find_first_of(" \t\r\n") != std::string::npos)
        return fail("the address must be a host name or an IP address");
    auto path = rdp::knownHostsPath();
    if (!path) return fail(path.error().detail);
    const std::string where = printable(pathToUtf8(path.value()));
    const std::string host = printable(address) + ":" + std::to_string(*port);
    auto removed = rdp::forgetHost(context.files(), path.value(), address, *port);
    if (!removed)
        return fail("cannot forget the certificate of " + host + ": " +
                    printable(removed.error().detail));
    if (removed.value() == 0)
        return fail("nothing to forget: no certificate of " + host + " is recorded in " + where);
    std::cout << "forgot the certificate of " << host << "; the next connection records the one "
              << "it is shown\n";
    return 0;
}

}  // namespace

void addCertificateCommands(CLI::App& app, Context& context) {
    auto* cmd = app.add_subcommand(
        "forget-cert",
        "forget the server certificate FreeRDP recorded for a host, to accept its new one");
    static std::string address;
    static std::string port;
    cmd->add_option("ADDRESS", address, "host, or host:port as in the host list")->required();
    cmd->add_option("PORT", port, "port (3389 when neither this nor ADDRESS gives one)");
    cmd->callback([&context] { context.exitCode = forgetCertificate(context, address, port); });
}

}  // namespace korvan::cli
