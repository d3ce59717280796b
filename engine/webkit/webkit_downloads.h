/*
 * Keeps a plain reference to the browser, which must outlive it.
 */
#pragma once

class TWebKitBrowser;

class TWebKitDownloads {
 public:
  explicit TWebKitDownloads(TWebKitBrowser& aBrowser) : FBrowser(aBrowser) {}

 private:
  [[maybe_unused]] TWebKitBrowser& FBrowser;
};
