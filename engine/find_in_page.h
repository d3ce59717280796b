// Find in page as the find bar sees it. The browser's OnFindResult follows
// each command with the active match and the number of matches.
#pragma once
#include <string>

class TFindInPage {
 public:
  // Finds aText in the page and highlights every match, the first one
  // active. An empty text, or Stop, takes the highlight away.
  virtual bool Start(const std::string& aText, bool aMatchCase) = 0;
  virtual bool Next() = 0;
  virtual bool Previous() = 0;
  virtual void Stop() = 0;

 protected:
  ~TFindInPage() = default;
};
