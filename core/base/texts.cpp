/*
 * Holds every user-visible text as one compile-time table of UTF-8 literals, each paired with its
 * TextId, and hands them out by id either as UTF-8 views or as converted strings. The table is
 * laid out so that entry i belongs to id i. Two static_asserts enforce both the count and that
 * order, so both lookups can index the array directly instead of searching. The converted form is
 * built for all texts at once on the first call to text() and kept for the rest of the run, while
 * textUtf8() needs no setup. Adding a text therefore means adding an enumerator before Count_ in
 * the header and a row at the same position in kTexts, or the build stops.
 */
#include "core/base/texts.h"

#include <array>
#include <cstddef>

#include "core/base/gbk.h"

namespace korvan {
namespace {

// The maker's support mail and home page: the tray tip and the password
// recovery text name them.
#define KORVAN_SUPPORT_MAIL "support@korvan3389.example.org"
// Both values are macros of bare string literals rather than named constants because
// adjacent-literal concatenation can then splice them into the middle of a table entry at compile
// time. An entry such as "...\r\n" KORVAN_HOME_PAGE becomes one literal, so kTexts stays a
// constexpr array of plain views. A constexpr string_view could not be joined onto a literal that
// way. Changing either value changes every entry that names it, with no other code to touch.
#define KORVAN_HOME_PAGE "www.korvan3389.example.org"

// One row of the text table. The id is not used to find a row at run time, since lookups index by
// position. It is kept so that inOrder() can prove at compile time that each row sits at the
// position its id names.
struct Entry {
    // Must equal this row's index in kTexts. inOrder() checks this, and both lookup functions rely
    // on it.
    TextId id;
    // Views a string literal, which has static storage duration. Views handed out by textUtf8()
    // therefore never dangle, whenever they are used.
    std::string_view utf8;
};

// The wording is the product's own: change it only on purpose. Lines inside
// one message are joined by CR LF, as message boxes show them.
constexpr Entry kTexts[] = {
    {TextId::AppCaption, "Korvan3389远程桌面管理工具V2.2"},
    {TextId::AppTrayTip, "Korvan3389批量远程桌面工具\r\nKorvan科技" KORVAN_HOME_PAGE},
    {TextId::MessageTitle, "信息："},
    {TextId::AlreadyRunning, "程序已经运行！"},
    {TextId::AskExit, "确定要退出Korvan3389批量远程桌面工具？"},
    {TextId::StartupPasswordPrompt, "请输入启动密码"},
    {TextId::WrongPassword, "密码错误！"},
    {TextId::SaveSucceeded, "主机信息保存成功！"},
    {TextId::SaveFailed, "主机信息保存失败！无法写入文件：\r\n"},
    {TextId::SaveFailedOnClose, "主机信息保存失败，退出后本次修改将丢失！无法写入文件：\r\n"},
    {TextId::UnexpectedFailure, "程序遇到意外错误，刚才的操作没有完成，程序将继续运行。"},
    {TextId::ColumnNote, "备注"},
    {TextId::ColumnAddress, "服务器IP地址"},
    {TextId::ColumnUser, "用户名"},
    {TextId::ColumnStatus, "状态"},
    {TextId::ColumnGroup, "分组"},
    {TextId::ColumnPassword, "密码"},
    {TextId::StatusChecking, "检测中"},
    {TextId::StatusOnline, "在线"},
    {TextId::StatusOffline, "离线"},
    {TextId::StatusTipNla, "RDP · 网络级身份验证(NLA)"},
    {TextId::StatusTipTls, "RDP · TLS 加密"},
    {TextId::StatusTipStandard, "RDP · 标准 RDP 安全"},
    {TextId::StatusTipNotRdp, "端口开放 · 不是 RDP 服务"},
    {TextId::StatusTipPortOpen, "端口开放"},
    {TextId::StatusTipRefused, "连接被拒绝"},
    {TextId::StatusTipSilent, "无应答（超时）"},
    {TextId::StatusTipUnresolved, "无法解析主机名"},
    {TextId::StatusTipSeparator, " · "},
    {TextId::StatusTipMilliseconds, " 毫秒"},
    {TextId::MenuHosts, "主机管理"},
    {TextId::MenuConnect, "连接主机"},
    {TextId::MenuAddHost, "添加主机"},
    {TextId::MenuEditHost, "修改主机"},
    {TextId::MenuDeleteHost, "删除主机"},
    {TextId::MenuConnectAll, "一键全连"},
    {TextId::MenuCloseAll, "一键关闭"},
    {TextId::MenuImport, "批量导入"},
    {TextId::MenuDeleteAll, "全部删除"},
    {TextId::MenuRefresh, "刷新列表"},
    {TextId::MenuSaveNow, "立即保存"},
    {TextId::MenuParameters, "连接参数"},
    {TextId::MenuParameterSettings, "参数设置"},
    {TextId::MenuCheckRdp, "检测远程桌面协议"},
    {TextId::MenuSortEdit, "编辑排序"},
    {TextId::MenuSortStart, "开始排序"},
    {TextId::MenuSortEnd, "退出排序"},
    {TextId::MenuStartupPassword, "启动密码"},
    {TextId::MenuSetPassword, "设置密码"},
    {TextId::MenuCancelPassword, "取消密码启动"},
    {TextId::MenuRecoverPassword, "找回启动密码"},
    {TextId::MenuProtectDatabase, "加密数据库"},
    {TextId::MenuRememberOnThisComputer, "在本机记住密码"},
    {TextId::MenuHelp, "使用方法"},
    {TextId::MenuHelpUsage, "Korvan3389远程桌面使用方法"},
    {TextId::MenuHelpImport, "如何批量导入服务器信息"},
    {TextId::MenuHelpAbout, "本软件简要说明(必读)"},
    {TextId::MenuSkin, "皮肤设置"},
    {TextId::MenuSkinClassic, "经典"},
    {TextId::MenuSkinWin8, "Win8"},
    {TextId::MenuTray, "托盘菜单"},
    {TextId::MenuTrayShow, "显示程序"},
    {TextId::MenuTrayExit, "退出程序"},
    {TextId::HelpUsage,
     "【Korvan3389批量远程桌面使用方法】\r\n"
     "\r\n"
     "1.添加修改主机如192.168.0.100:3389，不加端口号自动识别为3389\r\n"
     "2.鼠标左键双击需要远程的主机即可实现连接，支持多项选择连接\r\n"
     "3.系统检测主机是否在线，周期60秒检测一次，刷新列表后立即检测"},
    {TextId::HelpImport,
     "【批量导入服务器信息】\r\n"
     "导入格式必须为：备注/IP/帐号/密码，如：\r\n"
     "\r\n"
     "主机1/192.168.0.100/administrator/807192\r\n"
     "主机2/192.168.0.200:3389/administrator/290573\r\n"
     "\r\n"
     "端口号不写默认为3389"},
    {TextId::HelpAbout,
     "【关于本软件-Korvan3389远程桌面管理工具V2.2】\r\n"
     "\r\n"
     "1.采用RC4混合加密，保证数据的基础安全性\r\n"
     "2.本程序不加载启动项，不进行网络上传通讯，保证安全\r\n"
     "3.请正常关闭退出本程序，切勿结束进程以免数据不保存"},
    {TextId::SearchGroup, "主机定位："},
    {TextId::SearchLabel, "主机备注信息或IP："},
    {TextId::SearchButton, "快速定位(Enter)"},
    {TextId::ListGroup, "主机列表"},
    {TextId::NoHostSelected, "您还未选择要连接的主机！"},
    {TextId::AskConnectAll, "此操作无法停止，确定要一键连接全部主机吗？"},
    {TextId::AskCloseAll, "确定要关闭所有远程窗口吗？"},
    {TextId::HostIncomplete, "请把主机信息输入完整！"},
    {TextId::HostPasswordRequired, "必须设置一个主机密码！"},
    {TextId::EditNoSelection, "您还没有选择要修改的主机！"},
    {TextId::DeleteNoSelection, "您还没有选择要删除的主机！"},
    {TextId::AskDeleteHost, "确定删除当前选中的主机？"},
    {TextId::AskDeleteAll, "确定删除全部主机信息？"},
    {TextId::RefreshedPrefix, "列表已刷新，检测到共有："},
    {TextId::RefreshedSuffix, "台主机！"},
    {TextId::HostSettingsGroup, "主机设置："},
    {TextId::LabelNote, "备注信息："},
    {TextId::LabelAddress, "服务器IP："},
    {TextId::LabelUser, "用户名："},
    {TextId::LabelPassword, "密码："},
    {TextId::DefaultHostNote, "主机"},
    {TextId::DefaultHostUser, "administrator"},
    {TextId::ImportDialogTitle, "批量导入主机信息"},
    {TextId::SearchTip, "在这里输入主机备注信息或主机IP可快速定位主机位置"},
    {TextId::SortModeEntered,
     "对需要调整的行，按 ↑ ↓ 方向键进行排序调整\r\n\r\n排序调整完毕，记得退出编辑模式"},
    {TextId::SortModeLeft, "您已退出排序模式！"},
    {TextId::HostControlCharacter, "地址、用户名和分组中不能含有换行、制表符等控制字符！"},
    {TextId::FilterLabel, "筛选："},
    {TextId::LabelGroup, "分组："},
    {TextId::GroupLevelTooLong, "分组的每一级不能超过30个字节（15个汉字），各级之间用“/”分隔！"},
    {TextId::SortRefusedFiltered, "筛选列表时不能编辑排序，请先清空筛选框（Esc）再开始排序！"},
    {TextId::AskConnectFilteredPrefix, "将连接筛选出的 "},
    {TextId::AskConnectFilteredSuffix, " 台主机，是否继续？"},
    {TextId::AskDeleteFilteredPrefix, "将删除筛选出的 "},
    {TextId::AskDeleteFilteredSuffix, " 台主机（未显示的主机不受影响），是否继续？"},
    {TextId::MenuBatchEdit, "批量修改"},
    {TextId::BatchEditGroup, "修改选中的主机"},
    {TextId::BatchCountPrefix, "已选中 "},
    {TextId::BatchCountSuffix, " 台主机"},
    {TextId::BatchEmptyLeavesAlone, "留空的项保持不变；分组填“/”表示取消分组。"},
    {TextId::BatchNoSelection, "请先选中要批量修改的主机！"},
    {TextId::BatchNothingToChange, "请至少填写用户名、密码或分组中的一项！"},
    {TextId::AskBatchEditPrefix, "将修改选中的 "},
    {TextId::AskBatchEditSuffix, " 台主机，是否继续？"},
    {TextId::BatchVerifyButton, "先验证"},
    {TextId::BatchApplyButton, "确定修改"},
    {TextId::VerifyResultsHeading, "验证结果（尚未修改任何主机）："},
    {TextId::VerifyAccepted, "接受"},
    {TextId::VerifyRefused, "未接受"},
    {TextId::VerifyUnverifiable, "无法验证"},
    {TextId::VerifyingPrefix, "正在验证 "},
    {TextId::VerifyingSuffix, " 台主机，请稍候……"},
    {TextId::VerifyWhyWrongPassword, "用户名或密码错误"},
    {TextId::VerifyWhyAccountBarred, "账户已锁定、停用或过期，或密码须更改"},
    {TextId::VerifyWhyUnreachable, "端口无法连接"},
    {TextId::VerifyWhyNotRdp, "端口未应答远程桌面协议"},
    {TextId::VerifyWhyNoPreLogonCheck, "主机未启用网络级别身份验证，登录前不验证密码"},
    {TextId::VerifyWhyTimedOut, "验证超时"},
    {TextId::VerifyWhyNoClient, "无法启动远程桌面客户端"},
    {TextId::VerifyWhyUnsendable, "密码含换行符，无法交给客户端"},
    {TextId::VerifyWhyFailed, "客户端出错"},
    {TextId::ButtonOk, "确定"},
    {TextId::ButtonCancel, "取消"},
    {TextId::ParamResolutionGroup, "分辨率：(默认1024*768)"},
    {TextId::ParamWidthLabel, "宽度:"},
    {TextId::ParamHeightLabel, "高度:"},
    {TextId::ParamFullScreen, "是否全屏"},
    {TextId::ParamSessionGroup, "连接方式：(默认Console多用户连接)"},
    {TextId::ParamSessionConsole, "Console单用户连接"},
    {TextId::ParamSessionAdmin, "Admin多用户连接"},
    {TextId::ParamDepthGroup, "颜色质量：(默认16位色)"},
    {TextId::ParamDepth15, "增强色15位"},
    {TextId::ParamDepth16, "增强色16位"},
    {TextId::ParamDepth24, "真彩24位"},
    {TextId::ParamDepth32, "最高32位"},
    {TextId::ParamKeysGroup, "键盘组合键：(默认全屏下)"},
    {TextId::ParamLocalComputer, "本地电脑"},
    {TextId::ParamRemoteServer, "远程服务器"},
    {TextId::ParamKeysFullScreen, "当全屏时"},
    {TextId::ParamAudioGroup, "远程音频：(默认不播放)"},
    {TextId::ParamAudioNone, "不播放"},
    {TextId::ParamDrivesGroup, "映射本机磁盘：(默认不映射)"},
    {TextId::ParamDrivesOn, "开启映射"},
    {TextId::ParamDrivesOff, "不开启映射"},
    {TextId::ParamDrivesNote, "注：开启后，Win7会提示\"仍要连接\""},
    {TextId::ParamSaveButton, "保存主机连接参数"},
    {TextId::ResolutionIncomplete, "请把分辨率宽度/高度输入完整！"},
    {TextId::ResolutionTooSmall, "分辨率小于640*480！"},
    {TextId::PasswordGroup, "设置程序启动密码："},
    {TextId::PasswordLabel, "启动密码："},
    {TextId::PasswordEmptyNotice, "提示：当前的密码设置为空！"},
    {TextId::PasswordSet, "密码已经设置成功！程序重启后生效！"},
    {TextId::PasswordNotSet, "您还没有设置过密码，不需要取消密码启动！"},
    {TextId::PasswordCancelled, "已经取消密码登录！程序重启后生效！"},
    {TextId::PasswordRecovery,
     "如您忘记密码，请把程序配置文件Remote.db，发送邮件致:" KORVAN_SUPPORT_MAIL
     "\r\nKorvan科技" KORVAN_HOME_PAGE},
    {TextId::SkinClassicChosen, "皮肤已设置为：经典，程序重启后生效！"},
    {TextId::SkinWin8Chosen, "皮肤已设置为：Win8，程序重启后生效！"},
    {TextId::DatabaseDamaged,
     "配置文件Remote.db已损坏，无法读取，主机列表为空。下次保存前，原文件将被完整保留为：\r\n"},
    {TextId::DatabaseUnreadable,
     "配置文件Remote.db无法读取，主机列表为空。为保护原文件，保存时不会覆盖它：\r\n"},
    {TextId::SaveTooLarge,
     "主机信息保存失败！保存后的文件将超过256MB，程序将无法再读取它，原文件未改动：\r\n"},
    {TextId::SaveBusy,
     "主机信息保存失败！配置文件正被其他程序使用，请稍后再试，原文件未改动：\r\n"},
    {TextId::SaveLostOnExit, "退出后本次修改将丢失！"},
    {TextId::SavedBeside,
     "配置文件Remote.db在程序运行期间已被其他程序修改，该文件保持不变。"
     "本次主机信息已另存为下面的文件；程序重新启动前，每次保存都将写入该文件：\r\n"},
    {TextId::SaveLeftOutPrefix, "\r\n注意：有 "},
    {TextId::SaveLeftOutSuffix,
     " 台主机的地址为空或用户名为一个空格，未保存，程序重启后将不再出现。"},
    {TextId::ConflictCopiesFound,
     "下面的文件保存着以前与其他程序同时修改Remote.db时窗口中的主机，这些主机不在当前列表中：\r\n"},
    {TextId::ConflictCopiesHowTo,
     "要取回其中的主机，请用“导入其他工具...”选择该文件，预览中会列出新增和更新的主机；"
     "也可以运行 korvanctl import --from remotedb 该文件。\r\n"
     "取回后请删除或改名该文件，此提示便不再出现。"},
    {TextId::ConflictCopyNeedsPassword,
     "配置文件Remote.db在程序运行期间已被其他程序加密，该文件保持不变。"
     "没有它的密码，本次主机信息无法另存为同样加密的副本，什么也没有保存：\r\n"},
    {TextId::ConflictCopyPasswordPrompt,
     "Remote.db已被其他程序加密，请输入它的密码，本次主机信息将用它加密另存"},
    {TextId::DatabaseNotOurs,
     "配置文件Remote.db指向的不是可以读取的Remote."
     "db，程序不会改写它！程序将退出，文件保持原样：\r\n"},
    {TextId::CertificateChanged,
     "远程主机的证书与第一次连接时记录的证书不同，连接已被拒绝（可能有人冒充该主机窃听密码）："},
    {TextId::CertificateForgetHint,
     "如确认是该主机更换了证书，请运行下面的命令忘记旧证书，然后重新连接："},
    {TextId::ProtectNewPassword, "请输入加密数据库的密码（最多30个字节）"},
    {TextId::ProtectRepeatPassword, "请再次输入加密数据库的密码"},
    {TextId::ProtectPasswordEmpty, "加密数据库的密码不能为空！"},
    {TextId::ProtectPasswordTooLong, "密码不能超过30个字节！"},
    {TextId::ProtectPasswordMismatch, "两次输入的密码不一致，什么也没有改变！"},
    {TextId::ProtectWarning,
     "加密后，Remote.db只能用这个密码打开，启动程序时必须输入它。\r\n"
     "请务必记住这个密码：密码一旦忘记，任何人（包括软件作者）都无法找回密码，"
     "也无法打开数据库中的主机信息！\r\n\r\n确定要加密数据库吗？"},
    {TextId::ProtectDone, "数据库已经加密并保存！下次启动时需要输入这个密码。"},
    {TextId::UnprotectQuestion,
     "数据库已经加密。要取消加密，把Remote.db保存为不加密的旧格式吗？\r\n"
     "取消加密后，拿到这个文件的人就能读出其中的全部主机密码。"},
    {TextId::UnprotectDone, "已经取消数据库加密，Remote.db已保存为不加密的格式！"},
    {TextId::ProtectedPasswordChanged, "加密数据库的密码已经修改并保存！下次启动时请输入新密码。"},
    {TextId::ProtectedCancelPassword,
     "数据库已经加密，启动时总要输入密码，不能单独取消。\r\n"
     "如要取消，请使用“加密数据库”取消数据库加密。"},
    {TextId::ProtectedRecovery,
     "数据库已经加密，密码无法找回！\r\n"
     "没有这个密码，任何人（包括软件作者）都无法打开这个文件。"},
    {TextId::DatabaseTampered,
     "配置文件Remote.db已损坏或被篡改，无法打开！程序将退出，文件保持原样：\r\n"},
    {TextId::DatabaseNewerFormat,
     "配置文件Remote.db由更新版本的程序加密，本版本无法打开！程序将退出，文件保持原样：\r\n"},
    {TextId::ProtectNeedsSavedFile, "数据库没有加密，原文件保持不变。"},
    {TextId::VaultNotProtected, "数据库还没有加密，不需要在本机记住密码。"},
    {TextId::VaultUnavailable,
     "本机没有可用的系统密钥服务（Linux需要桌面的Secret Service），无法在本机记住密码。"},
    {TextId::VaultRemembered, "已在本机为当前用户记住密码，在这台电脑上启动时不再询问密码。"},
    {TextId::VaultForgotten, "本机已不再记住密码，下次启动时需要输入密码。"},
    {TextId::VaultFailed, "无法在本机记住密码！"},
    {TextId::ProtectPasswordControl, "密码不能含有控制字符！"},
    {TextId::ProtectPasswordBlankEnds, "密码的开头和结尾不能是空格！"},
    {TextId::MenuImportOtherTools, "导入其他工具..."},
    {TextId::MenuExport, "导出..."},
    {TextId::ImportPickTitle, "选择要导入的文件（可多选）"},
    {TextId::ImportPickPattern,
     "*.csv;*.tsv;*.txt;*.xml;*.rdg;*.rdp;*.remmina;*.db;*.db.conflict*"},
    {TextId::ImportUnreadable, "无法导入，未做任何修改："},
    {TextId::ImportPreviewTitle, "导入预览"},
    {TextId::ImportActionAdded, "新增"},
    {TextId::ImportActionUpdated, "更新"},
    {TextId::ImportActionSkipped, "跳过"},
    {TextId::ImportActionRefused, "失败"},
    {TextId::ImportColumnAction, "操作"},
    {TextId::ImportColumnReason, "原因"},
    {TextId::ImportButton, "导入"},
    {TextId::ImportReasonSealed, "密码由其他用户或其他电脑的 Windows 数据保护加密，未导入密码"},
    {TextId::ImportReasonNotCarried, "密码保存在无法读取的位置，未导入密码："},
    {TextId::ImportReasonWrongKey, "主密码无法解开密码，未导入密码"},
    {TextId::ImportMasterPasswordTitle, "请输入 mRemoteNG 的主密码"},
    {TextId::ImportMasterPasswordPrompt,
     "默认主密码打不开这个文件中的密码，请输入它的主密码（取消则不导入密码）："},
    {TextId::ImportReasonNotRdp, "不是 RDP 连接："},
    {TextId::ImportReasonNoHost, "没有主机地址"},
    {TextId::ImportReasonBadPort, "端口不是 1 到 65535 之间的数字："},
    {TextId::ImportReasonControlCharacter, "含有控制字符："},
    {TextId::ImportReasonNotGbk, "含有 GBK 无法表示的字符："},
    {TextId::ImportReasonBlankUser, "用户名不能只是一个空格"},
    {TextId::ImportReasonMalformed, "记录不完整或引号未闭合"},
    {TextId::ImportReasonInListPrefix, "列表中已有（第 "},
    {TextId::ImportReasonInListSuffix, " 行）"},
    {TextId::ImportReasonInFiles, "文件中前面已有同一主机"},
    {TextId::ExportFormatGroup, "导出格式"},
    {TextId::ExportCsv, "CSV 表格 (.csv)"},
    {TextId::ExportRdg, "RDCMan 文件 (.rdg，不含密码)"},
    {TextId::ExportRdpFolder, ".rdp 文件夹"},
    {TextId::ExportJson, "JSON (.json)"},
    {TextId::ExportPasswords, "导出密码"},
    {TextId::ExportPasswordWarning,
     "注意：导出的文件以明文保存密码，任何能读取它的人都能登录这些主机！"},
    {TextId::ExportButton, "导出"},
    {TextId::ExportSaveTitle, "导出到"},
    {TextId::ExportDonePrefix, "已导出 "},
    {TextId::ExportDoneSuffix, " 台主机："},
    {TextId::ExportFailed, "导出失败："},
    {TextId::ProfileWriteFailed, "无法写入连接文件，未启动远程桌面：\r\n"},
    {TextId::ImportReasonTooCostly, "密码的密钥派生轮数过多（最多50000轮），未导入密码："},
    {TextId::ImportDatabasePasswordTitle, "请输入加密数据库的密码"},
    {TextId::ImportDatabasePasswordPrompt, "这个文件已经加密，请输入它的密码（取消则不导入）："},
    {TextId::ClientFailedHost, "连接主机失败："},
    {TextId::ClientFailedSummary, "以下主机连接失败："},
    {TextId::ClientReasonSeparator, "："},
    {TextId::ClientNoteOpen, "（"},
    {TextId::ClientNoteClose, "）"},
    {TextId::ClientMoreFailedPrefix, "……另有 "},
    {TextId::ClientMoreFailedSuffix, " 台主机连接失败。"},
    {TextId::ClientCannotStart, "无法启动远程桌面客户端。"},
    {TextId::ClientCannotReach,
     "无法连接到该主机的远程桌面端口，请检查地址和端口，以及主机是否开机。"},
    {TextId::ClientPasswordRefused, "用户名或密码被拒绝。"},
    {TextId::ClientCertificateChanged,
     "该主机的证书与第一次连接时记录的不同，连接已被拒绝。如确认是该主机更换了证书，"
     "请运行下面的命令忘记旧证书，然后重新连接："},
    {TextId::ClientOtherFailure, "远程桌面客户端异常结束，未能建立连接。"},
    {TextId::MenuHelpFeatures, "分组、筛选、导入导出与加密说明"},
    {TextId::HelpFeatures,
     "【分组、筛选、导入导出与加密】\r\n"
     "\r\n"
     "1.分组：在添加、修改或批量修改主机时填写分组，用\"/\"分级，如\"北京/机房A\"\r\n"
     "2.筛选：在列表下方的\"筛选：\"框输入文字，只显示备注、IP、用户名、分组或状态中"
     "含有这些文字的主机，多个词用空格分开须同时满足；\"g:北京\"只显示分组北京及其下级分组，"
     "\"在线\"或\"离线\"按状态筛选，按 Esc 清空。筛选时下方显示\"显示 N / 共 M 台\"，"
     "连接、删除与导出只作用于显示的主机\r\n"
     "3.\"导入其他工具...\"：导入 CSV、mRemoteNG、RDCMan、.rdp、Remmina 等文件，"
     "导入前先预览每台主机是新增、更新、跳过还是失败\r\n"
     "4.\"导出...\"：把主机导出为 CSV、RDCMan、.rdp 文件夹或 JSON，可选是否导出密码\r\n"
     "5.\"加密数据库\"：用您设置的密码加密 Remote.db，没有密码任何人都无法读取；"
     "\"在本机记住密码\"后本机启动时不必再输入\r\n"
     "6.在线检测：每60秒检测一次各主机端口，每次最多等待5秒；端口开放时还会询问是否为"
     "远程桌面服务（鼠标停在状态上可看到结果），取消\"连接参数\"下的\"检测远程桌面协议\"即不再询问"
     "\r\n"
     "7.地址可写 IPv6，如 [::1]:3389 或 ::1\r\n"
     "8.注销、关机或桌面会话结束时自动保存主机信息，不再询问\r\n"
     "9.Remote.db 中新增的项目（分组、分组列宽、窗口大小、检测速率、检测RDP）只在用到时写入，"
     "旧版本程序会忽略它们"},
    {TextId::FilterPlaceholder, "筛选：文字、g:分组、在线/离线"},
    {TextId::FilterTip,
     "输入文字只显示备注、IP、用户名、分组或状态中含有它的主机；\r\n"
     "多个词用空格分开，须同时满足；\r\n"
     "g:北京 只显示分组北京及其下级分组；\r\n"
     "在线 或 离线 按状态筛选；按 Esc 清空"},
    {TextId::FilterCountPrefix, "显示 "},
    {TextId::FilterCountMiddle, " / 共 "},
    {TextId::FilterCountSuffix, " 台"},
    {TextId::ExportCountPrefix, "将导出 "},
    {TextId::ExportCountSuffix, " 台主机"},
    {TextId::ExportCountFiltered, "（筛选后显示的主机）"},
    {TextId::FieldPort, "端口"},
    {TextId::FieldDomain, "域"},
    {TextId::FileNotFound, "文件不存在"},
    {TextId::FileUnreadable, "文件无法读取"},
    {TextId::FileTooLarge, "文件太大"},
    {TextId::FileNotWritable, "无法写入文件"},
    {TextId::FileFormatUnknown, "文件格式无法识别或内容已损坏"},
    {TextId::CsvNoAddressColumn,
     "表头中没有表示地址的列（地址、address、host、hostname 或 server）"},
    {TextId::AccountNameEmpty, "账户名不能为空"},
    {TextId::AccountNameTooLong, "账户名不能超过30个字节"},
    {TextId::AccountNameInvalid, "账户名不能含控制字符，首尾不能有空格"},
    {TextId::AccountNameTaken, "已有同名账户"},
    {TextId::AccountUserEmpty, "账户的用户名不能为空"},
    {TextId::AccountUserInvalid, "账户的用户名不能含控制字符，首尾不能有空格"},
    {TextId::AccountPasswordEmpty, "账户密码不能为空"},
    {TextId::AccountPasswordBlankEnds, "账户密码首尾不能有空格"},
    {TextId::AccountCommandEmpty, "密码命令不能为空"},
    {TextId::AccountCommandLimits, "密码命令的超时须为1到3600秒，缓存时间不能为负"},
    {TextId::AccountNotFound, "账户不存在"},
    {TextId::AccountInUse, "仍有主机引用此账户，请先让这些主机脱离账户"},
    {TextId::AccountDetachedMiddle, " 行已由旧版本修改，已脱离账户 "},
    {TextId::AccountMissingForRow, "主机引用的账户不存在："},
    {TextId::AccountCommandCannotConnect,
     "此账户的密码由密码命令给出，连接暂不运行密码命令，未连接："},
    {TextId::PasswordCommandMissing, "帐号没有设置密码命令"},
    {TextId::PasswordCommandCannotStart, "无法启动密码命令："},
    {TextId::PasswordCommandTimedOut, "密码命令超时"},
    {TextId::PasswordCommandCancelled, "密码命令已取消"},
    {TextId::PasswordCommandExitPrefix, "密码命令失败（退出码 "},
    {TextId::PasswordCommandExitSuffix, "）"},
    {TextId::PasswordCommandNoPassword, "密码命令没有输出密码"},
    {TextId::PasswordCommandTooLong, "密码命令输出的密码太长"},
    {TextId::PasswordCommandBadText, "密码命令输出的密码含有无法识别的字符"},
    {TextId::PasswordCommandUnsafeField,
     "主机的地址、用户名、分组或帐号中含有换行或空字符，不能交给密码命令"},
    {TextId::MenuAccountManager, "账户管理"},
    {TextId::LabelAccount, "账户："},
    {TextId::BatchNoAccount, "（不使用账户）"},
    {TextId::AccountsColumnName, "账户名"},
    {TextId::AccountsColumnUser, "用户名"},
    {TextId::AccountsColumnSource, "密码来源"},
    {TextId::AccountsColumnHosts, "主机数"},
    {TextId::AccountSourceStored, "已保存密码"},
    {TextId::AccountSourceCommand, "密码命令"},
    {TextId::AccountsAddButton, "添加"},
    {TextId::AccountsEditButton, "修改"},
    {TextId::AccountsDeleteButton, "删除"},
    {TextId::AccountsPasswordButton, "修改账户密码"},
    {TextId::AccountsCloseButton, "关闭"},
    {TextId::AccountAddTitle, "添加账户"},
    {TextId::AccountEditTitle, "修改账户"},
    {TextId::AccountSettingsGroup, "账户设置："},
    {TextId::AccountLabelName, "账户名："},
    {TextId::AccountStoredRadio, "保存密码"},
    {TextId::AccountCommandRadio, "由密码命令提供"},
    {TextId::AccountLabelConfirm, "确认密码："},
    {TextId::AccountLabelProgram, "程序："},
    {TextId::AccountLabelArguments, "参数："},
    {TextId::AccountArgumentsHint, "参数以空格分隔，含空格的参数请用双引号括起"},
    {TextId::AccountFormatLine, "第一行即密码"},
    {TextId::AccountFormatGit, "git 凭据格式"},
    {TextId::AccountLabelTimeout, "超时(秒)："},
    {TextId::AccountLabelCache, "缓存(秒)："},
    {TextId::AccountUtf8Output, "输出为 UTF-8"},
    {TextId::AccountPasswordMismatch, "两次输入的密码不一致！"},
    {TextId::AccountArgumentsUnclosed, "参数中的双引号没有配对！"},
    {TextId::AccountNoSelection, "请先选择一个账户！"},
    {TextId::AskDeleteAccountPrefix, "确定删除账户 "},
    {TextId::AskDeleteAccountSuffix, "？"},
    {TextId::AskDetachAccountMiddle, " 台主机使用账户 "},
    {TextId::AskDetachAccountSuffix, "，脱离后删除？"},
    {TextId::AccountPasswordTitle, "修改账户密码"},
    {TextId::AccountRotateCountPrefix, "将更新 "},
    {TextId::AccountRotateCountSuffix, " 台主机"},
    {TextId::AccountNewPasswordLabel, "新密码："},
    {TextId::AccountConfirmPasswordLabel, "确认密码："},
    {TextId::AccountRotateCommandAccount, "此账户的密码由密码命令给出，请在密码管理器中修改"},
    {TextId::AccountRotateNoSample,
     "没有最近一次检测应答远程桌面协议并要求网络级别身份验证的主机，无法先验证"},
    {TextId::AskAccountRotatePrefix, "将修改账户 "},
    {TextId::AskAccountRotateMiddle, " 的密码并更新 "},
    {TextId::AskAccountRotateSuffix, " 台主机，是否继续？"},
    {TextId::AccountRotatedPrefix, "已更新 "},
    {TextId::AccountRotatedSuffix, " 台主机"},
    {TextId::ImportAccountNoPassword, "账户的密码未能导入（已加密或为空），导入后请设置其密码："},
    {TextId::ImportAccountUserDiffers, "已有同名账户但用户名不同，这些主机作为普通主机导入："},
};

// Count_ is the last enumerator, and none of the enumerators is given an explicit value. They run
// 0, 1, 2, … in declaration order, so Count_'s value equals the number of real texts before it.
// For example, with three texts declared, Count_ would be 3. An enumerator added after Count_
// would fall outside this count, which is why the header says to keep Count_ last.
constexpr size_t kCount = static_cast<size_t>(TextId::Count_);
// This catches a row missing from kTexts, or one too many, when the header gains or loses an
// enumerator. It cannot catch a row listed twice while another is missing, since the count still
// matches. inOrder() below covers that case.
static_assert(std::size(kTexts) == kCount, "every TextId needs exactly one entry");

// A constexpr function, so the loop runs inside the compiler when the static_assert below
// evaluates it, and costs nothing at run time. It returns false at the first row whose id differs
// from its index. For example, if the rows for AlreadyRunning and AskExit were swapped,
// kTexts[3].id would be AskExit (4), the check 4 != 3 would fail, and the build would stop. A
// duplicated id would likewise leave some position holding the wrong id.
constexpr bool inOrder() {
    // Indexing up to kCount is in range only because the static_assert above has already tied the
    // array's length to kCount.
    for (size_t i = 0; i < kCount; ++i)
        if (static_cast<size_t>(kTexts[i].id) != i) return false;
    // Reached only when every row matched its index. Together with the size check, this means
    // kTexts[i].id == i for every i from 0 to kCount - 1.
    return true;
}
// With this assert and the size assert both holding, an id converted to size_t is a valid index
// whose row carries exactly that id. The two lookup functions below depend on nothing else to find
// the right text.
static_assert(inOrder(), "kTexts must list the ids in declaration order");

}  // namespace

// A direct array index, constant time, with no search and no conversion. Precondition: id is one
// of the real texts, not Count_ and not a value cast from an arbitrary integer. Only the real
// texts have rows, and no bounds check is made here. The returned view refers to a string literal
// and stays valid for the whole run.
std::string_view textUtf8(TextId id) { return kTexts[static_cast<size_t>(id)].utf8; }

// The converted strings live in a function-local static. The language initialises such a static
// exactly once, on the first call that reaches it. Threads that call concurrently during that
// first call wait for it to finish rather than seeing a half-filled array. Every later call is a
// plain index into the finished array. Because the array is never modified after initialisation,
// the reference returned stays valid until static destruction at program exit. The same
// precondition on id applies as in textUtf8().
const std::string& text(TextId id) {
    // The immediately invoked lambda lets the array be filled by a loop while the static itself
    // remains const. Nothing can change an entry after the first call. The first call pays for
    // converting every text in the table, even if only one is ever asked for.
    static const std::array<std::string, kCount> converted = [] {
        // Starts as kCount empty strings. The loop below overwrites each one, so no empty string
        // is ever handed out for a listed text.
        std::array<std::string, kCount> all;
        // Converts row i into slot i, walking the table in order. Because row i holds id i,
        // converted[i] is the converted form of the text for id i, and text() can use the same
        // index rule as textUtf8().
        for (size_t i = 0; i < kCount; ++i) all[i] = gbk(kTexts[i].utf8);
        // The finished array initialises the static. Until this point other callers are still held
        // by the one-time initialisation.
        return all;
    }();
    // Same position rule as textUtf8(): the id's numeric value is the index, which the
    // static_asserts guarantee picks the row carrying that id.
    return converted[static_cast<size_t>(id)];
}

}  // namespace korvan
