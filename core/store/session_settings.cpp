/*
 * Maps each SessionSettings member to the name scripts use and to the element name Remote.db
 * writes, and answers lookups over that map. storedFields() and optionalFields() hand out the two
 * tables in file order. findStoredField() searches the twelve stored fields first and then the two
 * optional ones, so a name in both tables would resolve to the stored entry.
 */
#include "core/store/session_settings.h"

#include <array>

namespace korvan {
namespace {

// The order here is the file order, and "Count" (hostCount) must stay last.
const std::array<StoredField, 12> kFields = {{
    {"desktopWidth", "分辨率:宽", &SessionSettings::desktopWidth},
    {"desktopHeight", "分辨率:高", &SessionSettings::desktopHeight},
    {"screenMode", "是否全屏", &SessionSettings::screenMode},
    {"colourDepth", "颜色深度", &SessionSettings::colourDepth},
    {"keyboardMode", "键盘资源", &SessionSettings::keyboardMode},
    {"driveMapping", "硬盘资源", &SessionSettings::driveMapping},
    {"audioMode", "音频资源", &SessionSettings::audioMode},
    {"sessionSwitch", "连接方式", &SessionSettings::sessionSwitch},
    {"startupAuth", "启动认证", &SessionSettings::startupAuth},
    {"startupPassword", "启动密码", &SessionSettings::startupPassword},
    {"skin", "皮肤", &SessionSettings::skin},
    {"hostCount", "Count", &SessionSettings::hostCount},
}};

const std::array<StoredField, 2> kOptionalFields = {{
    {"checkRate", "检测速率", &SessionSettings::checkRate},
    {"checkRdp", "检测RDP", &SessionSettings::checkRdp},
}};

}  // namespace

// startupPassword, skin, hostCount and the fields stored only when set get no default, so values
// already loaded into them survive this call.
void SessionSettings::applyDefaults() {
    desktopWidth = "1024";
    desktopHeight = "768";
    screenMode = "1";
    colourDepth = "16";
    keyboardMode = "2";
    driveMapping = "0";
    audioMode = "2";
    sessionSwitch = "console";
    startupAuth = "0";
}

std::span<const StoredField> storedFields() { return kFields; }

std::span<const StoredField> optionalFields() { return kOptionalFields; }

const StoredField* findStoredField(std::string_view name) {
    for (const auto& f : kFields)
        if (f.name == name) return &f;
    for (const auto& f : kOptionalFields)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace korvan
