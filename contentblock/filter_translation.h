// Filter lists in the Adblock Plus syntax (EasyList, EasyPrivacy and their
// kind) translated into the engine's content rules: a JSON array of
// {trigger, action} objects whose url-filter is a regular expression of the
// engine's limited kind. What the rule format cannot say is skipped and
// counted by reason, never guessed at.
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace contentblock {

// One content rule. Empty lists are left out of its JSON.
struct TContentRule {
  std::string UrlFilter;
  bool CaseSensitive = false;
  std::vector<std::string> IfDomain, UnlessDomain, IfTopUrl;
  std::vector<std::string> ResourceTypes, LoadTypes, LoadContexts;
  std::string Action;    // block, ignore-previous-rules, css-display-none
  std::string Selector;  // css-display-none only
};

std::string RuleToJson(const TContentRule& aRule);
std::string RulesToJson(const std::vector<TContentRule>& aRules);

// Why lines were left out; the window shows these texts.
namespace reason {
inline constexpr const char* Regex = "regular expression outside the engine's subset";
inline constexpr const char* NonAscii = "address pattern with non-ASCII characters";
inline constexpr const char* Scriptlet = "scriptlet (##+js)";
inline constexpr const char* Snippet = "snippet or style injection (#$#, #%#)";
inline constexpr const char* Procedural = "procedural element selector";
inline constexpr const char* HtmlFilter = "HTML filter (##^)";
inline constexpr const char* MixedDomains = "$domain with inclusions and exclusions together";
inline constexpr const char* EntityDomain = "domain with a wildcard ending (example.*)";
inline constexpr const char* BadDomain = "domain that is not a host name";
inline constexpr const char* NoType = "only resource types the engine does not have";
inline constexpr const char* GenerichidePattern = "$generichide for more than a host";
inline constexpr const char* HidingExceptionExcluding = "hiding exception with excluded domains";
inline constexpr const char* Disabled = "disabled by $badfilter";
inline constexpr const char* NotAFilter = "not a filter";
}  // namespace reason

// "option $csp", "option $redirect", ... for options that change a request
// instead of blocking it, or that the engine has no counterpart of.
std::string OptionReason(std::string_view aOption);

// One address filter (no element hiding) on its own: its rules, or the
// reason it has none. Exceptions give ignore-previous-rules rules, which
// only work when placed after what they undo; TranslateLists does that.
struct TLineTranslation {
  std::vector<TContentRule> Rules;
  std::string Skipped;  // empty when translated
};
TLineTranslation TranslateAddressFilter(std::string_view aLine);

// "||ads.example^" -> the url-filter, or nothing when it cannot be said.
std::optional<std::string> PatternToUrlFilter(std::string_view aPattern, std::string* aReason = nullptr);

struct TListTranslation {
  std::vector<TContentRule> Rules;  // in the order the engine must see them
  std::size_t Lines = 0;            // filter lines, comments and blanks excluded
  std::size_t Translated = 0;       // lines that gave at least one rule
  std::map<std::string, std::size_t> Skipped;  // reason -> lines
  bool LooksLikeFilterList = false;
  std::string Title, Expires;  // from the "! Title:" and "! Expires:" header lines
};

// Several lists translated as one, so that an exception in one undoes a
// rule of another, as the lists are written to be used.
TListTranslation TranslateLists(const std::vector<std::string_view>& aTexts);

// The rule that, last in a list, frees every load of the pages on aHosts
// (each exactly that host) from the rules before it. The engine applies it
// page by page as the page's document is requested, links and frames
// included. aSpared gets the hosts it names; one that is no host name (an
// IPv6 address, say) is left out. Nothing when none is left.
std::optional<TContentRule> SparedHostsRule(const std::set<std::string>& aHosts, std::set<std::string>& aSpared);

// The header's "Expires: 4 days" / "12 hours" in seconds; nothing when absent
// or unreadable.
std::optional<long> ExpiresSeconds(std::string_view aExpires);

}  // namespace contentblock
