// Element hiding ("example.com##.ad", "#@#.ad") into css-display-none rules,
// with the hiding exceptions said by leaving their domains out.
#include <glib.h>

#include "contentblock/filter_syntax.h"

namespace contentblock::syntax {
namespace {

bool IsProcedural(std::string_view aSelector) {
  static const char* const kProcedural[] = {
      ":-abp-", ":has-text(", ":contains(", ":xpath(", ":upward(", ":remove(", ":style(", ":matches-css",
      ":min-text-length(", ":watch-attr(", ":others(", ":matches-path(", ":matches-attr(", ":matches-media(",
      ":matches-prop(", ":remove-attr(", ":remove-class(", ":nth-ancestor(", ":spath(", ":if(", ":if-not(",
      ":properties(", ":-ext-"};
  for (const char* marker : kProcedural)
    if (aSelector.find(marker) != std::string_view::npos) return true;
  return false;
}

// ---- host trees ------------------------------------------------------------------
//
// A domain "*example.com" stands for the host and every host under it. A
// hiding exception for a host under such a domain cannot be said by
// if-domain/unless-domain (one of them per rule, no "but not"), so the rule
// takes the hosts that remain, as regular expressions on the page's address
// (if-top-url, which the engine checks against the same page as if-domain).
// The engine's expressions have no "|" and no look-ahead: "a label that is
// not one of these" becomes a few expressions, one for each way of differing.

// aInner is aOuter or a host under it (both "*host").
bool Covers(const std::string& aOuter, const std::string& aInner) {
  const std::string_view outer = std::string_view(aOuter).substr(1), inner = std::string_view(aInner).substr(1);
  return inner == outer || (inner.size() > outer.size() && EndsWith(inner, outer) &&
                            inner[inner.size() - outer.size() - 1] == '.');
}

constexpr const char* kTopHost = "^[^:]+://";
constexpr const char* kAnyLabels = "([^/:]*\\.)?";
constexpr const char* kLabelChar = "[^./:]";

std::string EscapeHost(std::string_view aHost) {
  std::string out;
  for (char c : aHost) {
    if (c == '.') out += '\\';
    out += c;
  }
  return out;
}

// Expressions that together match every label (host part between dots)
// except those of aLabels; each needs what follows it to end the label.
std::vector<std::string> LabelsOtherThan(const std::set<std::string>& aLabels) {
  std::set<std::string> prefixes = {""};
  for (const std::string& label : aLabels)
    for (std::size_t i = 1; i <= label.size(); ++i) prefixes.insert(label.substr(0, i));
  std::vector<std::string> out;
  for (const std::string& prefix : prefixes) {
    // Labels that go on from the prefix with a character no excluded label has there.
    std::set<char> next;
    for (const std::string& label : aLabels)
      if (label.size() > prefix.size() && label.compare(0, prefix.size(), prefix) == 0) next.insert(label[prefix.size()]);
    std::string set = "[^./:";
    bool dash = false;
    for (char c : next) {
      if (c == '-')
        dash = true;
      else
        set += c;
    }
    if (dash) set += '-';  // last in the set: a character, not a range
    set += "]";
    out.push_back(prefix + set + kLabelChar + "*");
    // Labels that end at the prefix, unless that is an excluded label.
    if (!prefix.empty() && !aLabels.count(prefix)) out.push_back(prefix);
  }
  return out;
}

struct THostTree {
  bool Excluded = false;
  std::map<std::string, THostTree> Below;  // by the next label down
};

// The page addresses of the hosts of aTree under aSuffix ("example\\.com").
void TreeExpressions(const THostTree& aTree, const std::string& aSuffix, std::vector<std::string>& aOut) {
  if (aTree.Excluded) return;
  aOut.push_back(kTopHost + aSuffix + "[:/]");
  std::set<std::string> named;
  for (const auto& [label, below] : aTree.Below) named.insert(label);
  if (named.empty()) {
    aOut.push_back(std::string(kTopHost) + kAnyLabels + kLabelChar + "*\\." + aSuffix + "[:/]");
  } else {
    for (const std::string& label : LabelsOtherThan(named))
      aOut.push_back(std::string(kTopHost) + kAnyLabels + label + "\\." + aSuffix + "[:/]");
  }
  for (const auto& [label, below] : aTree.Below) TreeExpressions(below, label + "\\." + aSuffix, aOut);
}

// The page addresses on aDomain or under it, but not on aExcluded or under
// them (each strictly under aDomain).
std::vector<std::string> DomainExceptExpressions(const std::string& aDomain, const std::vector<std::string>& aExcluded) {
  const std::string_view domain = std::string_view(aDomain).substr(1);
  THostTree tree;
  for (const std::string& excluded : aExcluded) {
    std::string_view rest = std::string_view(excluded).substr(1);
    rest.remove_suffix(domain.size() + 1);  // the labels above aDomain
    THostTree* node = &tree;
    std::vector<std::string_view> labels = Split(rest, '.');
    for (auto label = labels.rbegin(); label != labels.rend(); ++label) node = &node->Below[std::string(*label)];
    node->Excluded = true;
  }
  std::vector<std::string> out;
  TreeExpressions(tree, EscapeHost(domain), out);
  return out;
}

// ---- the rules ---------------------------------------------------------------------

TContentRule HidingRule(const std::string& aSelector) {
  TContentRule rule;
  rule.UrlFilter = ".*";
  rule.Action = "css-display-none";
  rule.Selector = aSelector;
  return rule;
}

// The hiding rules of one domain-bound line, whose selector is not hidden on
// aSpared (its own "~" domains and its exceptions' domains, each with the
// hosts under it): the domains that keep no spared host in one rule by
// if-domain, the others carved around their spared hosts in another.
void DomainHidingRules(THidingFilter& aFilter, const std::vector<std::string>& aSpared, std::vector<TContentRule>& aOut) {
  TContentRule whole = HidingRule(aFilter.Selector), carved = HidingRule(aFilter.Selector);
  for (std::string& domain : aFilter.Include) {
    std::vector<std::string> under;
    bool gone = false;
    for (const std::string& host : aSpared) {
      if (Covers(host, domain))
        gone = true;
      else if (Covers(domain, host))
        under.push_back(host);
    }
    if (gone) continue;
    if (under.empty()) {
      if (std::find(whole.IfDomain.begin(), whole.IfDomain.end(), domain) == whole.IfDomain.end())
        whole.IfDomain.push_back(std::move(domain));
    } else {
      for (std::string& expression : DomainExceptExpressions(domain, under)) carved.IfTopUrl.push_back(std::move(expression));
    }
  }
  if (!whole.IfDomain.empty()) aOut.push_back(std::move(whole));
  if (!carved.IfTopUrl.empty()) aOut.push_back(std::move(carved));
}

}  // namespace

std::optional<THidingFilter> ParseHidingFilter(std::string_view aLine) {
  static const std::pair<const char*, int> kSeparators[] = {
      // 0: hide, 1: exception, 2: extended (procedural unless proved plain),
      // 3: snippet, 4: extended exception
      {"#@$#", 3}, {"#@%#", 3}, {"#@?#", 4}, {"#@#", 1}, {"#$#", 3}, {"#%#", 3}, {"#?#", 2}, {"##", 0}};
  std::size_t at = std::string_view::npos;
  int kind = -1;
  std::size_t length = 0;
  for (const auto& [separator, separatorKind] : kSeparators) {
    const std::size_t found = aLine.find(separator);
    if (found != std::string_view::npos && found < at) {
      at = found;
      kind = separatorKind;
      length = std::string_view(separator).size();
    }
  }
  if (kind < 0) return std::nullopt;
  const std::string_view domains = aLine.substr(0, at);
  for (char c : domains)
    if (!(static_cast<unsigned char>(c) >= 0x80 || g_ascii_isalnum(c) || std::string_view(".,~*-_").find(c) != std::string_view::npos))
      return std::nullopt;
  THidingFilter filter;
  filter.Exception = kind == 1 || kind == 4;
  filter.Selector = aLine.substr(at + length);
  if (kind == 3) {
    filter.Skipped = reason::Snippet;
  } else if (StartsWith(filter.Selector, "+js(")) {
    filter.Skipped = reason::Scriptlet;
  } else if (StartsWith(filter.Selector, "^")) {
    filter.Skipped = reason::HtmlFilter;
  } else if (filter.Selector.empty()) {
    filter.Skipped = reason::NotAFilter;
  } else if (IsProcedural(filter.Selector)) {
    filter.Skipped = reason::Procedural;
  } else {
    TDomains parsed = ParseDomains(domains, ',');
    filter.Include = std::move(parsed.Include);
    filter.Exclude = std::move(parsed.Exclude);
    // Hiding on a domain but not on a host under it can be said (see
    // DomainExceptExpressions); for a hiding exception it cannot.
    if (parsed.Skipped != reason::MixedDomains || filter.Exception) filter.Skipped = std::move(parsed.Skipped);
  }
  return filter;
}

bool THidingLines::Take(THidingFilter aFilter, std::string& aSkipped) {
  if (!aFilter.Skipped.empty()) {
    aSkipped = std::move(aFilter.Skipped);
    return false;
  }
  if (aFilter.Exception) {
    if (!aFilter.Exclude.empty()) {
      aSkipped = reason::HidingExceptionExcluding;
      return false;
    }
    auto& domains = Exceptions[aFilter.Selector];
    if (aFilter.Include.empty()) domains.push_back("");
    for (std::string& domain : aFilter.Include) domains.push_back(std::move(domain));
  } else if (aFilter.Include.empty()) {
    Generic.push_back({std::move(aFilter.Selector), std::move(aFilter.Exclude)});
  } else {
    OnDomains.push_back(std::move(aFilter));
  }
  return true;
}

std::vector<TContentRule> THidingLines::Rules() {
  // A hiding exception for a domain is said by leaving that domain out of
  // the rule it undoes: an ignore-previous-rules would undo every rule.
  std::vector<TContentRule> rules;
  for (TGeneric& generic : Generic) {
    TContentRule rule = HidingRule(generic.Selector);
    rule.UnlessDomain = std::move(generic.Exclude);
    bool everywhere = false;
    if (auto found = Exceptions.find(generic.Selector); found != Exceptions.end()) {
      for (const std::string& domain : found->second) {
        if (domain.empty())
          everywhere = true;
        else if (std::find(rule.UnlessDomain.begin(), rule.UnlessDomain.end(), domain) == rule.UnlessDomain.end())
          rule.UnlessDomain.push_back(domain);
      }
    }
    if (!everywhere) rules.push_back(std::move(rule));
  }
  // $generichide pages: after the generic hiding rules, before the rest.
  std::move(GenerichidePages.begin(), GenerichidePages.end(), std::back_inserter(rules));
  for (THidingFilter& specific : OnDomains) {
    std::vector<std::string> spared = std::move(specific.Exclude);
    bool everywhere = false;
    if (auto found = Exceptions.find(specific.Selector); found != Exceptions.end()) {
      for (const std::string& domain : found->second) {
        if (domain.empty()) everywhere = true;
        spared.push_back(domain);
      }
    }
    if (!everywhere) DomainHidingRules(specific, spared, rules);
  }
  return rules;
}

}  // namespace contentblock::syntax
