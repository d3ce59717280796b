// Whole filter lists into one ordered set of content rules, and the rules'
// JSON. The lines themselves are read in address_filter.cpp and
// element_hiding.cpp.
#include "contentblock/filter_translation.h"

#include <glib.h>
#include <json-glib/json-glib.h>

#include <unordered_set>

#include "contentblock/filter_syntax.h"

namespace contentblock {
using namespace syntax;
namespace {

// ---- JSON ----------------------------------------------------------------------

void AddList(JsonBuilder* aBuilder, const char* aName, const std::vector<std::string>& aItems) {
  // Callers can pass a list without checking it first. The return must stay ahead of the member
  // name, because the builder expects a value after each name.
  if (aItems.empty()) return;
  json_builder_set_member_name(aBuilder, aName);
  json_builder_begin_array(aBuilder);
  for (const std::string& item : aItems) json_builder_add_string_value(aBuilder, item.c_str());
  json_builder_end_array(aBuilder);
}

// Writes one balanced object, so the builder must stand where a value may go: at the root for
// RuleToJson, inside the open array for RulesToJson.
void AddRule(JsonBuilder* aBuilder, const TContentRule& aRule) {
  json_builder_begin_object(aBuilder);
  json_builder_set_member_name(aBuilder, "trigger");
  json_builder_begin_object(aBuilder);
  json_builder_set_member_name(aBuilder, "url-filter");
  json_builder_add_string_value(aBuilder, aRule.UrlFilter.c_str());
  if (aRule.CaseSensitive) {
    json_builder_set_member_name(aBuilder, "url-filter-is-case-sensitive");
    json_builder_add_boolean_value(aBuilder, TRUE);
  }
  AddList(aBuilder, "resource-type", aRule.ResourceTypes);
  AddList(aBuilder, "load-type", aRule.LoadTypes);
  AddList(aBuilder, "load-context", aRule.LoadContexts);
  AddList(aBuilder, "if-domain", aRule.IfDomain);
  AddList(aBuilder, "unless-domain", aRule.UnlessDomain);
  AddList(aBuilder, "if-top-url", aRule.IfTopUrl);
  json_builder_end_object(aBuilder);
  json_builder_set_member_name(aBuilder, "action");
  json_builder_begin_object(aBuilder);
  json_builder_set_member_name(aBuilder, "type");
  json_builder_add_string_value(aBuilder, aRule.Action.c_str());
  if (!aRule.Selector.empty()) {
    json_builder_set_member_name(aBuilder, "selector");
    json_builder_add_string_value(aBuilder, aRule.Selector.c_str());
  }
  json_builder_end_object(aBuilder);
  json_builder_end_object(aBuilder);
}

// Every object and array in aBuilder must be closed by now. The root, the generator and the C
// string free themselves on return, after the text has been copied into the returned string.
std::string Generate(JsonBuilder* aBuilder) {
  g_autoptr(JsonNode) root = json_builder_get_root(aBuilder);
  g_autoptr(JsonGenerator) generator = json_generator_new();
  json_generator_set_root(generator, root);
  g_autofree gchar* text = json_generator_to_data(generator, nullptr);
  return text;
}

// ---- lists -----------------------------------------------------------------------

// The filter lines of the lists, without comments and blanks; the header's
// title and expiry go to aResult. True when a list has a filter list's header.
bool ReadLines(const std::vector<std::string_view>& aTexts, TListTranslation& aResult,
               std::vector<std::string_view>& aLines) {
  // The views put into aLines point into the buffers behind aTexts, so those must outlive every
  // use of the lines.
  bool header = false;
  for (std::string_view text : aTexts) {
    for (std::string_view line : Split(text, '\n')) {
      line = Trim(line);
      if (line.empty()) continue;
      if (StartsWith(line, "[Adblock")) {
        header = true;
        continue;
      }
      if (line.front() == '!') {
        line.remove_prefix(1);
        line = Trim(line);
        // The first non-empty title of all the lists wins. "! Title: EasyList" loses its "!", then
        // the six characters of "Title:", and leaves "EasyList". A title counts as a header; an
        // expiry alone does not.
        if (StartsWith(line, "Title:") && aResult.Title.empty()) {
          aResult.Title = Trim(line.substr(6));
          header = true;
        } else if (StartsWith(line, "Expires:") && aResult.Expires.empty()) {
          aResult.Expires = Trim(line.substr(8));
        }
        continue;
      }
      aLines.push_back(line);
    }
  }
  return header;
}

// Moves the rules out. aFrom keeps its size but holds moved-from rules, so its contents must not
// be used afterwards.
void Append(std::vector<TContentRule>& aTo, std::vector<TContentRule>& aFrom) {
  std::move(aFrom.begin(), aFrom.end(), std::back_inserter(aTo));
}

// The rules sorted into sections, which go to the engine in the order of
// Ordered(): an ignore-previous-rules rule undoes only what stands before it.
struct TSections {
  THidingLines Hiding;
  std::vector<TContentRule> HidingPages, Blocks, Exceptions, Important, Pages;

