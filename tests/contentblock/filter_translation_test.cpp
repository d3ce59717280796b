/*
 * Checks how ad-block filter lines turn into content-blocker rules, from single address lines up
 * to whole lists with exceptions, expiry and skip counts. Lines go through TranslateAddressFilter
 * or TranslateLists, and the resulting rules are compared as exact JSON, as the short text
 * Describe makes, or by acting them out with Matches and Hides. The first two pin down spelling
 * and order, the last pins down meaning, so a new rule shape with the same effect can break the
 * former and still pass the latter. The tests share constant tables and helpers but no changing
 * state.
 */
#include "contentblock/filter_translation.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace contentblock;

namespace {

// Keeps the order of the rules, so comparing with a table entry checks which rule comes first as
// well as the text of each. The text is compared whole, so the order of the JSON keys counts too.
std::vector<std::string> Json(const std::vector<TContentRule>& aRules) {
  std::vector<std::string> out;
  for (const TContentRule& rule : aRules) out.push_back(RuleToJson(rule));
  return out;
}

// The prefix "||" becomes: any scheme, then the host or a subdomain of it.
#define HOST "^[^:]+:(//)?([^/]+\\\\.)?"
// HOST goes into tables of JSON text, where the backslash before the dot must itself be escaped,
// so it yields two backslashes. HOST_RE is the same expression with one backslash, for tests that
// compare UrlFilter directly. A change to one needs the same change to the other.
#define HOST_RE "^[^:]+:(//)?([^/]+\\.)?"

struct TLineCase {
  const char* Line;
  // Two entries are needed where one rule can't carry the line: a load-context narrows the whole
  // trigger, so child-frame documents get a second rule beside the one for images, fonts and the
  // like.
  std::vector<std::string> Rules;
};

// Lines as EasyList and EasyPrivacy have them, with the rules they must give.
const TLineCase kTranslated[] = {
    {"||aaddzz.com^$third-party",
     {R"({"trigger":{"url-filter":")" HOST R"(aaddzz\\.com[/:]","load-type":["third-party"]},"action":{"type":"block"}})"}},
    {"||bit.ly^$script,domain=dailyuploads.net|freeshot.live",
     {R"({"trigger":{"url-filter":")" HOST
      R"(bit\\.ly[/:]","resource-type":["script"],"if-domain":["*dailyuploads.net","*freeshot.live"]},"action":{"type":"block"}})"}},
    {"/ad/images/*$image,domain=~studiocalling.it",
     {R"({"trigger":{"url-filter":"/ad/images/","resource-type":["image"],"unless-domain":["*studiocalling.it"]},"action":{"type":"block"}})"}},
    {"@@||abcnews.com/assets/player/$script,~third-party",
     {R"({"trigger":{"url-filter":")" HOST
      R"(abcnews\\.com/assets/player/","resource-type":["script"],"load-type":["first-party"]},"action":{"type":"ignore-previous-rules"}})"}},
    {"@@||youtube.com/get_video_info?$xmlhttprequest,domain=music.youtube.com|tv.youtube.com",
     {R"({"trigger":{"url-filter":")" HOST
      R"(youtube\\.com/get_video_info\\?","resource-type":["fetch"],"if-domain":["*music.youtube.com","*tv.youtube.com"]},"action":{"type":"ignore-previous-rules"}})"}},
    // A frame's document is a document loaded into a child frame.
    {"||bookingdragon.com^$subdocument,third-party",
     {R"({"trigger":{"url-filter":")" HOST
      R"(bookingdragon\\.com[/:]","resource-type":["document"],"load-type":["third-party"],"load-context":["child-frame"]},"action":{"type":"block"}})"}},
    {"||0i0i0i0.com^$document",
     {R"({"trigger":{"url-filter":")" HOST
      R"(0i0i0i0\\.com[/:]","resource-type":["document"],"load-context":["top-frame"]},"action":{"type":"block"}})"}},
    // A separator at the end of a path may also be the end of the address.
    {"&adb=y&adb=y^$popup",
     {R"({"trigger":{"url-filter":"&adb=y&adb=y([^a-zA-Z0-9_.%-].*)?$","resource-type":["popup"]},"action":{"type":"block"}})"}},
    {".com/hit$ping", {R"({"trigger":{"url-filter":"\\.com/hit","resource-type":["ping"]},"action":{"type":"block"}})"}},
    {"/ws_client?zone=gen$websocket",
     {R"({"trigger":{"url-filter":"/ws_client\\?zone=gen","resource-type":["websocket"]},"action":{"type":"block"}})"}},
    {"&rb=&uuid=$third-party", {R"({"trigger":{"url-filter":"&rb=&uuid=","load-type":["third-party"]},"action":{"type":"block"}})"}},
    // "Everything but scripts" includes frames, which need a rule of their own.
    {"-assets/ads.$~script",
     {R"({"trigger":{"url-filter":"-assets/ads\\.","resource-type":["image","style-sheet","font","media","fetch","websocket","ping","other"]},"action":{"type":"block"}})",
      R"({"trigger":{"url-filter":"-assets/ads\\.","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"block"}})"}},
    {"$websocket,domain=pornhub.com|redtube.com",
     {R"({"trigger":{"url-filter":".*","resource-type":["websocket"],"if-domain":["*pornhub.com","*redtube.com"]},"action":{"type":"block"}})"}},
    // A page exception frees every load of the pages it names.
    {"@@||optout.networkadvertising.org^$document",
     {R"({"trigger":{"url-filter":".*","if-top-url":[")" HOST
      R"(optout\\.networkadvertising\\.org[/:]"]},"action":{"type":"ignore-previous-rules"}})"}},
    {"@@||jetzt.de^$generichide", {R"({"trigger":{"url-filter":".*","if-domain":["*jetzt.de"]},"action":{"type":"ignore-previous-rules"}})"}},
    // An exception with no type leaves the page's own load alone.
    {"@@||ads.example.com/x.js",
     {R"({"trigger":{"url-filter":")" HOST
      R"(ads\\.example\\.com/x\\.js","resource-type":["image","style-sheet","script","font","media","fetch","websocket","ping","other"]},"action":{"type":"ignore-previous-rules"}})",
      R"({"trigger":{"url-filter":")" HOST
      R"(ads\\.example\\.com/x\\.js","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"ignore-previous-rules"}})"}},
    {"/banner[0-9]+\\.gif$/", {R"({"trigger":{"url-filter":"banner[0-9]+\\.gif$"},"action":{"type":"block"}})"}},
    {"/\\/ads\\d\\//$match-case", {R"({"trigger":{"url-filter":"\\/ads[0-9]\\/","url-filter-is-case-sensitive":true},"action":{"type":"block"}})"}},
    {"|https://$script,third-party,domain=example.com",
     {R"({"trigger":{"url-filter":"^https://","resource-type":["script"],"load-type":["third-party"],"if-domain":["*example.com"]},"action":{"type":"block"}})"}},
    // Domains reach the engine as lower-case punycode.
    {"||ads.example^$domain=Bücher.DE",
     {R"({"trigger":{"url-filter":")" HOST R"(ads\\.example[/:]","if-domain":["*xn--bcher-kva.de"]},"action":{"type":"block"}})"}},
};

TEST(FilterTranslation, RealLinesGiveTheirRules) {
  for (const TLineCase& c : kTranslated) {
    const TLineTranslation result = TranslateAddressFilter(c.Line);
    // An empty Skipped means the line was taken. Checking it first shows the reason when a line is
    // refused, which the missing rules alone would not tell.
    EXPECT_EQ(result.Skipped, "") << c.Line;
    EXPECT_EQ(Json(result.Rules), c.Rules) << c.Line;
  }
}

struct TSkipCase {
  const char* Line;
  // Compared with Skipped as a whole: either one of the reason constants or the word "option"
  // followed by the option's name with its dollar sign.
  std::string Reason;
};

// One part that can't be said in a rule is enough to refuse the line, whatever the rest says: the
// line with $redirect also has a plain address and $script. ||a.com^$domain=b.com|~c.b.com is
// refused for naming both wanted and unwanted domains. @@||example.com/path/$generichide is
// refused while @@||jetzt.de^$generichide in kTranslated passes, because the rule made for that
// option holds only a domain and has no place for a path.
const TSkipCase kSkipped[] = {
    {"/(https?:\\/\\/)\\w{30,}\\.me\\/\\w{30,}\\./$script,third-party", reason::Regex},
    {"/^https?:\\/\\/(ads|track)\\./", reason::Regex},
    {"/\\bads\\b/", reason::Regex},
    {"||pcoptimizedsettings.com/wp-content/plugins/koko-analytics/$script,redirect=noop.js,important", "option $redirect"},
    {"$csp=script-src 'self' data: 'unsafe-inline' 'unsafe-hashes' 'unsafe-eval',domain=thumbs.pro", "option $csp"},
    {"||2mdn.net/videoplayback/$rewrite=abp-resource:blank-mp4,domain=laurelberninteriors.com", "option $rewrite"},
    {"||example.com^$removeparam=utm_source", "option $removeparam"},
    {"||sstats.bitdefender.com^$xhr,method=post", "option $method"},
    {"||a.com^$domain=b.com|~c.b.com", reason::MixedDomains},
    {"||1.1.1.1/dns-query$xmlhttprequest,domain=wayfair.*", reason::EntityDomain},
    {"/ads/$domain=~wayfair.*", reason::EntityDomain},
    {"$object,domain=example.com", reason::NoType},
    {"@@||example.com/path/$generichide", reason::GenerichidePattern},
    {"/werbung/bild.gif?über", reason::NonAscii},
    {"hello world", reason::NotAFilter},
    {"||example.com^$elemhide", reason::NotAFilter},
};

TEST(FilterTranslation, InexpressibleLinesAreSkippedWithTheirReason) {
  for (const TSkipCase& c : kSkipped) {
    const TLineTranslation result = TranslateAddressFilter(c.Line);
    EXPECT_EQ(result.Skipped, c.Reason) << c.Line;
    // A refused line must leave no rule behind: a rule made without the part that was dropped
    // would act on other loads than the line asked for.
    EXPECT_TRUE(result.Rules.empty()) << c.Line;
  }
}

// The url-filters are regular expressions the engine runs case-insensitively
// unless told otherwise; GRegex runs the same subset the same way.
bool Matches(const std::string& aFilter, const char* aUrl, bool aCaseSensitive = false) {
  // The cast is needed because C++ doesn't convert a plain 0 to a GLib flag type. With no GError
  // passed, an expression that GRegex can't compile shows only as a null result.
  g_autoptr(GRegex) regex = g_regex_new(aFilter.c_str(), aCaseSensitive ? GRegexCompileFlags(0) : G_REGEX_CASELESS,
                                        GRegexMatchFlags(0), nullptr);
  // EXPECT_NE records the failure but stays in the function, so the next line must test regex
  // again before using it.
  EXPECT_NE(regex, nullptr) << aFilter;
  // g_regex_match finds a match anywhere in the address, so a filter is tied to the start or the
  // end only by its own ^ and $.
  return regex && g_regex_match(regex, aUrl, GRegexMatchFlags(0), nullptr);
}

struct TMatchCase {
  const char* Pattern;
  const char* Url;
  bool Match;
};

// For ||ads.example.com^ the expression is the HOST_RE prefix, the escaped host, then [/:]. It
// rejects notads.example.com because the optional subdomain part must end in a dot, and
// ads.example.com.evil.org because a dot follows the host where / or : must stand. The address
// inside ?u= is out of reach, as neither [^:]+ nor [^/]+ can run past the first slashes. For
// /pixel^ a question mark or the end of the address will do, but a dot or a letter is no
// separator.
TEST(FilterTranslation, AddressPatternsMatchWhatTheFilterSyntaxMeans) {
  const TMatchCase cases[] = {
      {"||ads.example.com^", "https://ads.example.com/banner.gif", true},
      {"||ads.example.com^", "http://cdn.ads.example.com:8080/x", true},
      {"||ads.example.com^", "https://ads.example.com.evil.org/", false},
      {"||ads.example.com^", "https://notads.example.com/", false},
      {"||ads.example.com^", "https://site.org/?u=https://ads.example.com/", false},
      {"||example.com/ads/*.js|", "https://www.example.com/ads/x/y.js", true},
      {"||example.com/ads/*.js|", "https://www.example.com/ads/y.js?v=1", false},
      {"|https://tracker.", "https://tracker.example/", true},
      {"|https://tracker.", "https://site.org/https://tracker.", false},
      {"/pixel^", "https://a.org/pixel?x=1", true},
      {"/pixel^", "https://a.org/pixel", true},
      {"/pixel^", "https://a.org/pixels", false},
      {"/pixel^", "https://a.org/pixel.gif", false},
      {"&ad_type=", "https://a.org/x?a=1&ad_type=2", true},
      {"/AdServer/", "https://a.org/adserver/x", true},
      {"*/banner/*", "https://a.org/banner/1", true},
      {"||example.com^$document", "https://example.com/", true},
  };
  for (const TMatchCase& c : cases) {
    const TLineTranslation result = TranslateAddressFilter(c.Pattern);
    // ASSERT ends the test here, because front() on an empty vector is undefined.
    ASSERT_FALSE(result.Rules.empty()) << c.Pattern;
    // Only the address expression of the first rule is tried; resource types, load types and
    // domains play no part in the answer.
    EXPECT_EQ(Matches(result.Rules.front().UrlFilter, c.Url), c.Match) << c.Pattern << " on " << c.Url;
  }
  // Plain auto copies the rule. A reference would dangle, since the translation holding the vector
  // is a temporary that ends with this statement.
  const auto caseSensitive = TranslateAddressFilter("/AdServer/$match-case").Rules.front();
  // The flag comes from the rule itself, so the second check fails if translation loses
  // $match-case, even when the expression is right.
  EXPECT_TRUE(Matches(caseSensitive.UrlFilter, "https://a.org/AdServer/", caseSensitive.CaseSensitive));
  EXPECT_FALSE(Matches(caseSensitive.UrlFilter, "https://a.org/adserver/", caseSensitive.CaseSensitive));
}

// Gives the parts in a fixed order: action, address expression, selector, then the if:, unless:
// and top: entries. Resource types, load types and case sensitivity are left out, so tests that
// compare this text don't notice a change in them.
std::string Describe(const TContentRule& aRule) {
  std::string text = aRule.Action + " " + aRule.UrlFilter;
  if (!aRule.Selector.empty()) text += " " + aRule.Selector;
  for (const std::string& d : aRule.IfDomain) text += " if:" + d;
  for (const std::string& d : aRule.UnlessDomain) text += " unless:" + d;
  for (const std::string& d : aRule.IfTopUrl) text += " top:" + d;
  return text;
}

// Any rule with a load context is dropped, not just the second of a pair. A $subdocument line,
// whose only rule carries child-frame, would vanish from the result altogether.
std::vector<std::string> Describe(const std::vector<TContentRule>& aRules) {
  std::vector<std::string> out;
  for (const TContentRule& rule : aRules)
    if (rule.LoadContexts.empty()) out.push_back(Describe(rule));  // frames' twins left out
  return out;
}

// An ignore-previous-rules rule undoes only what stands before it: the
// order of the sections is what makes exceptions, $important and page
// exceptions mean what the lists intend.
TEST(FilterTranslation, AListPutsEachExceptionAfterWhatItUndoes) {
  const char* list =
      "[Adblock Plus 2.0]\n"
      "! Title: Fixture\n"
      "! Expires: 4 days (update frequency)\n"
      "@@||cdn.example/ads/ok.js$script\n"
      "||cdn.example/ads/\n"
      "@@||shop.example^$document\n"
      "||tracker.example^$important\n"
      "##.ad-box\n"
      "news.example##.sidebar-ad\n"
      "@@||news.example^$generichide\n"
      "\n";
  const TListTranslation result = TranslateLists({list});
  EXPECT_TRUE(result.LooksLikeFilterList);
  EXPECT_EQ(result.Title, "Fixture");
  EXPECT_EQ(ExpiresSeconds(result.Expires), 4 * 86400);
  // The header, the two ! lines and the blank line aren't counted; the seven lines that hold
  // filters are.
  EXPECT_EQ(result.Lines, 7u);
  EXPECT_EQ(result.Translated, 7u);
  EXPECT_TRUE(result.Skipped.empty());
  // The generichide exception stands between the generic and the domain-bound hiding rules, so on
  // news.example it undoes .ad-box but leaves .sidebar-ad hidden. The $important block comes after
  // the ordinary exceptions, out of their reach, and the page exception comes last so that it
  // undoes everything before it on shop.example.
  const std::vector<std::string> expected = {
      "css-display-none .* .ad-box",
      "ignore-previous-rules .* if:*news.example",
      "css-display-none .* .sidebar-ad if:*news.example",
      "block " HOST_RE "cdn\\.example/ads/",
      "ignore-previous-rules " HOST_RE "cdn\\.example/ads/ok\\.js",
      "block " HOST_RE "tracker\\.example[/:]",
      "ignore-previous-rules .* top:" HOST_RE "shop\\.example[/:]",
  };
  EXPECT_EQ(Describe(result.Rules), expected);
}

// Hiding exceptions are worked into the hiding rules themselves instead of becoming
// ignore-previous-rules rules, which would undo other selectors on the same page too. An exception
// without a domain removes its selector from the whole list.
TEST(FilterTranslation, HidingExceptionsLeaveTheirDomainsOut) {
  const char* list =
      "##.banner\n"
      "~forum.example##.promo\n"
      "a.example,b.example##.tower\n"
      "c.example##.gone\n"
      "dez.ro#@#.banner\n"
      "b.example#@#.tower\n"
      "c.example#@#.gone\n"
      "#@#.promo\n";
  const TListTranslation result = TranslateLists({list});
  // .banner is generic, so dez.ro becomes an unless entry. .tower loses b.example from its two
  // domains and keeps a.example. .gone loses its only domain, and a rule left with no domain would
  // apply everywhere, so it must disappear instead.
  const std::vector<std::string> expected = {
      "css-display-none .* .banner unless:*dez.ro",
      "css-display-none .* .tower if:*a.example",
  };
  EXPECT_EQ(Describe(result.Rules), expected);
  // All eight lines count as translated though only two rules come out: a line that cancels
  // another, or is cancelled, has still been understood.
  EXPECT_EQ(result.Translated, 8u);
}

// Whether the rules hide aSelector on the page at aUrl, read the way the
// engine reads if-domain, unless-domain and if-top-url: against the page.
bool DomainMatches(const std::string& aDomain, const std::string& aHost) {
  // Without a leading * the entry stands for that one host alone. aDomain must not be empty, since
  // front() needs a character.
  if (aDomain.front() != '*') return aHost == aDomain;
  const std::string domain = aDomain.substr(1);
  return aHost == domain ||
         (aHost.size() > domain.size() && g_str_has_suffix(aHost.c_str(), ("." + domain).c_str()));
}

// One matching hiding rule is enough to answer true. Rules with other actions are passed over, so
// an ignore-previous-rules rule in the list has no effect on the answer.
bool Hides(const std::vector<TContentRule>& aRules, const std::string& aSelector, const char* aUrl) {
  g_autoptr(GUri) uri = g_uri_parse(aUrl, G_URI_FLAGS_NONE, nullptr);
  EXPECT_NE(uri, nullptr) << aUrl;
  // aUrl needs a host part: g_uri_get_host gives null for an address without one, and a
  // std::string can't be built from null.
  const std::string host = uri ? g_uri_get_host(uri) : "";
  for (const TContentRule& rule : aRules) {
    if (rule.Action != "css-display-none" || rule.Selector != aSelector) continue;
    // The address expression is never run below, so the answer only holds for rules that apply to
    // all addresses.
    EXPECT_EQ(rule.UrlFilter, ".*");
    const auto any = [&](const std::vector<std::string>& aDomains) {
      return std::any_of(aDomains.begin(), aDomains.end(), [&](const std::string& d) { return DomainMatches(d, host); });
    };
    // An empty IfDomain means no restriction, so it must be tested before any(), which is false
    // for an empty list. UnlessDomain needs no such test, as false is the right answer there.
    if (!rule.IfDomain.empty() && !any(rule.IfDomain)) continue;
    if (any(rule.UnlessDomain)) continue;
    if (!rule.IfTopUrl.empty() &&
        std::none_of(rule.IfTopUrl.begin(), rule.IfTopUrl.end(), [&](const std::string& e) { return Matches(e, aUrl); }))
      continue;
    return true;
  }
  return false;
}

struct THidingCase {
  const char* Url;
  bool Hidden;
};

// A hiding exception for a host under the rule's domain undoes the rule
// there and under that host, and nowhere else.
TEST(FilterTranslation, HidingExceptionsOnAHostUnderTheRulesDomain) {
  // Hosts such as s, su, sux, subs and xsub differ from the excepted label by a letter or two, to
  // catch expressions that stop comparing too early or too late. sub.x.example.com stays hidden
  // because its label sub isn't directly under example.com.
  const std::vector<THidingCase> oneHost = {
      {"https://example.com/", true},
      {"https://www.example.com/page", true},
      {"https://EXAMPLE.com/", true},
      {"http://example.com:8080/", true},
      {"https://sub.example.com/", false},
      {"http://sub.example.com:8080/x", false},
      {"https://a.b.sub.example.com/", false},
      {"https://xsub.example.com/", true},
      {"https://su.example.com/", true},
      {"https://subs.example.com/", true},
      {"https://sux.example.com/", true},
      {"https://s.example.com/", true},
      {"https://sub.x.example.com/", true},
      {"https://sub.example.com.evil.org/", false},
      {"https://notexample.com/", false},
      {"https://other.org/?u=https://example.com/", false},
  };
  const struct {
    const char* List;
    std::vector<THidingCase> Cases;
  } lists[] = {
      {"example.com##.sel\nsub.example.com#@#.sel\n", oneHost},
      // The same said in the hiding line itself.
      {"example.com,~sub.example.com##.sel\n", oneHost},
      // Exceptions listed before their rule, more hosts, deeper hosts, a dash.
      {"a.b.example.com#@#.sel\nb-c.example.com#@#.sel\nexample.com,other.org##.sel\n",
       {{"https://other.org/", true},
        {"https://www.other.org/", true},
        {"https://example.com/", true},
        {"https://b.example.com/", true},
        {"https://c.b.example.com/", true},
        {"https://a.b.example.com/", false},
        {"https://x.a.b.example.com/", false},
        {"https://ab.b.example.com/", true},
        {"https://b-c.example.com/", false},
        {"https://b-d.example.com/", true},
        {"https://b.example.com:81/", true},
        {"https://a.example.com/", true}}},
      // An exception above the rule's domain undoes all of it.
      {"sub.example.com##.sel\nexample.com#@#.sel\n",
       {{"https://sub.example.com/", false}, {"https://example.com/", false}}},
      // A generic rule leaves the host and all under it.
      {"##.sel\nsub.example.com#@#.sel\n",
       {{"https://example.com/", true},
        {"https://sub.example.com/", false},
        {"https://a.sub.example.com/", false},
        {"https://other.org/", true}}},
      // An exception for an unrelated host changes nothing.
      {"example.com##.sel\nexample.org#@#.sel\n",
       {{"https://example.com/", true}, {"https://www.example.com/", true}, {"https://example.org/", false}}},
  };
  for (const auto& list : lists) {
    const TListTranslation result = TranslateLists({list.List});
    EXPECT_TRUE(result.Skipped.empty()) << list.List;
    // Exception lines must be counted as translated too, even the one for example.org that changes
    // no rule.
    EXPECT_EQ(result.Translated, result.Lines) << list.List;
    for (const THidingCase& c : list.Cases) EXPECT_EQ(Hides(result.Rules, ".sel", c.Url), c.Hidden) << list.List << c.Url;
  }
}

// What the host regular expressions look like: few, and of the engine's kind.
TEST(FilterTranslation, AHostLeftOutOfAHidingRuleGivesOneRuleOfPageAddresses) {
  // Only the domain with an excepted host under it needs page addresses; a.example keeps the
  // simpler if-domain, so one hiding line becomes two rules.
  const TListTranslation result = TranslateLists({"a.example,b.example##.tower\nsub.b.example#@#.tower\n"});
  // The expressions spell out, without lookahead, the labels under b.example that aren't sub: not
  // starting with s, s then not u, just s, su then not b, just su, and sub with more after it. The
  // first expression takes b.example itself. For sux.b.example, su[^./:b] takes the x;
  // sub.b.example and a.sub.b.example fit none of the seven.
  const std::vector<std::string> expected = {
      "css-display-none .* .tower if:*a.example",
      "css-display-none .* .tower"
      " top:^[^:]+://b\\.example[:/]"
      " top:^[^:]+://([^/:]*\\.)?[^./:s][^./:]*\\.b\\.example[:/]"
      " top:^[^:]+://([^/:]*\\.)?s[^./:u][^./:]*\\.b\\.example[:/]"
      " top:^[^:]+://([^/:]*\\.)?s\\.b\\.example[:/]"
      " top:^[^:]+://([^/:]*\\.)?su[^./:b][^./:]*\\.b\\.example[:/]"
      " top:^[^:]+://([^/:]*\\.)?su\\.b\\.example[:/]"
      " top:^[^:]+://([^/:]*\\.)?sub[^./:][^./:]*\\.b\\.example[:/]",
  };
  EXPECT_EQ(Describe(result.Rules), expected);
}

// The allowed sites' rule: each host alone, as the engine spells it; what
// is no host name stays out (those pages fall back to going without rules).
TEST(FilterTranslation, AllowedSitesBecomeOneRuleOnTheirHostsAlone) {
  std::set<std::string> spared;
  // The entries carry no leading *, so a subdomain of an allowed site isn't spared. The rule takes
  // bücher.de as punycode, while spared keeps the spelling that was passed in, so callers can look
  // up their own names in it.
  const auto rule = SparedHostsRule({"news.example", "bücher.de", "127.0.0.1", "[::1]", "a*.example", ""}, spared);
  ASSERT_TRUE(rule);
  EXPECT_EQ(RuleToJson(*rule),
            R"({"trigger":{"url-filter":".*","if-domain":["127.0.0.1","xn--bcher-kva.de","news.example"]},)"
            R"("action":{"type":"ignore-previous-rules"}})");
  EXPECT_EQ(spared, (std::set<std::string>{"news.example", "bücher.de", "127.0.0.1"}));
  std::set<std::string> none;
  // With no usable host there must be no rule at all: one without its if-domain would undo the
  // rules before it on every page.
  EXPECT_FALSE(SparedHostsRule({}, none));
  EXPECT_FALSE(SparedHostsRule({"[::1]"}, none));
  EXPECT_TRUE(none.empty());
}

TEST(FilterTranslation, SkippedLinesAreCountedByReasonAndCostNothingElse) {
  const char* list =
      "[Adblock Plus 2.0]\n"
      "example.com##+js(set-constant, ads, false)\n"
      "example.com##+js(abort-on-property-read, x)\n"
      "kaufland.*#?#.recommender-wrapper:-abp-contains(Gesponsert)\n"
      "example.org##div:has-text(Sponsored)\n"
      "example.org#$#hide-if-contains ad\n"
      "example.net##^script:has-text(ads)\n"
      "||thegay.com^$csp=default-src 'self'\n"
      "||youtube.com/ptracking?html5=1$badfilter\n"
      "||youtube.com/ptracking?html5=1\n"
      "||kept.example^\n";
  const TListTranslation result = TranslateLists({list});
  // The $badfilter line and the line it names add up to a single entry under Disabled, so these
  // counts come to eight although nine of the ten lines give no rule.
  const std::map<std::string, std::size_t> expected = {
      {reason::Scriptlet, 2}, {reason::Procedural, 2},   {reason::Snippet, 1},
      {reason::HtmlFilter, 1}, {"option $csp", 1},        {reason::Disabled, 1},
  };
  EXPECT_EQ(result.Skipped, expected);
  ASSERT_EQ(result.Rules.size(), 1u);
  EXPECT_EQ(Describe(result.Rules.front()), "block " HOST_RE "kept\\.example[/:]");
}

TEST(FilterTranslation, TextThatIsNoFilterListIsSaidToBeNone) {
  std::string rubbish;
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  GRand* random = g_rand_new_with_seed(22);
  for (int line = 0; line < 100000; ++line) {
    const int length = g_rand_int_range(random, 0, 60);
    // The upper end of the range is exclusive, so bytes 1 to 255 occur and NUL doesn't. Many of
    // them form no valid UTF-8, which the translation has to get through without failing.
    for (int i = 0; i < length; ++i) rubbish += static_cast<char>(g_rand_int_range(random, 1, 256));
    rubbish += '\n';
  }
  g_rand_free(random);
  const TListTranslation result = TranslateLists({rubbish});
  EXPECT_FALSE(result.LooksLikeFilterList);

  // A server may answer a request for a list with an error page, which must not pass for a list
  // that happens to hold few rules.
  const TListTranslation html = TranslateLists({"<!DOCTYPE html>\n<html><head><title>Not found</title></head>\n"
                                                "<body><p>The page was not found on this server.</p></body></html>\n"});
  EXPECT_FALSE(html.LooksLikeFilterList);
}

TEST(FilterTranslation, ExpiresReadsDaysAndHours) {
  EXPECT_EQ(ExpiresSeconds("6 days (update frequency)"), 6 * 86400);
  EXPECT_EQ(ExpiresSeconds("12 hours"), 12 * 3600);
  EXPECT_EQ(ExpiresSeconds("1d"), 86400);
  // Text with no readable period gives nullopt and not zero, so a caller can tell "not stated"
  // from a period of no length.
  EXPECT_EQ(ExpiresSeconds("soon"), std::nullopt);
  EXPECT_EQ(ExpiresSeconds(""), std::nullopt);
}

}  // namespace
