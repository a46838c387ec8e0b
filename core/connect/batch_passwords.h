#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/base/result.h"
#include "core/connect/password_cache.h"
#include "core/connect/password_command.h"
#include "core/ports/command_runner.h"

namespace korvan {

// The passwords of one batch of connections (connect selected, connect
// all): each account's command runs at most once per batch, at the first
// row of that account, and every row of the account gets the same secret,
// or the same error, so that fifty rows of a failing or slow command cost
// one failure and one timeout, not fifty. A password the cache holds is
// taken from it without a run; one a command gives is put into it for the
// command's cacheSeconds.
//
// The command is told about the first row it runs for; later rows of the
// account share that answer. The secrets live until the last holder lets
// go of them: the batch, once it is destroyed, holds none.
//
// Thread-safe: rows may be asked for from several workers; a second worker
// asking for an account whose command is running waits for that run.
class BatchPasswords {
public:
    using Password = std::shared_ptr<const SecretBytes>;

    // Both must outlive the batch.
    BatchPasswords(CommandRunner& commandRunner, PasswordCache& passwordCache);

    // The password for one row of account `account` (GBK). A cancel is not
    // remembered: the next row asks again (and sees its own stop token).
    // Thread: any worker thread; it blocks while the command runs.
    Result<Password> passwordFor(const std::string& account, const PasswordCommand& command,
                                 const PasswordTarget& target, std::stop_token stop);

private:
    struct Answer {
        std::mutex running;  // held while the account's command runs
        bool known = false;
        Password password;
        Error error;
    };

    CommandRunner& runner;
    PasswordCache& cache;
    std::mutex lock;  // guards `answers` (not the answers themselves)
    std::map<std::string, std::shared_ptr<Answer>> answers;
};

}  // namespace korvan
