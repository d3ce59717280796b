/*
 * Folds the typed text once, then folds each row's address and looks for the text inside it; both
 * sides must go through Fold to compare.
 */
#include "netlog/network_log_filter.h"

#include <glib.h>

namespace {

std::string Fold(const std::string& aText) {
  char* folded = g_utf8_casefold(aText.c_str(), static_cast<gssize>(aText.size()));
  std::string result = folded ? folded : aText;
  g_free(folded);
  return result;
}

}  // namespace

void TNetworkLogFilter::SetText(const std::string& aText) {
  const auto first = aText.find_first_not_of(" \t\r\n");
  const auto last = aText.find_last_not_of(" \t\r\n");
  // Blanks alone leave first at npos, for which substr would throw.
  FText = first == std::string::npos ? "" : Fold(aText.substr(first, last - first + 1));
}

bool TNetworkLogFilter::Matches(const TNetworkLogEntry& aEntry) const {
  if (FText.empty()) return true;
  return Fold(aEntry.Url).find(FText) != std::string::npos;
}
