// Page output on WebKitGTK: markup, text and MHTML of the page, snapshot and
// icon. Work still under way when the browser goes is dropped unreported.
#pragma once
#include "engine/enums.h"
#include "engine/stream.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

class TWebKitOutput final : public TWebKitPart {
 public:
  explicit TWebKitOutput(TWebKitHost& aHost) : FHost(aHost) {}

  bool RetrieveScript(const char* aScript, bool aText);
  bool RetrieveMHTML();
  bool CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream);
  bool GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat);

 private:
  void SpliceMHTML(GRef<GInputStream> aInput);

  TWebKitHost& FHost;
  GSourceHolder FSources;
};
