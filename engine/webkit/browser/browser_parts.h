// The parts of the WebKitGTK browser, listed once, below: they are made in
// that order (each from the host and the parts above it), told of the main
// load in that order, and destroyed in the reverse, so that the observers of
// capture go before capture.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "engine/webkit/network/http_auth.h"
#include "engine/webkit/network/response_capture.h"
#include "engine/webkit/certificates/certificate_errors.h"
#include "engine/webkit/commands/engine_commands.h"
#include "engine/webkit/downloads/downloads.h"
#include "engine/webkit/commands/block_images.h"
#include "engine/webkit/contentblock/page_rules.h"
#include "engine/webkit/contentblock/refused_loads.h"
#include "engine/webkit/page/find_in_page.h"
#include "engine/webkit/webkit_host.h"
#include "engine/webkit/page/page_output.h"
#include "engine/webkit/certificates/page_certificate.h"
#include "engine/webkit/print/printing.h"
#include "engine/webkit/network/request_log.h"
#include "engine/webkit/page/page_windows.h"
#include "engine/webkit/page/link_clicks.h"
#include "engine/webkit/page/script_dialogs.h"
#include "engine/webkit/page/error_pages.h"
#include "engine/webkit/browser/process_deaths.h"

class TCertificateExceptions;
class TContentFilterGate;

class TWebKitParts {
 public:
  // Made once the view exists.
  TWebKitParts(TWebKitHost& aHost, TCertificateExceptions& aExceptions, TContentFilterGate& aContentFilters)
      : FHost(aHost), FExceptions(aExceptions), FContentFilters(aContentFilters) {}
  // A part that, while it goes, makes the view raise a load signal tells no
  // part: the list is emptied before the first one goes.
  ~TWebKitParts() {
    auto parts = std::move(FParts);
    while (!parts.empty()) parts.pop_back();
  }
  TWebKitParts(const TWebKitParts&) = delete;
  TWebKitParts& operator=(const TWebKitParts&) = delete;

  // A notification: every part, in order.
  template <typename THook>
  void Tell(THook aHook) {
    for (const auto& part : FParts) aHook(*part);
  }
  // A decision: the parts in order until one decides (aHook returns true).
  template <typename THook>
  bool Ask(THook aHook) {
    for (const auto& part : FParts)
      if (aHook(*part)) return true;
    return false;
  }

 private:
  TWebKitHost& FHost;
  TCertificateExceptions& FExceptions;
  TContentFilterGate& FContentFilters;
  std::vector<std::unique_ptr<TWebKitPart>> FParts;

  template <typename TPart, typename... TArgs>
  TPart& Make(TArgs&&... aArgs) {
    auto part = std::make_unique<TPart>(FHost, std::forward<TArgs>(aArgs)...);
    TPart& made = *part;
    FParts.push_back(std::move(part));
    return made;
  }

 public:
  TWebKitCapture& Capture = Make<TWebKitCapture>();
  TWebKitAuth& Auth = Make<TWebKitAuth>(Capture);
  TWebKitPageCertificate& PageCertificate = Make<TWebKitPageCertificate>(FExceptions);
  TWebKitCertificates& Certificates = Make<TWebKitCertificates>(Capture, PageCertificate);
  TWebKitFilters& Filters = Make<TWebKitFilters>();
  TWebKitPageRules& PageRules = Make<TWebKitPageRules>(FContentFilters);
  TWebKitRequestLog& RequestLog = Make<TWebKitRequestLog>(Capture, Auth);
  TWebKitRefusedLoads& RefusedLoads = Make<TWebKitRefusedLoads>(Capture, Filters, PageRules, RequestLog);
  TWebKitDownloads& Downloads = Make<TWebKitDownloads>();
  TWebKitOutput& Output = Make<TWebKitOutput>();
  TWebKitPrint& Print = Make<TWebKitPrint>();
  TWebKitCommands& Commands = Make<TWebKitCommands>();
  TWebKitWindows& Windows = Make<TWebKitWindows>();
  TWebKitLinkClicks& LinkClicks = Make<TWebKitLinkClicks>();
  TWebKitScriptDialogs& ScriptDialogs = Make<TWebKitScriptDialogs>();
  TWebKitFind& Find = Make<TWebKitFind>();
  TWebKitErrorPages& ErrorPages = Make<TWebKitErrorPages>();
  TWebKitProcessDeaths& ProcessDeaths = Make<TWebKitProcessDeaths>();
};
