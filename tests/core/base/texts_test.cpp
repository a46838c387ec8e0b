/*
 * Pins the wording of the user texts. textUtf8 gives each TextId's UTF-8 form, and text gives the
 * GBK bytes, which must equal utf8ToGbk of that UTF-8 form. One test walks every id from zero up
 * to TextId::Count_, so each id must have a GBK form and a non-empty text. The other tests check
 * wording group by group, the CRLF breaks in help texts, and how the tray tip and the recovery
 * text are put together.
 */
#include "core/base/texts.h"

#include <gtest/gtest.h>

#include "core/base/gbk.h"

namespace korvan {
namespace {

// The texts users rely on, pinned once. Other tests compare by id.
TEST(Texts, KeepTheirExactWording) {
    // Each Case pairs an id with the exact UTF-8 it must give; the loop below walks this array, so
    // a text is pinned only once it has a row here.
    struct Case {
        TextId id;
        const char* utf8;
    } cases[] = {
        {TextId::AppCaption, "Korvan3389远程桌面管理工具V2.2"},
        {TextId::MessageTitle, "信息："},
        {TextId::AlreadyRunning, "程序已经运行！"},
        {TextId::AskExit, "确定要退出Korvan3389批量远程桌面工具？"},
        {TextId::SaveSucceeded, "主机信息保存成功！"},
        {TextId::StatusChecking, "检测中"},
        {TextId::StatusOnline, "在线"},
        {TextId::StatusOffline, "离线"},
        {TextId::HostIncomplete, "请把主机信息输入完整！"},
        {TextId::HostPasswordRequired, "必须设置一个主机密码！"},
        {TextId::MenuHelpAbout, "本软件简要说明(必读)"},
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
        {TextId::ImportDialogTitle, "批量导入主机信息"},
        {TextId::SearchTip, "在这里输入主机备注信息或主机IP可快速定位主机位置"},
        {TextId::SortModeEntered,
         "对需要调整的行，按 ↑ ↓ 方向键进行排序调整\r\n\r\n排序调整完毕，记得退出编辑模式"},
        {TextId::SortModeLeft, "您已退出排序模式！"},
        {TextId::ParamDrivesNote, "注：开启后，Win7会提示\"仍要连接\""},
        {TextId::ResolutionIncomplete, "请把分辨率宽度/高度输入完整！"},
        {TextId::ResolutionTooSmall, "分辨率小于640*480！"},
        {TextId::PasswordEmptyNotice, "提示：当前的密码设置为空！"},
        {TextId::PasswordSet, "密码已经设置成功！程序重启后生效！"},
        {TextId::PasswordNotSet, "您还没有设置过密码，不需要取消密码启动！"},
        {TextId::PasswordCancelled, "已经取消密码登录！程序重启后生效！"},
        {TextId::SkinClassicChosen, "皮肤已设置为：经典，程序重启后生效！"},
        {TextId::SkinWin8Chosen, "皮肤已设置为：Win8，程序重启后生效！"},
        {TextId::MenuProtectDatabase, "加密数据库"},
        {TextId::MenuRememberOnThisComputer, "在本机记住密码"},
        {TextId::HostControlCharacter, "地址、用户名和分组中不能含有换行、制表符等控制字符！"},
        {TextId::SaveLeftOutPrefix, "\r\n注意：有 "},
        {TextId::SaveLeftOutSuffix,
         " 台主机的地址为空或用户名为一个空格，未保存，程序重启后将不再出现。"},
        {TextId::ImportReasonTooCostly, "密码的密钥派生轮数过多（最多50000轮），未导入密码："},
        {TextId::DatabaseNotOurs,
         "配置文件Remote.db指向的不是可以读取的Remote.db，程序不会改写它！"
         "程序将退出，文件保持原样：\r\n"},
        {TextId::ConflictCopiesHowTo,
         "要取回其中的主机，请用“导入其他工具...”选择该文件，预览中会列出新增和更新的主机；"
         "也可以运行 korvanctl import --from remotedb 该文件。\r\n"
         "取回后请删除或改名该文件，此提示便不再出现。"},
        {TextId::ProtectPasswordControl, "密码不能含有控制字符！"},
        {TextId::ProtectPasswordBlankEnds, "密码的开头和结尾不能是空格！"},
        {TextId::ClientFailedHost, "连接主机失败："},
        {TextId::ClientFailedSummary, "以下主机连接失败："},
        {TextId::ClientCannotStart, "无法启动远程桌面客户端。"},
        {TextId::ClientPasswordRefused, "用户名或密码被拒绝。"},
        {TextId::VerifyAccepted, "接受"},
        {TextId::VerifyRefused, "未接受"},
        {TextId::VerifyUnverifiable, "无法验证"},
        {TextId::MenuHelpFeatures, "分组、筛选、导入导出与加密说明"},
        {TextId::FilterPlaceholder, "筛选：文字、g:分组、在线/离线"},
        {TextId::FilterCountPrefix, "显示 "},
        {TextId::FilterCountMiddle, " / 共 "},
        {TextId::FilterCountSuffix, " 台"},
        {TextId::ExportCountPrefix, "将导出 "},
        {TextId::ExportCountSuffix, " 台主机"},
        {TextId::AccountDetachedMiddle, " 行已由旧版本修改，已脱离账户 "},
        {TextId::AccountMissingForRow, "主机引用的账户不存在："},
    };
    // Both forms are compared; .value() throws and fails the test if utf8ToGbk refuses the
    // wording, so a text with no GBK form cannot pass here.
    for (const auto& c : cases) {
        EXPECT_EQ(textUtf8(c.id), c.utf8);
        EXPECT_EQ(text(c.id), utf8ToGbk(c.utf8).value());
    }
}

TEST(Texts, EveryTextHasAGbkForm) {
    // Count_ is used as the number of ids, so this loop only covers every text if the enum values
    // run from 0 to Count_ without gaps.
    for (int i = 0; i < static_cast<int>(TextId::Count_); ++i) {
        auto id = static_cast<TextId>(i);
        // The UTF-8 text is streamed on failure, so the wording that has no GBK form is named in
        // the report.
        EXPECT_TRUE(utf8ToGbk(textUtf8(id)).has_value()) << textUtf8(id);
        // A non-empty GBK text also catches an id that was left with no wording.
        EXPECT_FALSE(text(id).empty());
    }
}

TEST(Texts, HelpTextsJoinTheirLinesWithCrLf) {
    // Every line break is the pair CR LF, including the blank lines, which are two breaks in a
    // row.
    EXPECT_EQ(textUtf8(TextId::HelpImport),
              "【批量导入服务器信息】\r\n导入格式必须为：备注/IP/帐号/密码，如：\r\n\r\n"
              "主机1/192.168.0.100/administrator/807192\r\n"
              "主机2/192.168.0.200:3389/administrator/290573\r\n\r\n端口号不写默认为3389");
}

// The help item on the newer features names every one of them a user
// would otherwise not find, in lines joined as the other help texts'.
TEST(Texts, TheFeaturesHelpNamesWhatItIsFor) {
    // find on the view returns npos when a name is missing, and the loop reports that name.
    const std::string_view help = textUtf8(TextId::HelpFeatures);
    for (const char* named :
         {"分组", "g:", "在线", "离线", "导入其他工具...", "导出...", "加密数据库",
          "检测远程桌面协议", "5秒", "IPv6", "检测速率", "检测RDP", "注销"})
        EXPECT_NE(help.find(named), std::string_view::npos) << named;
    // Asserted first so that the loop below checks at least one break; a text with no LF at all
    // would otherwise pass with no check made.
    ASSERT_NE(help.find('\n'), std::string_view::npos);
    // Moves from one LF to the next by searching from at + 1, and requires a CR in the byte just
    // before each one.
    for (size_t at = help.find('\n'); at != std::string_view::npos; at = help.find('\n', at + 1))
        EXPECT_EQ(help[at - 1], '\r') << at;
}

// The maker's addresses follow their labels directly, with no blank.
TEST(Texts, AddressesFollowTheMakersNameDirectly) {
    // The tray tip is two lines split at its first CRLF: the program's title, then a line that
    // starts with the maker's label.
    std::string_view tip = textUtf8(TextId::AppTrayTip);
    EXPECT_EQ(tip.substr(0, tip.find("\r\n")), "Korvan3389批量远程桌面工具");
    // + 2 skips the CR LF pair, so second starts at the first byte of the second line.
    std::string_view second = tip.substr(tip.find("\r\n") + 2);
    // Asserted so that the index equal to the label's size, read two lines below, is inside the
    // view.
    ASSERT_GT(second.size(), std::string_view("Korvan科技").size());
    EXPECT_EQ(second.substr(0, std::string_view("Korvan科技").size()), "Korvan科技");
    // The byte right after the label is the first byte of the address, and it must not be a blank.
    EXPECT_NE(second[std::string_view("Korvan科技").size()], ' ');

    // The recovery text is a fixed lead sentence followed by an address on the same line, then a
    // second line that is compared with the tray tip's second line.
    std::string_view recovery = textUtf8(TextId::PasswordRecovery);
    std::string_view lead = "如您忘记密码，请把程序配置文件Remote.db，发送邮件致:";
    EXPECT_EQ(recovery.substr(0, lead.size()), lead);
    // Only the '@' after the lead is checked; the address itself is not pinned.
    EXPECT_NE(recovery.substr(lead.size()).find('@'), std::string_view::npos);
    // The second line is the tray tip's second line, word for word.
    EXPECT_EQ(recovery.substr(recovery.find("\r\n") + 2), second);
}

// What a user reads when an account's password command gives no password.
TEST(Texts, PasswordCommandMessagesKeepTheirWording) {
    struct Case {
        TextId id;
        const char* utf8;
    } cases[] = {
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
    };
    // Only the UTF-8 form is checked here; EveryTextHasAGbkForm already covers the GBK form of
    // every id.
    for (const auto& c : cases) EXPECT_EQ(textUtf8(c.id), c.utf8);
}

// The account dialogs' words, and the questions and refusals they show.
TEST(Texts, AccountDialogTextsKeepTheirWording) {
    struct Case {
        TextId id;
        const char* utf8;
    } cases[] = {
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
    };
    // Prefix and suffix ids are pieces that callers join around a name or count, so a blank or
    // mark at either end is part of what is pinned.
    for (const auto& c : cases) EXPECT_EQ(textUtf8(c.id), c.utf8);
}

// What the dialog "修改账户密码" and its questions say, and what an import
// says of an account whose password stayed behind.
TEST(Texts, AccountPasswordTextsKeepTheirWording) {
    struct Case {
        TextId id;
        const char* utf8;
    } cases[] = {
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
        {TextId::ImportAccountNoPassword,
         "账户的密码未能导入（已加密或为空），导入后请设置其密码："},
        {TextId::ImportAccountUserDiffers, "已有同名账户但用户名不同，这些主机作为普通主机导入："},
    };
    // In the count texts, the blanks inside each prefix and suffix are what separate the number
    // from the words once the pieces are joined.
    for (const auto& c : cases) EXPECT_EQ(textUtf8(c.id), c.utf8);
}

}  // namespace
}  // namespace korvan