  // Takes a line that is no hiding line; false when it is skipped (aSkipped says why).
  bool TakeAddressFilter(std::string_view aLine, std::string& aSkipped) {
    TAddressFilter filter = ParseAddressFilter(aLine);
    if (!filter.Skipped.empty()) {
      aSkipped = std::move(filter.Skipped);
      return false;
    }
    switch (filter.Kind) {
      case TKind::Block: Append(Blocks, filter.Rules); break;
      case TKind::Important: Append(Important, filter.Rules); break;
      case TKind::Exception: Append(Exceptions, filter.Rules); break;
      case TKind::PageException:
      case TKind::HidingPageException:
        (filter.Kind == TKind::PageException ? Pages : HidingPages).push_back(filter.Rules.front());
        // The page's own rule is already in its section. Without this erase it would also land in
        // Exceptions. These two kinds must arrive with at least one rule, since front() needs one.
        filter.Rules.erase(filter.Rules.begin());
        Append(Exceptions, filter.Rules);
        break;
      // These go into Hiding, not into a section here, because THidingLines::Rules() has to place
      // them between the generic and the domain-bound hiding rules.
      case TKind::GenerichideException: Append(Hiding.GenerichidePages, filter.Rules); break;
    }
    return true;
  }

  // The position decides what an ignore-previous-rules rule reaches: in HidingPages it comes
  // before Blocks and leaves blocking alone, in Exceptions it undoes Blocks but not Important, and
  // in Pages it undoes everything. The sections are moved out, so call this once, after the last
  // line is taken.
  std::vector<TContentRule> Ordered() {
    std::vector<TContentRule> rules = Hiding.Rules();
    Append(rules, HidingPages);
    Append(rules, Blocks);
    Append(rules, Exceptions);
    Append(rules, Important);
    Append(rules, Pages);
    return rules;
  }
};

}  // namespace

std::string RuleToJson(const TContentRule& aRule) {
  g_autoptr(JsonBuilder) builder = json_builder_new();
  AddRule(builder, aRule);
  return Generate(builder);
}

std::string RulesToJson(const std::vector<TContentRule>& aRules) {
  g_autoptr(JsonBuilder) builder = json_builder_new();
  json_builder_begin_array(builder);
  for (const TContentRule& rule : aRules) AddRule(builder, rule);
  json_builder_end_array(builder);
  return Generate(builder);
}

std::optional<TContentRule> SparedHostsRule(const std::set<std::string>& aHosts, std::set<std::string>& aSpared) {
  TContentRule rule;
  rule.UrlFilter = ".*";
  rule.Action = "ignore-previous-rules";
  for (const std::string& host : aHosts) {
    std::string domain;
    if (host.find('*') != std::string::npos || NormaliseDomain(host, domain) != TDomainKind::Plain) continue;
    rule.IfDomain.push_back(domain.substr(1));  // without "*": the host alone
    // Records the host as the caller spelled it, not in its normalised form. aSpared is added to,
    // not cleared.
    aSpared.insert(host);
  }
  // Without if-domain the rule would apply to every page and undo all the rules before it.
  if (rule.IfDomain.empty()) return std::nullopt;
  return rule;
}

// Only the first letter of the unit counts: "4 days" gives 4 * 86400 = 345600, "12 hours" gives
// 43200. Any other unit, or none, gives nothing.
std::optional<long> ExpiresSeconds(std::string_view aExpires) {
  aExpires = Trim(aExpires);
  std::size_t digits = 0;
  while (digits < aExpires.size() && g_ascii_isdigit(aExpires[digits])) ++digits;
  // Six digits at most keep std::stol from throwing and the product small: 999999 days are
  // 86399913600 seconds, which fits a 64-bit long.
  if (!digits || digits > 6) return std::nullopt;
  const long amount = std::stol(std::string(aExpires.substr(0, digits)));
  const std::string unit = Lower(Trim(aExpires.substr(digits)));
  if (StartsWith(unit, "d")) return amount * 86400;
  if (StartsWith(unit, "h")) return amount * 3600;
  return std::nullopt;
}

TListTranslation TranslateLists(const std::vector<std::string_view>& aTexts) {
  TListTranslation result;
  std::vector<std::string_view> lines;
  const bool header = ReadLines(aTexts, result, lines);
  result.Lines = lines.size();

  // Collected in a pass of its own, because a badfilter line may stand after the filter it
  // disables, or in another list.
  std::unordered_set<std::string> disabled;
  for (std::string_view line : lines)
    if (auto target = BadfilterTarget(line)) disabled.insert(std::move(*target));

  TSections sections;
  for (std::string_view line : lines) {
    std::string skipped;
    bool taken;
    // Compares the whole trimmed line, so a filter is disabled only when its text equals the
    // target exactly.
    if (disabled.count(std::string(line))) {
      skipped = reason::Disabled;
      taken = false;
    } else if (BadfilterTarget(line)) {
      taken = true;  // done by leaving out the filter it names
    } else if (auto hiding = ParseHidingFilter(line)) {
      taken = sections.Hiding.Take(std::move(*hiding), skipped);
    } else {
      taken = sections.TakeAddressFilter(line, skipped);
    }
    // Each line is counted once, so Translated and the Skipped counts add up to Lines.
    if (taken)
      ++result.Translated;
    else
      ++result.Skipped[skipped];
  }
  result.Rules = sections.Ordered();
  // Without a header, at least half the lines must translate: 3 of 5 pass (6 >= 5), 2 of 5 do not
  // (4 < 5). The test for Lines > 0 keeps an empty text from passing as 0 >= 0.
  result.LooksLikeFilterList = header || (result.Lines > 0 && result.Translated * 2 >= result.Lines);
  return result;
}

}  // namespace contentblock
