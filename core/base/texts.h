#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Every text the user sees, by name. The table in texts.cpp holds them as
// UTF-8 for people to read; text() hands them out as the GBK bytes the rest
// of the system works in, converted once.
enum class TextId {
    // Window, tray and message boxes
    AppCaption,    // main window caption
    AppTrayTip,    // two-line tray tip
    MessageTitle,  // title of every message box
    AlreadyRunning,
    AskExit,
    StartupPasswordPrompt,
    WrongPassword,
    SaveSucceeded,
    SaveFailed,         // followed by the file's path
    SaveFailedOnClose,  // followed by the file's path
    UnexpectedFailure,  // a command failed in a way no rule foresaw
    // Columns
    ColumnNote,
    ColumnAddress,
    ColumnUser,
    ColumnStatus,
    ColumnGroup,
    ColumnPassword,
    // Statuses
    StatusChecking,
    StatusOnline,
    StatusOffline,
    // The status cell's tip: what the last check saw
    StatusTipNla,
    StatusTipTls,
    StatusTipStandard,
    StatusTipNotRdp,
    StatusTipPortOpen,  // the RDP question switched off
    StatusTipRefused,
    StatusTipSilent,
    StatusTipUnresolved,
    StatusTipSeparator,
    StatusTipMilliseconds,  // after the connect time
    // Menus
    MenuHosts,
    MenuConnect,
    MenuAddHost,
    MenuEditHost,
    MenuDeleteHost,
    MenuConnectAll,
    MenuCloseAll,
    MenuImport,
    MenuDeleteAll,
    MenuRefresh,
    MenuSaveNow,
    MenuParameters,
    MenuParameterSettings,
    MenuCheckRdp,  // a check mark: open ports are asked the RDP question
    MenuSortEdit,
    MenuSortStart,
    MenuSortEnd,
    MenuStartupPassword,
    MenuSetPassword,
    MenuCancelPassword,
    MenuRecoverPassword,
    MenuProtectDatabase,
    MenuRememberOnThisComputer,
    MenuHelp,
    MenuHelpUsage,
    MenuHelpImport,
    MenuHelpAbout,
    MenuSkin,
    MenuSkinClassic,
    MenuSkinWin8,
    MenuTray,
    MenuTrayShow,
    MenuTrayExit,
    // Help texts
    HelpUsage,
    HelpImport,
    HelpAbout,
    // Search strip and list frame
    SearchGroup,
    SearchLabel,
    SearchButton,
    ListGroup,
    // Connecting
    NoHostSelected,
    AskConnectAll,
    AskCloseAll,
    // Host editing
    HostIncomplete,
    HostPasswordRequired,
    EditNoSelection,
    DeleteNoSelection,
    AskDeleteHost,
    AskDeleteAll,
    RefreshedPrefix,
    RefreshedSuffix,
    HostSettingsGroup,  // group box of the add and edit dialogs
    LabelNote,
    LabelAddress,
    LabelUser,
    LabelPassword,
    DefaultHostNote,    // what the add dialog's note box starts with
    DefaultHostUser,    // and its user-name box
    ImportDialogTitle,  // the open-file dialog of the import
    SearchTip,          // balloon tip of the search box
    SortModeEntered,
    SortModeLeft,
    HostControlCharacter,  // a line break or TAB in the address, user name or group
    // Groups, the filter box and batch edit
    FilterLabel,
    LabelGroup,         // the add and edit dialogs' group box
    GroupLevelTooLong,  // a level of a group path over 30 bytes
    SortRefusedFiltered,
    AskConnectFilteredPrefix,  // followed by the number of visible rows
    AskConnectFilteredSuffix,
    AskDeleteFilteredPrefix,  // followed by the number of visible rows
    AskDeleteFilteredSuffix,
    MenuBatchEdit,
    BatchEditGroup,    // group box of the batch dialog
    BatchCountPrefix,  // the batch dialog's line naming the selected rows
    BatchCountSuffix,
    BatchEmptyLeavesAlone,
    BatchNoSelection,
    BatchNothingToChange,
    AskBatchEditPrefix,  // followed by the number of rows it changes
    AskBatchEditSuffix,
    BatchVerifyButton,
    BatchApplyButton,
    VerifyResultsHeading,
    VerifyAccepted,
    VerifyRefused,
    VerifyUnverifiable,
    VerifyingPrefix,  // the batch dialog's line while "先验证" runs, followed
    VerifyingSuffix,  // by the number of hosts it tries
    // Why a try of "先验证" ended as it did (CredentialReason)
    VerifyWhyWrongPassword,
    VerifyWhyAccountBarred,
    VerifyWhyUnreachable,
    VerifyWhyNotRdp,
    VerifyWhyNoPreLogonCheck,
    VerifyWhyTimedOut,
    VerifyWhyNoClient,
    VerifyWhyUnsendable,
    VerifyWhyFailed,
    // Buttons of the masked input box
    ButtonOk,
    ButtonCancel,
    // Parameters dialog
    ParamResolutionGroup,
    ParamWidthLabel,
    ParamHeightLabel,
    ParamFullScreen,
    ParamSessionGroup,
    ParamSessionConsole,
    ParamSessionAdmin,
    ParamDepthGroup,
    ParamDepth15,
    ParamDepth16,
    ParamDepth24,
    ParamDepth32,
    ParamKeysGroup,
    ParamLocalComputer,
    ParamRemoteServer,
    ParamKeysFullScreen,
    ParamAudioGroup,
    ParamAudioNone,
    ParamDrivesGroup,
    ParamDrivesOn,
    ParamDrivesOff,
    ParamDrivesNote,
    ParamSaveButton,
    ResolutionIncomplete,
    ResolutionTooSmall,
    // Start-up password and looks
    PasswordGroup,
    PasswordLabel,
    PasswordEmptyNotice,
    PasswordSet,
    PasswordNotSet,
    PasswordCancelled,
    PasswordRecovery,
    SkinClassicChosen,
    SkinWin8Chosen,
    // Remote.db at start and at saves
    DatabaseDamaged,     // followed by where the damaged file's copy will be kept
    DatabaseUnreadable,  // followed by the file's path
    SaveTooLarge,        // followed by the file's path
    SaveBusy,            // followed by the file's path
    SaveLostOnExit,      // added after a failed save's reason on closing
    SavedBeside,         // followed by the copy's path
    SaveLeftOutPrefix,   // after SaveSucceeded: the number of rows not saved in between
    SaveLeftOutSuffix,
    ConflictCopiesFound,         // followed by the copies' paths, one a line
    ConflictCopiesHowTo,         // after the copies' paths: how to take their hosts back
    ConflictCopyNeedsPassword,   // followed by the file's path
    ConflictCopyPasswordPrompt,  // asks the password of a file protected meanwhile
    DatabaseNotOurs,             // followed by the file's path
    // The RDP client stand-in
    CertificateChanged,     // followed by the host and port
    CertificateForgetHint,  // followed by the command that forgets the old certificate
    // The protected (encrypted) Remote.db
    ProtectNewPassword,     // first prompt for the new protection password
    ProtectRepeatPassword,  // the prompt that asks for it again
    ProtectPasswordEmpty,
    ProtectPasswordTooLong,
    ProtectPasswordMismatch,
    ProtectWarning,  // the one warning before protecting, a Yes/No question
    ProtectDone,
    UnprotectQuestion,  // Yes/No: remove the protection
    UnprotectDone,
    ProtectedPasswordChanged,
    ProtectedCancelPassword,  // "取消密码启动" on a protected database
    ProtectedRecovery,        // "找回启动密码" on a protected database
    DatabaseTampered,         // followed by the file's path
    DatabaseNewerFormat,      // followed by the file's path
    ProtectNeedsSavedFile,    // protection refused: the file could not be saved here
    VaultNotProtected,
    VaultUnavailable,
    VaultRemembered,
    VaultForgotten,
    VaultFailed,
    ProtectPasswordControl,    // a new password with a control character
    ProtectPasswordBlankEnds,  // a new password that begins or ends with a blank
    // Importing other tools' files and exporting
    MenuImportOtherTools,
    MenuExport,
    ImportPickTitle,
    ImportPickPattern,
    ImportUnreadable,  // followed by the file's name and why
    ImportPreviewTitle,
    ImportActionAdded,  // also the counts' names on top of the preview
    ImportActionUpdated,
    ImportActionSkipped,
    ImportActionRefused,
    ImportColumnAction,
    ImportColumnReason,
    ImportButton,
    ImportReasonSealed,
    ImportReasonNotCarried,  // followed by where the password is kept
    ImportReasonWrongKey,
    ImportMasterPasswordTitle,   // the masked box that asks mRemoteNG's master password
    ImportMasterPasswordPrompt,  // followed by the file's name
    ImportReasonNotRdp,          // followed by the protocol
    ImportReasonNoHost,
    ImportReasonBadPort,           // followed by the port
    ImportReasonControlCharacter,  // followed by the field
    ImportReasonNotGbk,            // followed by the field
    ImportReasonBlankUser,
    ImportReasonMalformed,
    ImportReasonInListPrefix,  // the row of the list it matches in between
    ImportReasonInListSuffix,
    ImportReasonInFiles,
    ExportFormatGroup,
    ExportCsv,
    ExportRdg,
    ExportRdpFolder,
    ExportJson,
    ExportPasswords,
    ExportPasswordWarning,
    ExportButton,
    ExportSaveTitle,
    ExportDonePrefix,  // the number of hosts written in between
    ExportDoneSuffix,
    ExportFailed,                  // followed by the path and why
    ProfileWriteFailed,            // followed by the profile's path
    ImportReasonTooCostly,         // followed by the key derivation's rounds
    ImportDatabasePasswordTitle,   // the masked box that asks a protected Remote.db's password
    ImportDatabasePasswordPrompt,  // followed by the file's name
    // A client that failed to connect: the host (address, then the note in
    // brackets), then the reason; or a summary, a line per host
    ClientFailedHost,       // followed by the host, a line end and the reason
    ClientFailedSummary,    // followed by a line per host
    ClientReasonSeparator,  // between a host and its reason in the summary
    ClientNoteOpen,         // around the row's note after the address
    ClientNoteClose,
    ClientMoreFailedPrefix,  // the number of hosts not listed in between
    ClientMoreFailedSuffix,
    ClientCannotStart,
    ClientCannotReach,
    ClientPasswordRefused,
    ClientCertificateChanged,  // followed by the command that forgets the old certificate
    ClientOtherFailure,
    // Finding the features beyond the original ones
    MenuHelpFeatures,
    HelpFeatures,
    FilterPlaceholder,  // grey text of the empty filter box
    FilterTip,          // the filter box's tooltip: its words
    FilterCountPrefix,  // under a filter: the rows shown, then all rows
    FilterCountMiddle,
    FilterCountSuffix,
    ExportCountPrefix,  // the export dialog's line: the number of hosts it writes
    ExportCountSuffix,
    ExportCountFiltered,  // added under a filter: only the rows shown
    // The fields of an imported row, named in its reason
    FieldPort,
    FieldDomain,
    // Why an import or export file failed, for the window
    FileNotFound,
    FileUnreadable,
    FileTooLarge,
    FileNotWritable,
    FileFormatUnknown,
    CsvNoAddressColumn,
    // Accounts: named credentials that rows reference
    AccountNameEmpty,
    AccountNameTooLong,
    AccountNameInvalid,
    AccountNameTaken,
    AccountUserEmpty,
    AccountUserInvalid,
    AccountPasswordEmpty,
    AccountPasswordBlankEnds,
    AccountCommandEmpty,
    AccountCommandLimits,
    AccountNotFound,
    AccountInUse,
    AccountDetachedMiddle,  // the number of rows, then this, then the account's name
    AccountMissingForRow,
    AccountCommandCannotConnect,
    // Why an account's password command gave no password
    PasswordCommandMissing,      // the account names no command
    PasswordCommandCannotStart,  // followed by the program's name
    PasswordCommandTimedOut,
    PasswordCommandCancelled,
    PasswordCommandExitPrefix,  // the exit status, then the suffix and the first line of its errors
    PasswordCommandExitSuffix,
    PasswordCommandNoPassword,
    PasswordCommandTooLong,
    PasswordCommandBadText,
    PasswordCommandUnsafeField,
    // The account dialogs: the manager, one account, the boxes that choose one
    MenuAccountManager,
    LabelAccount,
    // the batch dialog's choice that takes the rows off their account
    BatchNoAccount,
    AccountsColumnName,
    AccountsColumnUser,
    AccountsColumnSource,
    AccountsColumnHosts,
    AccountSourceStored,
    AccountSourceCommand,
    AccountsAddButton,
    AccountsEditButton,
    AccountsDeleteButton,
    AccountsPasswordButton,
    AccountsCloseButton,
    AccountAddTitle,
    AccountEditTitle,
    AccountSettingsGroup,
    AccountLabelName,
    AccountStoredRadio,
    AccountCommandRadio,
    AccountLabelConfirm,
    AccountLabelProgram,
    AccountLabelArguments,
    AccountArgumentsHint,
    AccountFormatLine,
    AccountFormatGit,
    AccountLabelTimeout,
    AccountLabelCache,
    AccountUtf8Output,
    AccountPasswordMismatch,
    AccountArgumentsUnclosed,
    AccountNoSelection,
    // then the account's name and the suffix
    AskDeleteAccountPrefix,
    AskDeleteAccountSuffix,
    // the number of rows, this, the name, the suffix
    AskDetachAccountMiddle,
    AskDetachAccountSuffix,
    // Changing an account's password ("修改账户密码")
    AccountPasswordTitle,
    AccountRotateCountPrefix,  // the number of hosts that follow, in between
    AccountRotateCountSuffix,
    AccountNewPasswordLabel,
    AccountConfirmPasswordLabel,
    AccountRotateCommandAccount,  // the account's password comes from a command
    AccountRotateNoSample,        // no host to try the password on first
    AskAccountRotatePrefix,       // the account's name, then the middle, the number of hosts
    AskAccountRotateMiddle,
    AskAccountRotateSuffix,
    AccountRotatedPrefix,  // the number of hosts updated in between
    AccountRotatedSuffix,
    // An imported account whose password stayed behind (sealed, or none)
    ImportAccountNoPassword,   // followed by the account's name
    ImportAccountUserDiffers,  // followed by the account's name
    Count_                     // number of texts; keep last
};

// The text as GBK bytes. Thread-safe; the reference stays valid for the
// whole run.
const std::string& text(TextId id);

// The text as written in the sources (UTF-8).
std::string_view textUtf8(TextId id);

}  // namespace korvan
