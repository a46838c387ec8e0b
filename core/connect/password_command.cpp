#include "core/connect/password_command.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "core/base/unicode.h"

namespace korvan {
namespace {

std::string message(TextId id) { return std::string(textUtf8(id)); }

Error unsafeField() {
    return makeError(ErrorCode::Invalid, message(TextId::PasswordCommandUnsafeField));
}

// Each field as UTF-8, with the name it has on standard input and in the
// environment. nullopt when a field may not be handed over.
struct NamedField {
    const char* key;
    const char* variable;
    std::string utf8;
};

Result<std::vector<NamedField>> namedFields(PasswordFormat format, const PasswordTarget& target) {
    std::vector<NamedField> fields = {
        {"host", "KORVAN_HOST", target.host},         {"port", "KORVAN_PORT", target.port},
        {"username", "KORVAN_USER", target.username}, {"account", "KORVAN_ACCOUNT", target.account},
        {"group", "KORVAN_GROUP", target.group},
    };
    for (auto& field : fields) {
        if (field.utf8.find('\0') != std::string::npos) return unsafeField();
        if (format == PasswordFormat::Git && field.utf8.find_first_of("\r\n") != std::string::npos)
            return unsafeField();
        // A cell that is not valid GBK still reaches the program, with what
        // cannot be read replaced: the program decides what to do with it.
        field.utf8 = gbkToUtf8Lenient(field.utf8);
    }
    return fields;
}

std::string_view asText(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Error noPassword() {
    return makeError(ErrorCode::Format, message(TextId::PasswordCommandNoPassword));
}
Error tooLong() { return makeError(ErrorCode::TooLarge, message(TextId::PasswordCommandTooLong)); }
Error badText() { return makeError(ErrorCode::Format, message(TextId::PasswordCommandBadText)); }

// Drops the "\r" of a "\r\n" whose "\n" the caller already left out.
std::string_view withoutCarriageReturn(std::string_view line, bool hadLineFeed) {
    if (hadLineFeed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Where the password lies in the output, before any conversion.
Result<std::string_view> passwordBytes(PasswordFormat format, std::string_view output,
                                       bool truncated) {
    if (format == PasswordFormat::Line) {
        const size_t end = output.find('\n');
        // A first line that does not end inside the buffer is longer than
        // the buffer, which is longer than any password taken.
        if (end == std::string_view::npos && truncated) return tooLong();
        std::string_view line =
            withoutCarriageReturn(output.substr(0, end), end != std::string_view::npos);
        if (line.empty()) return noPassword();
        if (line.size() > kMaxPasswordBytes) return tooLong();
        return line;
    }
    // Git reads a helper's answer up to its end or an empty line; a key
    // given twice takes its last value.
    std::optional<std::string_view> found;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = output.find('\n', at);
        const bool complete = end != std::string_view::npos;
        std::string_view line = withoutCarriageReturn(
            output.substr(at, complete ? end - at : std::string_view::npos), complete);
        if (line.empty()) break;
        if (line.starts_with("password=")) {
            // A line cut off by the buffer's end is no value at all.
            if (!complete && truncated) return tooLong();
            found = line.substr(std::strlen("password="));
        }
        if (!complete) break;
        at = end + 1;
    }
    if (!found || found->empty()) return noPassword();
    if (found->size() > kMaxPasswordBytes) return tooLong();
    return *found;
}

// `bytes` as GBK in locked memory, converted character by character so that
// no whole copy of the password lands in ordinary memory; each piece is
// wiped as soon as it is copied.
// TODO: the codec's own scratch buffer for one non-ASCII character is freed
// without being wiped; only a secret-aware codec would close that.
Result<SecretBytes> toGbkSecret(std::string_view bytes, bool utf8) {
    // GBK is never longer than the UTF-8 it comes from, nor than itself.
    auto scratch = SecretBytes::allocate(bytes.size());
    if (!scratch) return scratch.error();
    size_t used = 0;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            scratch.value().data()[used++] = lead;
            ++i;
            continue;
        }
        size_t n = utf8 ? utf8SequenceLength(lead) : (isGbkLeadByte(lead) && lead != 0xFF ? 2 : 1);
        if (i + n > bytes.size()) return badText();
        const std::string_view piece = bytes.substr(i, n);
        std::optional<std::string> gbkPiece;
        if (utf8) {
            gbkPiece = utf8ToGbk(piece);
        } else if (auto checked = gbkToUtf16(piece)) {
            wipe(checked->data(), checked->size() * sizeof(char16_t));
            gbkPiece = std::string(piece);
        }
        if (!gbkPiece || gbkPiece->size() > n) {
            if (gbkPiece) wipe(*gbkPiece);
            return badText();
        }
        std::memcpy(scratch.value().data() + used, gbkPiece->data(), gbkPiece->size());
        used += gbkPiece->size();
        wipe(*gbkPiece);
        i += n;
    }
    if (used == scratch.value().size()) return std::move(scratch.value());
    auto exact = SecretBytes::allocate(used);
    if (!exact) return exact.error();
    std::memcpy(exact.value().data(), scratch.value().data(), used);
    return std::move(exact.value());
}

// The program's first error line as one line of UTF-8 for a message: UTF-8
// when it is (a sequence cut by the runner's length limit left out), else
// GBK, and control characters as blanks.
std::string shownErrorLine(std::string_view line) {
    std::string text;
    if (isValidUtf8(line)) {
        text = line;
    } else {
        size_t start = line.size();
        while (start > 0 && line.size() - start < 3 &&
               (static_cast<unsigned char>(line[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0 && isValidUtf8(line.substr(0, start - 1)) &&
            start - 1 + utf8SequenceLength(static_cast<unsigned char>(line[start - 1])) >
                line.size())
            text = line.substr(0, start - 1);
        else
            text = gbkToUtf8Lenient(line);
    }
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

}  // namespace

Result<std::string> passwordCommandInput(PasswordFormat format, const PasswordTarget& target) {
    auto fields = namedFields(format, target);
    if (!fields) return fields.error();
    std::string block = "protocol=rdp\n";
    for (const auto& field : fields.value())
        block += std::string(field.key) + "=" + field.utf8 + "\n";
    block += "\n";
    return block;
}

Result<std::vector<std::pair<std::string, std::string>>> passwordCommandEnvironment(
    PasswordFormat format, const PasswordTarget& target) {
    auto fields = namedFields(format, target);
    if (!fields) return fields.error();
    std::vector<std::pair<std::string, std::string>> variables;
    for (auto& field : fields.value())
        variables.emplace_back(field.variable, std::move(field.utf8));
    return variables;
}

Result<CommandRequest> passwordCommandRequest(const PasswordCommand& command,
                                              const PasswordTarget& target) {
    if (command.argv.empty() || command.argv.front().empty())
        return makeError(ErrorCode::Invalid, message(TextId::PasswordCommandMissing));
    CommandRequest request;
    for (const auto& argument : command.argv) {
        auto utf8 = gbkToUtf8(argument);
        if (!utf8 || utf8->find('\0') != std::string::npos)
            return makeError(ErrorCode::Invalid, message(TextId::PasswordCommandCannotStart) +
                                                     gbkToUtf8Lenient(command.argv.front()));
        request.argv.push_back(std::move(*utf8));
    }
    auto input = passwordCommandInput(command.format, target);
    if (!input) return input.error();
    request.input = std::move(input.value());
    auto environment = passwordCommandEnvironment(command.format, target);
    if (!environment) return environment.error();
    request.environment = std::move(environment.value());
    request.timeout = std::chrono::seconds(std::max(command.timeoutSeconds, 1));
    return request;
}

Result<SecretBytes> passwordFromOutput(const PasswordCommand& command,
                                       std::span<const unsigned char> output, bool truncated) {
    auto bytes = passwordBytes(command.format, asText(output), truncated);
    if (!bytes) return bytes.error();
    return toGbkSecret(bytes.value(), command.utf8Output);
}

Result<SecretBytes> runPasswordCommand(CommandRunner& runner, const PasswordCommand& command,
                                       const PasswordTarget& target, std::stop_token stop) {
    auto request = passwordCommandRequest(command, target);
    if (!request) return request.error();
    auto buffer = SecretBytes::allocate(kPasswordOutputLimit);
    if (!buffer) return buffer.error();
    auto outcome =
        runner.run(request.value(), std::span(buffer.value().data(), buffer.value().size()), stop);
    if (!outcome) {
        if (stop.stop_requested())
            return makeError(ErrorCode::Failed, message(TextId::PasswordCommandCancelled));
        if (outcome.error().code == ErrorCode::Busy)
            return makeError(ErrorCode::Busy, message(TextId::PasswordCommandTimedOut));
        return makeError(outcome.error().code, message(TextId::PasswordCommandCannotStart) +
                                                   request.value().argv.front());
    }
    const CommandOutcome& ended = outcome.value();
    if (ended.exitStatus != 0) {
        std::string shown = message(TextId::PasswordCommandExitPrefix) +
                            std::to_string(ended.exitStatus) +
                            message(TextId::PasswordCommandExitSuffix);
        if (std::string line = shownErrorLine(ended.errorLine); !line.empty()) shown += "：" + line;
        return makeError(ErrorCode::Failed, std::move(shown));
    }
    const size_t size = std::min(ended.outputSize, buffer.value().size());
    return passwordFromOutput(command, std::span<const unsigned char>(buffer.value().data(), size),
                              ended.outputTruncated);
}

Result<SecretBytes> copySecret(const SecretBytes& secret) {
    auto copy = SecretBytes::allocate(secret.size());
    if (!copy) return copy.error();
    if (secret.size() > 0) std::memcpy(copy.value().data(), secret.data(), secret.size());
    return copy;
}

}  // namespace korvan
