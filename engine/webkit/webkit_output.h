#pragma once

class TWebKitBrowser;

class TWebKitOutput {
 public:
  explicit TWebKitOutput(TWebKitBrowser& aBrowser) : FBrowser(aBrowser) {}

 private:
  [[maybe_unused]] TWebKitBrowser& FBrowser;
};
