// The request log's filter: the rows whose address holds the typed text.
#pragma once
#include <string>

#include "netlog/network_log.h"

class TNetworkLogFilter {
 public:
  // Blanks around the text are the typing's, not the address's.
  void SetText(const std::string& aText);
  const std::string& Text() const { return FText; }
  // An empty filter takes every row; otherwise letter case is ignored.
  bool Matches(const TNetworkLogEntry& aEntry) const;

 private:
  std::string FText;  // folded
};
