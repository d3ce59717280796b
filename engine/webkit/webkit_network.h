#pragma once

class TWebKitBrowser;

class TWebKitNetwork {
 public:
  explicit TWebKitNetwork(TWebKitBrowser& aBrowser) : FBrowser(aBrowser) {}

 private:
  [[maybe_unused]] TWebKitBrowser& FBrowser;
};
