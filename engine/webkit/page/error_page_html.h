// The markup of Quillet's own pages shown in place of a page that could not
// be shown: a heading, paragraphs, an optional list, the address concerned
// and an optional link to it. Every text is plain text and escaped here:
// addresses and titles come from pages and servers.
#pragma once
#include <string>
#include <vector>

struct TErrorPageText {
  std::string Title;    // the document's title; none when empty
  std::string Heading;
  std::vector<std::string> Paragraphs;
  std::vector<std::string> Items;  // a list after the first paragraph
  std::vector<std::string> After;  // paragraphs after the list
  std::string Address;             // shown under the heading
  std::string LinkLabel;           // a link to Address, when both are set
  // Names the kind of page for the tests and the page's own style
  // ("offline", "certificate", "process-ended", "interrupted").
  std::string Kind;
};

std::string ErrorPageHtml(const TErrorPageText& aPage);
