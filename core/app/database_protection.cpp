/*
 * Gets the key of a protected Remote.db and carries out the protection commands: turning
 * protection on or off, changing its password and keeping the file key in a vault on this
 * computer. keyAtStart() and keyForCopy() try a key kept in the vault first and only then ask for
 * a password, which unlockEnvelope() turns into the key. Each command that writes hands the
 * store's save result to AppShell::reportSave() before adding its own notice. keptHere records
 * that the vault holds the key of the open file; it decides the Remember mark and whether a
 * changed password's key replaces the kept one.
 */
#include "core/app/database_protection.h"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/base/texts.h"
#include "core/store/protection_password.h"

namespace korvan {
namespace {

// Spans of kFileKeySize bytes go to the vault, which works in kKeySize; the two must agree or a
// span would be the wrong length.
static_assert(KeyVault::kKeySize == kFileKeySize);

// Wipes a typed password when it goes out of scope, whichever way.
class TypedSecret {
public:
    explicit TypedSecret(std::optional<std::string> typed) : text(std::move(typed)) {}
    ~TypedSecret() {
        if (text) wipe(*text);
    }
    // Not copyable, so a typed password lives in one object and is wiped once, when that object
    // ends.
    TypedSecret(const TypedSecret&) = delete;
    TypedSecret& operator=(const TypedSecret&) = delete;
    bool given() const { return text.has_value(); }
    // Only valid after given() returned true; every caller checks that first.
    const std::string& value() const { return *text; }

private:
    std::optional<std::string> text;
};

}  // namespace

DatabaseProtection::DatabaseProtection(Ports protectionPorts, ConfigStore& configStore,
                                       AppShell& appShell, SessionSettings& sessionSettings,
                                       HostList& hostList, KdfParams params)
    : ports(std::move(protectionPorts)),
      store(configStore),
      shell(appShell),
      settings(sessionSettings),
      hosts(hostList),
      kdf(params) {}

void DatabaseProtection::notice(TextId id, Dialogs::Icon icon) {
    ports.dialogs.messageBox(text(id), icon, Dialogs::Buttons::Ok);
}

// Gives no key when the secret buffer cannot be allocated, when the vault holds nothing under
// `id`, or when its key fails to open `sealed`; the caller then asks for the password.
std::optional<FileKey> DatabaseProtection::keptKeyFor(std::string_view sealed,
                                                      const std::string& id) {
    auto kept = SecretBytes::allocate(kFileKeySize);
    if (!kept) return std::nullopt;
    // A kept key that no longer opens the file (a copy of another file
    // with the same salt cannot be, but a damaged one can) is no reason to
    // refuse the password.
    if (ports.vault.fetch(
            id, std::span<unsigned char, kFileKeySize>(kept.value().data(), kFileKeySize)) &&
        keyOpens(sealed, kept.value()))
        return std::move(kept.value());
    return std::nullopt;
}

// A missing file id ends here with its error, before anything is asked. A kept key that opens the
// file sets keptHere, so the Remember mark shows it. Cancelling the prompt counts as a wrong
// password.
Result<FileKey> DatabaseProtection::keyAtStart(std::string_view sealed) {
    auto id = sealedFileId(sealed);
    if (!id) return id.error();
    // From here on this process holds keys and then the hosts' passwords.
    ports.processes.keepOutOfCoreDumps();
    if (auto kept = keptKeyFor(sealed, id.value())) {
        keptHere = true;
        return std::move(*kept);
    }
    const std::string& prompt = text(TextId::StartupPasswordPrompt);
    TypedSecret typed(ports.dialogs.askMaskedText(prompt, prompt));
    if (!typed.given()) return makeError(ErrorCode::WrongPassword, "no password was given");
    return unlockEnvelope(sealed, typed.value());
}

// The same steps as keyAtStart(), with a prompt of its own, but keptHere is left alone whichever
// way the key is found.
Result<FileKey> DatabaseProtection::keyForCopy(std::string_view sealed) {
    auto id = sealedFileId(sealed);
    if (!id) return id.error();
    ports.processes.keepOutOfCoreDumps();
    if (auto kept = keptKeyFor(sealed, id.value())) return std::move(*kept);
    TypedSecret typed(ports.dialogs.askMaskedText(text(TextId::MenuProtectDatabase),
                                                  text(TextId::ConflictCopyPasswordPrompt)));
    if (!typed.given()) return makeError(ErrorCode::WrongPassword, "no password was given");
    return unlockEnvelope(sealed, typed.value());
}

void DatabaseProtection::showMarks() {
    // Without a markItem callback there are no marks to update.
    if (!ports.markItem) return;
    ports.markItem(Command::ProtectDatabase, store.isProtected());
    // Remember is marked only while the file is protected and its key is in the vault.
    ports.markItem(Command::RememberOnThisComputer, store.isProtected() && keptHere);
}

bool DatabaseProtection::acceptable(std::string_view password) {
    if (auto refusal = refuseProtectionPassword(password)) {
        notice(*refusal, Dialogs::Icon::Warning);
        return false;
    }
    return true;
}

// The first password is checked against the rules before the repeat is asked for. On a cancel, a
// refusal or a mismatch it returns false and leaves `typed` unchanged.
bool DatabaseProtection::askNewPassword(std::string& typed) {
    const std::string& title = text(TextId::MenuProtectDatabase);
    TypedSecret first(ports.dialogs.askMaskedText(title, text(TextId::ProtectNewPassword)));
    if (!first.given() || !acceptable(first.value())) return false;
    TypedSecret second(ports.dialogs.askMaskedText(title, text(TextId::ProtectRepeatPassword)));
    if (!second.given()) return false;
    if (second.value() != first.value()) {
        notice(TextId::ProtectPasswordMismatch, Dialogs::Icon::Warning);
        return false;
    }
    typed = first.value();
    return true;
}

void DatabaseProtection::ProtectDatabase() {
    if (store.isProtected()) {
        removeProtection();
    } else {
        protect();
    }
    showMarks();
}

void DatabaseProtection::protect() {
    std::string password;
    password.reserve(kMostProtectionPasswordBytes + 1);  // no copy left behind by growing
    if (!askNewPassword(password)) return;
    // From here the password is wiped however protect() returns, including when the user answers
    // No to the warning.
    TypedSecret held(std::move(password));
    if (ports.dialogs.messageBox(text(TextId::ProtectWarning), Dialogs::Icon::Warning,
                                 Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    ports.processes.keepOutOfCoreDumps();
    auto saved = store.saveProtected(settings, hosts, held.value(), kdf);
    // After a save under the new password the mark is cleared, so Remember shows off until the
    // user keeps the key again.
    if (saved) keptHere = false;
    // A failed save is told by reportSave() and then followed by ProtectNeedsSavedFile; a save
    // that went beside a changed file is not plain success, so ProtectDone is not shown.
    const bool plainSuccess = shell.reportSave(saved, false);
    if (!saved) {
        notice(TextId::ProtectNeedsSavedFile, Dialogs::Icon::Warning);
    } else if (plainSuccess) {
        notice(TextId::ProtectDone);
    }
}

void DatabaseProtection::removeProtection() {
    if (ports.dialogs.messageBox(text(TextId::UnprotectQuestion), Dialogs::Icon::Warning,
                                 Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    const std::string& prompt = text(TextId::StartupPasswordPrompt);
    {
        TypedSecret typed(ports.dialogs.askMaskedText(prompt, prompt));
        if (!typed.given()) return;
        if (!store.passwordOpens(typed.value())) {
            ports.dialogs.messageBox(text(TextId::WrongPassword), Dialogs::Icon::None,
                                     Dialogs::Buttons::Ok);
            return;
        }
    }
    // Read while the file is still protected, so the old key's vault entry can be forgotten once
    // the plain save succeeds.
    const std::string id = store.fileId();
    auto saved = store.saveUnprotected(settings, hosts);
    const bool plainSuccess = shell.reportSave(saved, false);
    if (!saved) return;
    // The kept key opens nothing any more.
    static_cast<void>(ports.vault.forget(id));
    keptHere = false;
    // Optional callback; left out when no one needs to hear of it.
    if (ports.protectionRemoved) ports.protectionRemoved();
    if (plainSuccess) notice(TextId::UnprotectDone);
}

// The first entry comes in already typed and is checked here; the repeat is asked for only when it
// passes the rules.
void DatabaseProtection::ChangePassword(std::string_view typed) {
    if (!acceptable(typed)) return;
    TypedSecret again(ports.dialogs.askMaskedText(text(TextId::MenuSetPassword),
                                                  text(TextId::ProtectRepeatPassword)));
    if (!again.given()) return;
    if (again.value() != typed) {
        notice(TextId::ProtectPasswordMismatch, Dialogs::Icon::Warning);
        return;
    }
    // Taken before the change so the old vault entry can be forgotten once the new key is stored
    // under store.fileId().
    const std::string oldId = store.fileId();
    auto saved = store.changePassword(settings, hosts, typed);
    const bool plainSuccess = shell.reportSave(saved, false);
    if (!saved) return;
    // A key kept here is replaced by the new one in the same step, so the
    // next start still opens without asking; the old one opens nothing
    // written from now on and goes.
    if (keptHere) {
        const FileKey* key = store.fileKey();
        // keptHere ends false if there is no key or the vault refuses it; the old entry is
        // forgotten in either case.
        keptHere = key && ports.vault
                              .store(store.fileId(), std::span<const unsigned char, kFileKeySize>(
                                                         key->data(), kFileKeySize))
                              .ok();
        static_cast<void>(ports.vault.forget(oldId));
        if (!keptHere) notice(TextId::VaultFailed, Dialogs::Icon::Warning);
        showMarks();
    }
    if (plainSuccess) notice(TextId::ProtectedPasswordChanged);
}

void DatabaseProtection::CancelStartupPassword() { notice(TextId::ProtectedCancelPassword); }

void DatabaseProtection::ShowPasswordRecovery() { notice(TextId::ProtectedRecovery); }

// Works as a toggle: an unprotected file or an unavailable vault is only reported; otherwise a
// kept key is forgotten, or the current key is stored, and the marks are updated afterwards.
void DatabaseProtection::RememberOnThisComputer() {
    const FileKey* key = store.fileKey();
    if (!key) {
        notice(TextId::VaultNotProtected);
    } else if (!ports.vault.available()) {
        notice(TextId::VaultUnavailable, Dialogs::Icon::Warning);
    } else if (keptHere) {
        if (ports.vault.forget(store.fileId())) {
            keptHere = false;
            notice(TextId::VaultForgotten);
        } else {
            notice(TextId::VaultFailed, Dialogs::Icon::Warning);
        }
    } else {
        auto kept = ports.vault.store(store.fileId(), std::span<const unsigned char, kFileKeySize>(
                                                          key->data(), kFileKeySize));
        if (kept) {
            keptHere = true;
            notice(TextId::VaultRemembered);
        } else {
            notice(TextId::VaultFailed, Dialogs::Icon::Warning);
        }
    }
    showMarks();
}

}  // namespace korvan
