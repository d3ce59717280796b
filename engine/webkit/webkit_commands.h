#pragma once

class TWebKitBrowser;

class TWebKitCommands {
 public:
  explicit TWebKitCommands(TWebKitBrowser& aBrowser) : FBrowser(aBrowser) {}

 private:
  [[maybe_unused]] TWebKitBrowser& FBrowser;
};
