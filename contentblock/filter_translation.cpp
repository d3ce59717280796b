#include "contentblock/filter_translation.h"

#include <glib.h>
#include <json-glib/json-glib.h>

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace contentblock {
namespace {

// ---- JSON ----------------------------------------------------------------------

void AddList(JsonBuilder* aBuilder, const char* aName, const std::vector<std::string>& aItems) {
  if (aItems.empty()) return;
  json_builder_set_member_name(aBuilder, aName);
  json_builder_begin_array(aBuilder);
  for (const std::string& item : aItems) json_builder_add_string_value(aBuilder, item.c_str());
  json_builder_end_array(aBuilder);
}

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

std::string Generate(JsonBuilder* aBuilder) {
  g_autoptr(JsonNode) root = json_builder_get_root(aBuilder);
  g_autoptr(JsonGenerator) generator = json_generator_new();
  json_generator_set_root(generator, root);
  g_autofree gchar* text = json_generator_to_data(generator, nullptr);
  return text;
}

// ---- small text helpers ----------------------------------------------------------

bool StartsWith(std::string_view aText, std::string_view aPrefix) { return aText.substr(0, aPrefix.size()) == aPrefix; }
bool EndsWith(std::string_view aText, std::string_view aSuffix) {
  return aText.size() >= aSuffix.size() && aText.substr(aText.size() - aSuffix.size()) == aSuffix;
}
bool IsAscii(std::string_view aText) {
  return std::all_of(aText.begin(), aText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
std::string Lower(std::string_view aText) {
  std::string out(aText);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}
std::vector<std::string_view> Split(std::string_view aText, char aSeparator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = aText.find(aSeparator, start);
    parts.push_back(aText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// ---- addresses --------------------------------------------------------------------

// A character after which a host, a path segment or a query value has ended.
constexpr const char* kSeparator = "[^a-zA-Z0-9_.%-]";

std::optional<std::string> RegexToUrlFilter(std::string_view aRegex, std::string* aReason) {
  auto refuse = [&](const char* aWhy) -> std::optional<std::string> {
    if (aReason) *aReason = aWhy;
    return std::nullopt;
  };
  if (!IsAscii(aRegex)) return refuse(reason::NonAscii);
  std::string out;
  bool inSet = false;
  for (std::size_t i = 0; i < aRegex.size(); ++i) {
    const char c = aRegex[i];
    if (c == '\\') {
      if (i + 1 >= aRegex.size()) return refuse(reason::Regex);
      const char next = aRegex[++i];
      if (next == 'd') {
        out += inSet ? "0-9" : "[0-9]";
      } else if (next == 'w') {
        out += inSet ? "a-zA-Z0-9_" : "[a-zA-Z0-9_]";
      } else if (g_ascii_isalnum(next)) {
        return refuse(reason::Regex);  // \b, \s, back references, \x.., \u....
      } else {
        out += '\\';
        out += next;
      }
      continue;
    }
    if (inSet) {
      if (c == ']') inSet = false;
      out += c;
      continue;
    }
    switch (c) {
      case '[':
        inSet = true;
        break;
      case '|':
      case '{':
        return refuse(reason::Regex);
      case '(':
        if (i + 1 < aRegex.size() && aRegex[i + 1] == '?') return refuse(reason::Regex);
        break;
      case '^':
        if (i != 0) return refuse(reason::Regex);
        break;
      case '$':
        if (i + 1 != aRegex.size()) return refuse(reason::Regex);
        break;
    }
    out += c;
  }
  if (inSet || out.empty()) return refuse(reason::Regex);
  return out;
}

// A domain of $domain= or of an element-hiding rule, as the engine wants it:
// lower-case ASCII (punycode), "*" in front for the domain and its subdomains.
enum class TDomainKind { Plain, Entity, Bad };
TDomainKind NormaliseDomain(std::string_view aDomain, std::string& aOut) {
  if (EndsWith(aDomain, ".*")) return TDomainKind::Entity;
  std::string host(aDomain);
  if (!IsAscii(host)) {
    g_autofree gchar* ascii = g_hostname_to_ascii(host.c_str());
    if (!ascii) return TDomainKind::Bad;
    host = ascii;
  }
  host = Lower(host);
  if (host.empty() || host.front() == '.' || host.back() == '.') return TDomainKind::Bad;
  for (char c : host)
    if (!g_ascii_isalnum(c) && c != '.' && c != '-' && c != '_') return TDomainKind::Bad;
  aOut = "*" + host;
  return TDomainKind::Plain;
}

struct TDomains {
  std::vector<std::string> Include, Exclude;
  std::string Skipped;
};

// "a.com|~b.a.com" or "a.com,~b.a.com". An entity among inclusions is
// dropped (the rule stays right, only narrower); among exclusions it would
// widen the rule, so the rule goes.
TDomains ParseDomains(std::string_view aList, char aSeparator) {
  TDomains domains;
  bool droppedEntity = false;
  for (std::string_view item : Split(aList, aSeparator)) {
    if (item.empty()) continue;
    const bool excluded = item.front() == '~';
    if (excluded) item.remove_prefix(1);
    std::string domain;
    switch (NormaliseDomain(item, domain)) {
      case TDomainKind::Bad:
        domains.Skipped = reason::BadDomain;
        return domains;
      case TDomainKind::Entity:
        if (excluded) {
          domains.Skipped = reason::EntityDomain;
          return domains;
        }
        droppedEntity = true;
        break;
      case TDomainKind::Plain:
        (excluded ? domains.Exclude : domains.Include).push_back(std::move(domain));
    }
  }
  if (droppedEntity && domains.Include.empty()) domains.Skipped = reason::EntityDomain;
  if (!domains.Include.empty() && !domains.Exclude.empty()) domains.Skipped = reason::MixedDomains;
  return domains;
}

// ---- resource types -----------------------------------------------------------------

enum TType : unsigned {
  kImage = 1 << 0,
  kStyle = 1 << 1,
  kScript = 1 << 2,
  kFont = 1 << 3,
  kMedia = 1 << 4,
  kFetch = 1 << 5,
  kWebSocket = 1 << 6,
  kPing = 1 << 7,
  kOther = 1 << 8,
  kSubdocument = 1 << 9,
  kDocument = 1 << 10,  // the page itself
  kPopup = 1 << 11,
  kObject = 1 << 12,  // plug-ins: the engine has none
};
// What a type option left out ("~script") leaves: the sub-resources.
constexpr unsigned kSubresources =
    kImage | kStyle | kScript | kFont | kMedia | kFetch | kWebSocket | kPing | kOther | kSubdocument | kObject;

const std::unordered_map<std::string_view, unsigned>& TypeOptions() {
  static const std::unordered_map<std::string_view, unsigned> types = {
      {"image", kImage},         {"stylesheet", kStyle},      {"css", kStyle},
      {"script", kScript},       {"font", kFont},             {"media", kMedia},
      {"xmlhttprequest", kFetch}, {"xhr", kFetch},            {"websocket", kWebSocket},
      {"ping", kPing},           {"beacon", kPing},           {"other", kOther},
      {"subdocument", kSubdocument}, {"frame", kSubdocument}, {"document", kDocument},
      {"doc", kDocument},        {"popup", kPopup},           {"object", kObject},
      {"object-subrequest", kObject}, {"all", kSubresources | kDocument | kPopup},
  };
  return types;
}

// The rules' resource-type and load-context for a set of types: the engine
// tells a frame's document from the page's only by load-context, which holds
// for the whole rule, so a frame's document alone takes a rule of its own.
std::vector<TContentRule> ApplyTypes(const TContentRule& aBase, unsigned aTypes) {
  static const std::pair<unsigned, const char*> kNames[] = {
      {kImage, "image"}, {kStyle, "style-sheet"}, {kScript, "script"}, {kFont, "font"},
      {kMedia, "media"}, {kFetch, "fetch"},      {kWebSocket, "websocket"}, {kPing, "ping"},
      {kOther, "other"}, {kPopup, "popup"},
  };
  std::vector<TContentRule> rules;
  TContentRule main = aBase;
  for (const auto& [bit, name] : kNames)
    if (aTypes & bit) main.ResourceTypes.push_back(name);
  const bool frame = aTypes & kSubdocument, page = aTypes & kDocument;
  if (frame && page) main.ResourceTypes.push_back("document");
  if (!main.ResourceTypes.empty()) rules.push_back(std::move(main));
  if (frame != page) {
    TContentRule document = aBase;
    document.ResourceTypes = {"document"};
    document.LoadContexts = {frame ? "child-frame" : "top-frame"};
    rules.push_back(std::move(document));
  }
  return rules;
}

// ---- address filters ---------------------------------------------------------------------

enum class TKind { Block, Important, Exception, PageException, HidingPageException, GenerichideException };

struct TAddressFilter {
  TKind Kind = TKind::Block;
  std::vector<TContentRule> Rules;
  std::string Skipped;
};

// Where the options begin: the last "$", except in a regular expression
// ("/.../"), which may end with one of its own.
std::size_t OptionsStart(std::string_view aFilter) {
  if (aFilter.size() > 2 && aFilter.front() == '/' && aFilter.back() == '/') return std::string_view::npos;
  return aFilter.rfind('$');
}

TAddressFilter ParseAddressFilter(std::string_view aLine) {
  TAddressFilter filter;
  auto skip = [&](std::string aWhy) {
    filter.Skipped = std::move(aWhy);
    filter.Rules.clear();
    return filter;
  };
  const bool exception = StartsWith(aLine, "@@");
  if (exception) aLine.remove_prefix(2);
  std::string_view pattern = aLine, options;
  if (const std::size_t dollar = OptionsStart(aLine); dollar != std::string_view::npos) {
    pattern = aLine.substr(0, dollar);
    options = aLine.substr(dollar + 1);
  }
  if (pattern.find(' ') != std::string_view::npos || pattern.find('\t') != std::string_view::npos)
    return skip(reason::NotAFilter);

  unsigned types = 0, excludedTypes = 0;
  bool important = false, hidingException = false, generichide = false, pageException = false;
  TContentRule base;
  base.Action = exception ? "ignore-previous-rules" : "block";
  TDomains domains;
  for (std::string_view option : Split(options, ',')) {
    if (option.empty()) continue;
    const bool negated = option.front() == '~';
    if (negated) option.remove_prefix(1);
    const std::size_t equals = option.find('=');
    const std::string name = Lower(option.substr(0, equals));
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : option.substr(equals + 1);
    if (const auto type = TypeOptions().find(name); type != TypeOptions().end()) {
      (negated ? excludedTypes : types) |= type->second;
    } else if (name == "third-party" || name == "3p") {
      base.LoadTypes = {negated ? "first-party" : "third-party"};
    } else if (name == "first-party" || name == "1p") {
      base.LoadTypes = {negated ? "third-party" : "first-party"};
    } else if (name == "match-case") {
      base.CaseSensitive = !negated;
    } else if (name == "domain" || name == "from") {
      domains = ParseDomains(value, '|');
      if (!domains.Skipped.empty()) return skip(domains.Skipped);
    } else if (name == "important") {
      important = true;
    } else if (name == "elemhide" || name == "ehide") {
      hidingException = true;
    } else if (name == "generichide" || name == "ghide") {
      generichide = true;
    } else {
      // $csp, $redirect, $removeparam and the like change a request or a
      // response instead of refusing it; the rule format has no word for them.
      return skip(OptionReason(name));
    }
  }
  if ((hidingException || generichide) && !exception) return skip(reason::NotAFilter);

  std::string why;
  const bool regex = pattern.size() > 2 && pattern.front() == '/' && pattern.back() == '/';
  const auto urlFilter = regex ? RegexToUrlFilter(pattern.substr(1, pattern.size() - 2), &why)
                               : PatternToUrlFilter(pattern, &why);
  if (!urlFilter) return skip(why);

  if (generichide) {
    // The generic hiding rules are skipped on these pages by domain, so only
    // a host ("||example.com^") can be said.
    std::string_view host = pattern;
    if (!StartsWith(host, "||") || !domains.Include.empty() || !domains.Exclude.empty() || types)
      return skip(reason::GenerichidePattern);
    host.remove_prefix(2);
    if (EndsWith(host, "^")) host.remove_suffix(1);
    std::string domain;
    if (host.find_first_of("/*^|") != std::string_view::npos || NormaliseDomain(host, domain) != TDomainKind::Plain)
      return skip(reason::GenerichidePattern);
    TContentRule page;
    page.UrlFilter = ".*";
    page.IfDomain = {domain};
    page.Action = "ignore-previous-rules";
    filter.Kind = TKind::GenerichideException;
    filter.Rules.push_back(std::move(page));
    return filter;
  }

  // A page exception ($document) or its hiding-only kind ($elemhide) frees
  // every load of a page whose address matches: a condition on the top
  // address, which leaves no room for $domain.
  if (exception && ((types & kDocument) || hidingException)) {
    if (!domains.Include.empty() || !domains.Exclude.empty()) return skip(OptionReason("domain with $document"));
    TContentRule page;
    page.UrlFilter = ".*";
    page.IfTopUrl = {*urlFilter};
    page.Action = "ignore-previous-rules";
    filter.Kind = hidingException && !(types & kDocument) ? TKind::HidingPageException : TKind::PageException;
    filter.Rules.push_back(page);
    types &= ~kDocument;
    if (!types) return filter;
    // The remaining types are an ordinary exception; keep the page rule on
    // the side that matters most (freeing the page), report the rest too.
    pageException = true;
  }

  base.UrlFilter = *urlFilter;
  base.IfDomain = domains.Include;
  base.UnlessDomain = domains.Exclude;
  if (excludedTypes && !types) types = kSubresources & ~excludedTypes;
  types &= ~excludedTypes;
  const bool hadTypes = types != 0;
  types &= ~kObject;
  if (hadTypes && !types) return skip(reason::NoType);
  std::vector<TContentRule> rules;
  if (types) {
    rules = ApplyTypes(base, types);
  } else if (exception) {
    // An exception with no type must not match the page's own load: there
    // it would also undo the hiding rules placed before it.
    rules = ApplyTypes(base, kSubresources);
  } else {
    rules = {base};
  }
  if (pageException) {
    filter.Rules.insert(filter.Rules.end(), rules.begin(), rules.end());
    return filter;
  }
  filter.Kind = exception ? TKind::Exception : important ? TKind::Important : TKind::Block;
  filter.Rules = std::move(rules);
  return filter;
}

// ---- element hiding ------------------------------------------------------------------

struct THidingFilter {
  bool Exception = false;
  std::vector<std::string> Include, Exclude;
  std::string Selector;
  std::string Skipped;
};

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

// Finds an element-hiding separator whose left side can be a domain list.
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

std::string_view Trim(std::string_view aText) {
  while (!aText.empty() && g_ascii_isspace(aText.front())) aText.remove_prefix(1);
  while (!aText.empty() && g_ascii_isspace(aText.back())) aText.remove_suffix(1);
  return aText;
}

// The line without its "badfilter" option: the filter it disables.
std::optional<std::string> BadfilterTarget(std::string_view aLine) {
  const std::size_t dollar = OptionsStart(aLine);
  if (dollar == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> kept;
  bool found = false;
  for (std::string_view option : Split(aLine.substr(dollar + 1), ',')) {
    if (option == "badfilter")
      found = true;
    else
      kept.push_back(option);
  }
  if (!found) return std::nullopt;
  std::string target(aLine.substr(0, dollar));
  for (std::size_t i = 0; i < kept.size(); ++i) target += (i ? "," : "$") + std::string(kept[i]);
  return target;
}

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

std::string OptionReason(std::string_view aOption) { return "option $" + std::string(aOption); }

std::optional<std::string> PatternToUrlFilter(std::string_view aPattern, std::string* aReason) {
  if (!IsAscii(aPattern)) {
    if (aReason) *aReason = reason::NonAscii;
    return std::nullopt;
  }
  std::string out;
  bool hostOnly = false;
  if (StartsWith(aPattern, "||")) {
    // Any scheme, then the host or one of its subdomains.
    out = "^[^:]+:(//)?([^/]+\\.)?";
    aPattern.remove_prefix(2);
    hostOnly = true;
  } else if (StartsWith(aPattern, "|")) {
    out = "^";
    aPattern.remove_prefix(1);
  }
  bool endAnchor = false;
  if (EndsWith(aPattern, "|")) {
    endAnchor = true;
    aPattern.remove_suffix(1);
  }
  while (!aPattern.empty() && aPattern.front() == '*' && out.empty()) aPattern.remove_prefix(1);
  while (!endAnchor && !aPattern.empty() && aPattern.back() == '*') aPattern.remove_suffix(1);
  for (std::size_t i = 0; i < aPattern.size(); ++i) {
    const char c = aPattern[i];
    const bool last = i + 1 == aPattern.size();
    if (c == '/' || c == '*') hostOnly = false;
    if (c == '*') {
      out += ".*";
    } else if (c == '^' && last) {
      // A separator may also be the end of the address; after a host there
      // is always one, since the engine sees addresses with their path.
      if (hostOnly && !endAnchor)
        out += "[/:]";
      else if (endAnchor)
        out += std::string(kSeparator) + "?";
      else
        out += "(" + std::string(kSeparator) + ".*)?$";
    } else if (c == '^') {
      out += kSeparator;
    } else if (std::string_view(".+?()[]{}\\$|").find(c) != std::string_view::npos) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (endAnchor) out += '$';
  if (out.empty() || out == "^") out = ".*";
  return out;
}

TLineTranslation TranslateAddressFilter(std::string_view aLine) {
  TAddressFilter filter = ParseAddressFilter(Trim(aLine));
  return {std::move(filter.Rules), std::move(filter.Skipped)};
}

std::optional<TContentRule> SparedHostsRule(const std::set<std::string>& aHosts, std::set<std::string>& aSpared) {
  TContentRule rule;
  rule.UrlFilter = ".*";
  rule.Action = "ignore-previous-rules";
  for (const std::string& host : aHosts) {
    std::string domain;
    if (host.find('*') != std::string::npos || NormaliseDomain(host, domain) != TDomainKind::Plain) continue;
    rule.IfDomain.push_back(domain.substr(1));  // without "*": the host alone
    aSpared.insert(host);
  }
  if (rule.IfDomain.empty()) return std::nullopt;
  return rule;
}

std::optional<long> ExpiresSeconds(std::string_view aExpires) {
  aExpires = Trim(aExpires);
  std::size_t digits = 0;
  while (digits < aExpires.size() && g_ascii_isdigit(aExpires[digits])) ++digits;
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
        if (StartsWith(line, "Title:") && result.Title.empty()) {
          result.Title = Trim(line.substr(6));
          header = true;
        } else if (StartsWith(line, "Expires:") && result.Expires.empty()) {
          result.Expires = Trim(line.substr(8));
        }
        continue;
      }
      lines.push_back(line);
    }
  }
  result.Lines = lines.size();

  std::unordered_set<std::string> disabled;
  for (std::string_view line : lines)
    if (auto target = BadfilterTarget(line)) disabled.insert(std::move(*target));

  // Sections in the order the engine must see them: an ignore-previous-rules
  // rule undoes only what stands before it.
  struct TGenericHiding {
    std::string Selector;
    std::vector<std::string> Exclude;
  };
  std::vector<TGenericHiding> genericHiding;
  std::vector<THidingFilter> domainHiding;
  std::vector<TContentRule> generichide, hidingPages, blocks, exceptions, important, pages;
  // Hiding exceptions: selector -> domains ("" for everywhere), each with
  // whether it undid something.
  struct THidingException {
    std::string Domain;
  };
  std::unordered_map<std::string, std::vector<THidingException>> hidingExceptions;

  auto count = [&](const std::string& aReason) { ++result.Skipped[aReason]; };
  auto append = [](std::vector<TContentRule>& aTo, std::vector<TContentRule>& aFrom) {
    std::move(aFrom.begin(), aFrom.end(), std::back_inserter(aTo));
  };
  std::size_t hidingExceptionLines = 0;
  for (std::string_view line : lines) {
    if (disabled.count(std::string(line))) {
      count(reason::Disabled);
      continue;
    }
    if (BadfilterTarget(line)) {
      ++result.Translated;
      continue;
    }
    if (auto hiding = ParseHidingFilter(line)) {
      if (!hiding->Skipped.empty()) {
        count(hiding->Skipped);
      } else if (hiding->Exception) {
        if (!hiding->Exclude.empty()) {
          count(reason::HidingExceptionExcluding);
          continue;
        }
        auto& entries = hidingExceptions[hiding->Selector];
        if (hiding->Include.empty()) entries.push_back({""});
        for (std::string& domain : hiding->Include) entries.push_back({std::move(domain)});
        ++hidingExceptionLines;
      } else if (hiding->Include.empty()) {
        genericHiding.push_back({std::move(hiding->Selector), std::move(hiding->Exclude)});
        ++result.Translated;
      } else {
        domainHiding.push_back(std::move(*hiding));
        ++result.Translated;
      }
      continue;
    }
    TAddressFilter filter = ParseAddressFilter(line);
    if (!filter.Skipped.empty()) {
      count(filter.Skipped);
      continue;
    }
    ++result.Translated;
    switch (filter.Kind) {
      case TKind::Block: append(blocks, filter.Rules); break;
      case TKind::Important: append(important, filter.Rules); break;
      case TKind::Exception: append(exceptions, filter.Rules); break;
      case TKind::PageException:
        pages.push_back(filter.Rules.front());
        filter.Rules.erase(filter.Rules.begin());
        append(exceptions, filter.Rules);
        break;
      case TKind::HidingPageException:
        hidingPages.push_back(filter.Rules.front());
        filter.Rules.erase(filter.Rules.begin());
        append(exceptions, filter.Rules);
        break;
      case TKind::GenerichideException: append(generichide, filter.Rules); break;
    }
  }

  auto hidingRule = [](const std::string& aSelector) {
    TContentRule rule;
    rule.UrlFilter = ".*";
    rule.Action = "css-display-none";
    rule.Selector = aSelector;
    return rule;
  };
  // A hiding exception for a domain is said by leaving that domain out of
  // the rule it undoes: an ignore-previous-rules would undo every rule.
  std::vector<TContentRule> hiding;
  for (TGenericHiding& generic : genericHiding) {
    TContentRule rule = hidingRule(generic.Selector);
    rule.UnlessDomain = std::move(generic.Exclude);
    bool everywhere = false;
    if (auto found = hidingExceptions.find(generic.Selector); found != hidingExceptions.end()) {
      for (const THidingException& exception : found->second) {
        if (exception.Domain.empty())
          everywhere = true;
        else if (std::find(rule.UnlessDomain.begin(), rule.UnlessDomain.end(), exception.Domain) == rule.UnlessDomain.end())
          rule.UnlessDomain.push_back(exception.Domain);
      }
    }
    if (!everywhere) hiding.push_back(std::move(rule));
  }
  // $generichide pages: after the generic hiding rules, before the rest.
  append(hiding, generichide);
  for (THidingFilter& specific : domainHiding) {
    // Hosts the rule must leave alone: its own "~" domains and the hiding
    // exceptions of its selector, each with the hosts under it.
    std::vector<std::string> spared = std::move(specific.Exclude);
    bool everywhere = false;
    if (auto found = hidingExceptions.find(specific.Selector); found != hidingExceptions.end()) {
      for (const THidingException& exception : found->second) {
        if (exception.Domain.empty()) everywhere = true;
        spared.push_back(exception.Domain);
      }
    }
    if (everywhere) continue;
    TContentRule whole = hidingRule(specific.Selector), carved = hidingRule(specific.Selector);
    for (std::string& domain : specific.Include) {
      std::vector<std::string> under;
      bool gone = false;
      for (const std::string& host : spared) {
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
    if (!whole.IfDomain.empty()) hiding.push_back(std::move(whole));
    if (!carved.IfTopUrl.empty()) hiding.push_back(std::move(carved));
  }
  result.Translated += hidingExceptionLines;

  result.Rules = std::move(hiding);
  append(result.Rules, hidingPages);
  append(result.Rules, blocks);
  append(result.Rules, exceptions);
  append(result.Rules, important);
  append(result.Rules, pages);
  result.LooksLikeFilterList = header || (result.Lines > 0 && result.Translated * 2 >= result.Lines);
  return result;
}

}  // namespace contentblock
