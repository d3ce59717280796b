// The pieces the filter lists' translation is built from: text helpers,
// domains, resource types, address filters and element hiding. Only the
// translation's own files include this; the rest of the program sees
// filter_translation.h.
#pragma once
#include <glib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contentblock/filter_translation.h"

namespace contentblock::syntax {

// ---- small text helpers ----------------------------------------------------------

inline bool StartsWith(std::string_view aText, std::string_view aPrefix) {
  return aText.substr(0, aPrefix.size()) == aPrefix;
}
inline bool EndsWith(std::string_view aText, std::string_view aSuffix) {
  return aText.size() >= aSuffix.size() && aText.substr(aText.size() - aSuffix.size()) == aSuffix;
}
inline bool IsAscii(std::string_view aText) {
  return std::all_of(aText.begin(), aText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
inline std::string Lower(std::string_view aText) {
  std::string out(aText);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}
inline std::string_view Trim(std::string_view aText) {
  while (!aText.empty() && g_ascii_isspace(aText.front())) aText.remove_prefix(1);
  while (!aText.empty() && g_ascii_isspace(aText.back())) aText.remove_suffix(1);
  return aText;
}
std::vector<std::string_view> Split(std::string_view aText, char aSeparator);

// ---- domains (address_filter.cpp) --------------------------------------------------

// A domain of $domain= or of an element-hiding rule, as the engine wants it:
// lower-case ASCII (punycode), "*" in front for the domain and its subdomains.
enum class TDomainKind { Plain, Entity, Bad };
TDomainKind NormaliseDomain(std::string_view aDomain, std::string& aOut);

struct TDomains {
  std::vector<std::string> Include, Exclude;
  std::string Skipped;
};

// "a.com|~b.a.com" or "a.com,~b.a.com". An entity among inclusions is
// dropped (the rule stays right, only narrower); among exclusions it would
// widen the rule, so the rule goes.
TDomains ParseDomains(std::string_view aList, char aSeparator);

// ---- address filters (address_filter.cpp) --------------------------------------------

enum class TKind { Block, Important, Exception, PageException, HidingPageException, GenerichideException };

// The rules of one address filter. A page exception's (and a hiding page
// exception's) first rule is the page's own; the rest are ordinary exceptions.
struct TAddressFilter {
  TKind Kind = TKind::Block;
  std::vector<TContentRule> Rules;
  std::string Skipped;
};
TAddressFilter ParseAddressFilter(std::string_view aLine);

// The line without its "badfilter" option: the filter it disables.
std::optional<std::string> BadfilterTarget(std::string_view aLine);

// ---- element hiding (element_hiding.cpp) ---------------------------------------------

struct THidingFilter {
  bool Exception = false;
  std::vector<std::string> Include, Exclude;
  std::string Selector;
  std::string Skipped;
};

// A line with an element-hiding separator whose left side can be a domain
// list; nothing for any other line.
std::optional<THidingFilter> ParseHidingFilter(std::string_view aLine);

// The hiding rules of a set of lists, in the order the engine must see them.
struct THidingLines {
  struct TGeneric {
    std::string Selector;
    std::vector<std::string> Exclude;
  };
  std::vector<TGeneric> Generic;               // hiding on every page
  std::vector<THidingFilter> OnDomains;        // hiding on the pages of some domains
  std::vector<TContentRule> GenerichidePages;  // pages the generic rules leave alone
  // Hiding exceptions: selector -> the domains it is undone on ("" for everywhere).
  std::unordered_map<std::string, std::vector<std::string>> Exceptions;

  // Takes a parsed hiding line; false when it is skipped (aSkipped says why).
  bool Take(THidingFilter aFilter, std::string& aSkipped);
  // The rules: generic hiding, then the $generichide pages, then hiding on domains.
  std::vector<TContentRule> Rules();
};

}  // namespace contentblock::syntax
