#include "core/transfer/export_formats.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/base/unicode.h"
#include "core/connect/profile_target.h"
#include "core/connect/rdp_file.h"
#include "core/settings/setting_rules.h"
#include "core/store/host_address.h"
#include "core/store/text_rules.h"
#include "core/transfer/csv_format.h"

namespace korvan {
namespace {

std::string utf8(std::string_view gbkText) { return gbkToUtf8Lenient(gbkText); }

// The longest name an exported profile gets before its suffix.
constexpr size_t kMostNameBytes = 200;

// A group of the RDCMan file: its servers and subgroups in the order the
// list first names them.
struct RdgGroup {
    std::string name;
    std::vector<int> servers;
    std::vector<std::unique_ptr<RdgGroup>> groups;

    RdgGroup& sub(const std::string& subName) {
        for (auto& g : groups)
            if (g->name == subName) return *g;
        groups.push_back(std::make_unique<RdgGroup>());
        groups.back()->name = subName;
        return *groups.back();
    }
};

void writeServer(std::string& out, const HostList& list, int row, const std::string& indent) {
    AddressParts address = profileAddress(list.cellText(row, kColumnAddress));
    std::string user = utf8(list.cellText(row, kColumnUser));
    std::string domain;
    if (size_t slash = user.find('\\'); slash != std::string::npos) {
        domain = user.substr(0, slash);
        user.erase(0, slash + 1);
    }
    out += indent + "<server>\r\n";
    out += indent + "  <properties>\r\n";
    out += indent + "    <displayName>" + xmlEscapeUtf8(utf8(list.cellText(row, kColumnNote))) +
           "</displayName>\r\n";
    out += indent + "    <name>" + xmlEscapeUtf8(utf8(address.host)) + "</name>\r\n";
    out += indent + "  </properties>\r\n";
    if (!user.empty() || !domain.empty()) {
        out += indent + "  <logonCredentials inherit=\"None\">\r\n";
        out += indent + "    <profileName scope=\"Local\">Custom</profileName>\r\n";
        out += indent + "    <userName>" + xmlEscapeUtf8(user) + "</userName>\r\n";
        out += indent + "    <password />\r\n";
        out += indent + "    <domain>" + xmlEscapeUtf8(domain) + "</domain>\r\n";
        out += indent + "  </logonCredentials>\r\n";
    }
    if (address.port != kDefaultRdpPort) {
        out += indent + "  <connectionSettings inherit=\"None\">\r\n";
        out += indent + "    <port>" + xmlEscapeUtf8(utf8(address.port)) + "</port>\r\n";
        out += indent + "  </connectionSettings>\r\n";
    }
    out += indent + "</server>\r\n";
}

void writeGroup(std::string& out, const HostList& list, const RdgGroup& group,
                const std::string& indent) {
    for (int row : group.servers) writeServer(out, list, row, indent);
    for (const auto& g : group.groups) {
        out += indent + "<group>\r\n";
        out += indent + "  <properties>\r\n";
        out += indent + "    <expanded>True</expanded>\r\n";
        out += indent + "    <name>" + xmlEscapeUtf8(utf8(g->name)) + "</name>\r\n";
        out += indent + "  </properties>\r\n";
        writeGroup(out, list, *g, indent + "  ");
        out += indent + "</group>\r\n";
    }
}

}  // namespace

std::string exportGroupOf(const HostList& list, int row) {
    return list.cellText(row, kColumnGroup);
}

std::string exportCsv(const HostList& list, std::span<const int> rows, bool passwords) {
    std::string out(kUtf8Bom);
    std::vector<std::string> cells = {kCsvNote, kCsvAddress, kCsvUser};
    if (passwords) cells.emplace_back(kCsvPassword);
    cells.emplace_back(kCsvGroup);
    out += csvRecord(cells);
    for (int row : rows) {
        cells.clear();
        cells.push_back(formulaSafe(utf8(list.cellText(row, kColumnNote))));
        cells.push_back(formulaSafe(utf8(list.cellText(row, kColumnAddress))));
        cells.push_back(formulaSafe(utf8(list.cellText(row, kColumnUser))));
        if (passwords) cells.push_back(formulaSafe(utf8(list.cellText(row, kColumnPassword))));
        cells.push_back(formulaSafe(utf8(exportGroupOf(list, row))));
        out += csvRecord(cells);
    }
    return out;
}

std::string exportRdg(const HostList& list, std::span<const int> rows, std::string_view name) {
    RdgGroup top;
    for (int row : rows) {
        RdgGroup* at = &top;
        for (const auto& part : SplitText(exportGroupOf(list, row), "/"))
            if (!part.empty()) at = &at->sub(part);
        at->servers.push_back(row);
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    out += "<RDCMan programVersion=\"2.7\" schemaVersion=\"3\">\r\n";
    out += "  <file>\r\n";
    out += "    <credentialsProfiles />\r\n";
    out += "    <properties>\r\n";
    out += "      <expanded>True</expanded>\r\n";
    out += "      <name>" + xmlEscapeUtf8(name) + "</name>\r\n";
    out += "    </properties>\r\n";
    writeGroup(out, list, top, "    ");
    out += "  </file>\r\n";
    out += "  <connected />\r\n  <favorites />\r\n  <recentlyUsed />\r\n";
    out += "</RDCMan>\r\n";
    return out;
}

std::string exportRdpProfile(const SessionSettings& settings, const HostList& list, int row,
                             Protection* protection) {
    std::string text = rdpProfileText(settings, profileTargetOf(list, row, protection));
    // The note whole, which a file name cannot always carry (too long for
    // the file system, characters it refuses). The RDP clients pass over
    // names they do not know. A note of several lines would break the
    // line; its file name stands for it then.
    const std::string& note = list.cellText(row, kColumnNote);
    if (!note.empty() && note.find_first_of("\r\n") == std::string::npos)
        text += "\r\n" + std::string(kRdpNoteKey) + ":s:" + note;
    std::string out(kUtf16LeBom);
    auto wide = gbkToUtf16(text);
    std::u16string units = wide ? std::move(*wide) : *utf8ToUtf16(gbkToUtf8Lenient(text));
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::vector<std::string> exportRdpFileNames(const HostList& list, std::span<const int> rows) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (int row : rows) {
        std::string base = utf8(list.cellText(row, kColumnNote));
        if (base.empty()) base = utf8(list.cellText(row, kColumnAddress));
        for (char& c : base) {
            auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
                c = '_';
        }
        // Names are at most 255 bytes on most file systems (255 UTF-16
        // units on Windows): a long note is cut at a whole character, with
        // room left for " (n).rdp".
        if (base.size() > kMostNameBytes) {
            size_t cut = kMostNameBytes;
            while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
            base.resize(cut);
        }
        // A name of dots or with trailing blanks or dots is refused or
        // changed by Windows.
        while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
        if (base.empty()) base = "host";
        std::string name = base + ".rdp";
        // Windows compares file names without regard to case.
        for (int n = 2; taken.count(asciiLower(name)); ++n)
            name = base + " (" + std::to_string(n) + ").rdp";
        taken.insert(asciiLower(name));
        names.push_back(std::move(name));
    }
    return names;
}

std::string exportJson(const SessionSettings& settings, const HostList& list,
                       std::span<const int> rows, bool passwords, bool protectedFile) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& f : storedFields())
        if (passwords || f.member != &SessionSettings::startupPassword)
            fields[std::string(f.name)] = utf8(settings.*(f.member));
    // The check's settings as they take effect: an unset one is its default.
    fields["checkRate"] = std::to_string(checkRate(settings));
    fields["checkRdp"] = checkAsksRdp(settings) ? "1" : "0";
    nlohmann::ordered_json hosts = nlohmann::ordered_json::array();
    for (int r : rows) {
        nlohmann::ordered_json h;
        // The row's number in the whole list, so that a script can hand it
        // to the commands that take rows.
        h["row"] = r + 1;
        h["note"] = utf8(list.cellText(r, kColumnNote));
        h["address"] = utf8(list.cellText(r, kColumnAddress));
        h["user"] = utf8(list.cellText(r, kColumnUser));
        h["group"] = utf8(list.cellText(r, kColumnGroup));
        // Only on rows that reference an account, so that the output of a
        // list without accounts keeps its form.
        if (!list.accountOf(r).empty()) h["account"] = utf8(list.accountOf(r));
        if (passwords) h["password"] = utf8(list.cellText(r, kColumnPassword));
        hosts.push_back(std::move(h));
    }
    nlohmann::ordered_json out;
    out["protected"] = protectedFile;
    out["settings"] = std::move(fields);
    out["hosts"] = std::move(hosts);
    return out.dump(2);
}

}  // namespace korvan
