#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// A host's group: levels joined by "/" ("北京/机房A/数据库"), GBK. "/" never
// occurs inside a GBK double-byte character, so the levels split byte-wise.
inline constexpr char kGroupSeparator = '/';
// The most bytes one level may hold.
inline constexpr size_t kGroupLevelMostBytes = 30;

// The stored form of a typed group path: blanks around each level dropped,
// empty levels dropped ("/北京//机房A/ " is "北京/机房A"); an empty result is
// no group. nullopt when a level is longer than kGroupLevelMostBytes.
std::optional<std::string> NormalizeGroupPath(std::string_view typed);

// True when `group` is `ancestor` or one of its subgroups, comparing whole
// levels ("北京" holds "北京/机房A" but not "北京南"); ASCII letters match
// in either case. An empty ancestor holds nothing.
bool GroupIsWithin(std::string_view group, std::string_view ancestor);

}  // namespace korvan
