/*
 * Builds a whole HTML document as one string from the fields of a TErrorPageText. Field text
 * passes through Escaped on its way into the markup, in element content and quoted attributes
 * alike, while the tags and the style sheet are joined as they stand. The address is shown as text
 * whatever it is, but becomes a link only when Linkable accepts its scheme. Nothing is kept
 * between calls.
 */
#include "engine/webkit/page/error_page_html.h"

#include <glib.h>

namespace {

std::string Escaped(const std::string& aText) {
  // Both kinds of quote are escaped along with the ampersand and angle brackets, so one result
  // fits an element and a quoted attribute.
  g_autofree char* escaped = g_markup_escape_text(aText.c_str(), static_cast<gssize>(aText.size()));
  return escaped ? escaped : "";
}

// Only an address a page can go to is offered as a link: a script or data
// address of a page's choosing would run or show in the page's own origin.
bool Linkable(const std::string& aAddress) {
  const char* scheme = g_uri_peek_scheme(aAddress.c_str());  // interned, lower case
  // An address without a scheme, such as "example.org/x", ends here. "localhost:8080" does not: it
  // is read as scheme "localhost" and refused by the list below.
  if (!scheme) return false;
  const std::string s = scheme;
  return s == "http" || s == "https" || s == "file";
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:0;padding:48px 10%;color:#1f1f1f;background:#f6f7f9;line-height:1.5}"
    "main{max-width:44em}"
    "h1{font-size:1.5em;font-weight:600;margin:0 0 .6em}"
    ".address{font-family:monospace;color:#555;overflow-wrap:anywhere;margin:0 0 1.2em}"
    "a.action{display:inline-block;margin-top:1em;padding:.45em 1.2em;border-radius:4px;background:#0078d7;"
    "color:#fff;text-decoration:none}"
    "a.action:hover{background:#0063b1}"
    "@media (prefers-color-scheme: dark){body{background:#1e1f22;color:#e6e6e6}.address{color:#aaa}}";

}  // namespace

std::string ErrorPageHtml(const TErrorPageText& aPage) {
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                     "<meta name=\"color-scheme\" content=\"light dark\">";
  if (!aPage.Title.empty()) html += "<title>" + Escaped(aPage.Title) + "</title>";
  html += "<style>";
  html += kStyle;
  html += "</style></head><body><main class=\"quillet-error\" data-kind=\"" + Escaped(aPage.Kind) + "\">";
  html += "<h1>" + Escaped(aPage.Heading) + "</h1>";
  if (!aPage.Address.empty()) html += "<p class=\"address\">" + Escaped(aPage.Address) + "</p>";
  for (std::size_t i = 0; i < aPage.Paragraphs.size(); ++i) {
    html += "<p>" + Escaped(aPage.Paragraphs[i]) + "</p>";
    // The list hangs on the first paragraph: Items given without any Paragraphs are not shown.
    if (i == 0 && !aPage.Items.empty()) {
      html += "<ul>";
      for (const auto& item : aPage.Items) html += "<li>" + Escaped(item) + "</li>";
      html += "</ul>";
    }
  }
  for (const auto& paragraph : aPage.After) html += "<p>" + Escaped(paragraph) + "</p>";
  if (!aPage.LinkLabel.empty() && Linkable(aPage.Address))
    html += "<a class=\"action\" id=\"action\" href=\"" + Escaped(aPage.Address) + "\">" + Escaped(aPage.LinkLabel) +
            "</a>";
  html += "</main></body></html>";
  return html;
}
