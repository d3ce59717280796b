// Address filters ("||ads.example^$script,third-party") into content rules:
// the pattern or regular expression into a url-filter, the options into the
// trigger's conditions, the resource types into one rule or a few.
#include <glib.h>

#include <unordered_map>

#include "contentblock/filter_syntax.h"

namespace contentblock {
namespace syntax {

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

namespace {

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

// The rules of an ordinary block or exception for its types (aTypes and
// aExcluded from its options); none when it names only types the engine lacks.
std::vector<TContentRule> TypedRules(const TContentRule& aBase, unsigned aTypes, unsigned aExcluded, bool aException) {
  if (aExcluded && !aTypes) aTypes = kSubresources & ~aExcluded;
  aTypes &= ~aExcluded;
  const bool hadTypes = aTypes != 0;
  aTypes &= ~kObject;
  if (hadTypes && !aTypes) return {};
  if (aTypes) return ApplyTypes(aBase, aTypes);
  // An exception with no type must not match the page's own load: there
  // it would also undo the hiding rules placed before it.
  if (aException) return ApplyTypes(aBase, kSubresources);
  return {aBase};
}

// ---- address filters ---------------------------------------------------------------------

// Where the options begin: the last "$", except in a regular expression
// ("/.../"), which may end with one of its own.
std::size_t OptionsStart(std::string_view aFilter) {
  if (aFilter.size() > 2 && aFilter.front() == '/' && aFilter.back() == '/') return std::string_view::npos;
  return aFilter.rfind('$');
}

TAddressFilter Skip(std::string aWhy) {
  TAddressFilter filter;
  filter.Skipped = std::move(aWhy);
  return filter;
}

// What a filter's options say. Base holds the trigger's conditions they set.
struct TOptions {
  unsigned Types = 0, ExcludedTypes = 0;
  bool Important = false, HidingException = false, Generichide = false;
  TContentRule Base;
  TDomains Domains;
  std::string Skipped;
};

TOptions ParseOptions(std::string_view aOptions) {
  TOptions options;
  for (std::string_view option : Split(aOptions, ',')) {
    if (option.empty()) continue;
    const bool negated = option.front() == '~';
    if (negated) option.remove_prefix(1);
    const std::size_t equals = option.find('=');
    const std::string name = Lower(option.substr(0, equals));
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : option.substr(equals + 1);
    if (const auto type = TypeOptions().find(name); type != TypeOptions().end()) {
      (negated ? options.ExcludedTypes : options.Types) |= type->second;
    } else if (name == "third-party" || name == "3p") {
      options.Base.LoadTypes = {negated ? "first-party" : "third-party"};
    } else if (name == "first-party" || name == "1p") {
      options.Base.LoadTypes = {negated ? "third-party" : "first-party"};
    } else if (name == "match-case") {
      options.Base.CaseSensitive = !negated;
    } else if (name == "domain" || name == "from") {
      options.Domains = ParseDomains(value, '|');
      if (!options.Domains.Skipped.empty()) {
        options.Skipped = options.Domains.Skipped;
        return options;
      }
    } else if (name == "important") {
      options.Important = true;
    } else if (name == "elemhide" || name == "ehide") {
      options.HidingException = true;
    } else if (name == "generichide" || name == "ghide") {
      options.Generichide = true;
    } else {
      // $csp, $redirect, $removeparam and the like change a request or a
      // response instead of refusing it; the rule format has no word for them.
      options.Skipped = OptionReason(name);
      return options;
    }
  }
  return options;
}

bool HasDomains(const TOptions& aOptions) {
  return !aOptions.Domains.Include.empty() || !aOptions.Domains.Exclude.empty();
}

// A rule that frees every load of the pages its condition picks (the caller sets it).
TContentRule PageRule() {
  TContentRule page;
  page.UrlFilter = ".*";
  page.Action = "ignore-previous-rules";
  return page;
}

// @@||example.com^$generichide: the generic hiding rules are skipped on
// these pages by domain, so only a host can be said.
TAddressFilter GenerichideException(std::string_view aPattern, const TOptions& aOptions) {
  std::string_view host = aPattern;
  if (!StartsWith(host, "||") || HasDomains(aOptions) || aOptions.Types) return Skip(reason::GenerichidePattern);
  host.remove_prefix(2);
  if (EndsWith(host, "^")) host.remove_suffix(1);
  std::string domain;
  if (host.find_first_of("/*^|") != std::string_view::npos || NormaliseDomain(host, domain) != TDomainKind::Plain)
    return Skip(reason::GenerichidePattern);
  TAddressFilter filter;
  TContentRule page = PageRule();
  page.IfDomain = {domain};
  filter.Kind = TKind::GenerichideException;
  filter.Rules.push_back(std::move(page));
  return filter;
}

}  // namespace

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

TAddressFilter ParseAddressFilter(std::string_view aLine) {
  const bool exception = StartsWith(aLine, "@@");
  if (exception) aLine.remove_prefix(2);
  std::string_view pattern = aLine, optionText;
  if (const std::size_t dollar = OptionsStart(aLine); dollar != std::string_view::npos) {
    pattern = aLine.substr(0, dollar);
    optionText = aLine.substr(dollar + 1);
  }
  if (pattern.find(' ') != std::string_view::npos || pattern.find('\t') != std::string_view::npos)
    return Skip(reason::NotAFilter);

  TOptions options = ParseOptions(optionText);
  if (!options.Skipped.empty()) return Skip(options.Skipped);
  if ((options.HidingException || options.Generichide) && !exception) return Skip(reason::NotAFilter);

  std::string why;
  const bool regex = pattern.size() > 2 && pattern.front() == '/' && pattern.back() == '/';
  const auto urlFilter = regex ? RegexToUrlFilter(pattern.substr(1, pattern.size() - 2), &why)
                               : PatternToUrlFilter(pattern, &why);
  if (!urlFilter) return Skip(why);
  if (options.Generichide) return GenerichideException(pattern, options);

  TAddressFilter filter;
  filter.Kind = exception ? TKind::Exception : options.Important ? TKind::Important : TKind::Block;
  // A page exception ($document) or its hiding-only kind ($elemhide) frees
  // every load of a page whose address matches: a condition on the top
  // address, which leaves no room for $domain.
  if (exception && ((options.Types & kDocument) || options.HidingException)) {
    if (HasDomains(options)) return Skip(OptionReason("domain with $document"));
    TContentRule page = PageRule();
    page.IfTopUrl = {*urlFilter};
    filter.Kind = options.HidingException && !(options.Types & kDocument) ? TKind::HidingPageException
                                                                           : TKind::PageException;
    filter.Rules.push_back(std::move(page));
    options.Types &= ~kDocument;
    // The remaining types, if any, are an ordinary exception; the page rule
    // stays first (freeing the page matters most), the rest follow it.
    if (!options.Types) return filter;
  }

  TContentRule base = std::move(options.Base);
  base.Action = exception ? "ignore-previous-rules" : "block";
  base.UrlFilter = *urlFilter;
  base.IfDomain = options.Domains.Include;
  base.UnlessDomain = options.Domains.Exclude;
  std::vector<TContentRule> rules = TypedRules(base, options.Types, options.ExcludedTypes, exception);
  if (rules.empty()) return Skip(reason::NoType);
  filter.Rules.insert(filter.Rules.end(), std::make_move_iterator(rules.begin()), std::make_move_iterator(rules.end()));
  return filter;
}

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
  for (std::size_t i = 0; i < kept.size(); ++i) {
    target += i ? ',' : '$';
    target += kept[i];
  }
  return target;
}

}  // namespace syntax

using namespace syntax;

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

}  // namespace contentblock
