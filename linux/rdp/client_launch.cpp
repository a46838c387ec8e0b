#include "linux/rdp/client_launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "core/connect/profile_builder.h"
#include "core/connect/rdp_file.h"
#include "core/ports/files.h"
#include "linux/rdp/freerdp_options.h"
#include "linux/rdp/rdp_profile.h"

namespace korvan::rdp {
namespace {

namespace fs = std::filesystem;

// Whether `path` names a profile the program wrote for one connection: the
// program's own name pattern, directly in its temporary folder.
bool isOwnProfilePath(const std::string& path, const fs::path& profileFolder) {
    const fs::path given(path);
    if (!isProfileFileName(given.filename().string())) return false;
    std::error_code ec;
    fs::path folder = fs::canonical(given.parent_path().empty() ? "." : given.parent_path(), ec);
    if (ec) return false;
    fs::path temporary = fs::canonical(profileFolder, ec);
    return !ec && folder == temporary;
}

// Profiles lie in the temporary folder, which other users may share. Only
// a regular file of this user that nobody else may change is read (not a
// link, a FIFO, another user's file, or one another user could rewrite
// between its writing and this read). A profile of the program's own is
// removed once read: it holds a sealed password and is made anew for every
// connection. The file removed is the one read, still under that name.
Result<std::string> takeProfile(const std::string& path, bool removeOnceRead) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        return makeError(err == ENOENT ? ErrorCode::NotFound : ErrorCode::Io,
                         "cannot read the profile " + path + ": " +
                             (err == ELOOP ? "it is a symbolic link" : std::strerror(err)));
    }
    struct stat st;
    std::string refusal;
    if (::fstat(fd, &st) != 0)
        refusal = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        refusal = "it is not a regular file";
    else if (st.st_uid != ::geteuid())
        refusal = "it belongs to another user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        refusal = "other users may write it";
    else if (st.st_size > Files::kMostBytes)
        refusal = "it is too large";
    if (!refusal.empty()) {
        ::close(fd);
        return makeError(ErrorCode::Invalid, "refusing the profile " + path + ": " + refusal);
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return makeError(ErrorCode::Io,
                             "cannot read the profile " + path + ": " + std::strerror(err));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    struct stat now;
    if (removeOnceRead && ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)
        ::unlink(path.c_str());
    return text;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

Result<ClientLaunch> prepareLaunch(std::span<const std::string> args, Protection& protection,
                                   const fs::path& profileFolder) {
    auto command = parseClientArguments(args);
    if (!command) return command.error();
    const std::string& path = command.value().profilePath;
    auto fail = [&](const Error& e) { return makeError(e.code, path + ": " + e.detail); };

    auto text = takeProfile(path, isOwnProfilePath(path, profileFolder));
    if (!text) return text.error();
    auto connection = readConnection(parseRdpFile(text.value()));
    if (!connection) return fail(connection.error());
    // Without "/u:" FreeRDP asks for a user name first, and would read the
    // password from standard input as that name and send it to the server.
    if (blank(connection.value().user))
        return fail(makeError(ErrorCode::Invalid, "the profile names no user"));
    auto password = unsealPassword(connection.value().passwordBlob, protection);
    if (!password) return fail(password.error());
    return ClientLaunch{freerdpArguments(connection.value(), command.value().session),
                        std::move(password.value()), connection.value().host,
                        connection.value().port};
}

}  // namespace korvan::rdp
