/*
 * Turns one browser's request and page events into visits and request rows in the record store,
 * and carries the store's status back to the main loop. A request opens an entry in FOpen under
 * its event id when it starts, its response fills that entry, and its end completes the row and
 * moves it to the store. FVisit ties these together: it is set by the start of a navigation, and
 * title, certificate and status changes go to the visit it names. The recorder owns the store and
 * must outlive its followers, which hold references to both the store and its Enabled flag.
 */
#include "record/recorder.h"

#include <glib.h>

#include "engine/header_lines.h"
#include "engine/wv_browser.h"

namespace {

// Each header passes through RedactedHeader before it is formatted, so the text is built from that
// result and not from the header as it came. Every line ends in a newline, the last one too; no
// headers give an empty string.
std::string HeaderText(const std::vector<TCoreWebView2HttpHeader>& aHeaders) {
  std::string text;
  for (const auto& header : aHeaders) {
    text += FormatHeaderLine(RedactedHeader(header));
    text += '\n';
  }
  return text;
}

TRecordOutcome OutcomeOf(TRequestOutcome aOutcome) {
  switch (aOutcome) {
    case TRequestOutcome::Completed:
      return TRecordOutcome::Done;
    case TRequestOutcome::Blocked:
      return TRecordOutcome::BlockedMedia;
    case TRequestOutcome::ContentFiltered:
      return TRecordOutcome::ContentFiltered;
    case TRequestOutcome::Failed:
      return TRecordOutcome::Failed;
    case TRequestOutcome::Cancelled:
      return TRecordOutcome::Cancelled;
    case TRequestOutcome::CertificateError:
      return TRecordOutcome::CertificateError;
  }
  // Reached only by a value outside the cases above, which then counts as Done.
  return TRecordOutcome::Done;
}

std::string LowerHost(const std::string& aAddress) {
  GUri* uri = g_uri_parse(aAddress.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return "";
  const char* host = g_uri_get_host(uri);
  // The host belongs to the GUri, so it is copied before the unref.
  std::string text = host ? host : "";
  g_uri_unref(uri);
  for (char& c : text) c = g_ascii_tolower(c);
  return text;
}

}  // namespace

// aEnabled is kept as a reference, so switching the recorder's flag takes effect at the next
// event. The base sigc::trackable drops these connections when the follower is destroyed.
TRecordFollower::TRecordFollower(TRecordStore& aStore, TWVBrowser& aBrowser, std::int64_t aWindow,
                                 const bool& aEnabled)
    : FStore(aStore), FBrowser(aBrowser), FWindow(aWindow), FEnabled(aEnabled) {
  aBrowser.OnNetworkRequestStarted.connect(sigc::mem_fun(*this, &TRecordFollower::Started));
  aBrowser.OnNetworkResponseArrived.connect(sigc::mem_fun(*this, &TRecordFollower::Responded));
  aBrowser.OnNetworkRequestFinished.connect(sigc::mem_fun(*this, &TRecordFollower::Finished));
  aBrowser.OnNavigationCompleted.connect(sigc::mem_fun(*this, &TRecordFollower::NavigationCompleted));
  aBrowser.OnDocumentTitleChanged.connect(sigc::mem_fun(*this, &TRecordFollower::TitleChanged));
}

// One made-up end event serves all open requests, with a shared time and only the id changed.
// Write empties the rows by moving them, which is fine here because the map goes next.
TRecordFollower::~TRecordFollower() {
  TNetworkRequestFinished end;
  end.Outcome = TRequestOutcome::Cancelled;
  end.MonotonicUs = g_get_monotonic_time();
  for (auto& [id, open] : FOpen) {
    end.Id = id;
    Write(open, end);
  }
}

void TRecordFollower::Started(const TNetworkRequestStarted& aEvent) {
  // A request that starts while recording is off gets no entry, so its later events find nothing
  // and are dropped.
  if (!Active()) return;
  const std::string host = LowerHost(aEvent.Url);
  // FVisit is 0 until a first visit exists. If recording is turned on in the middle of a page, the
  // next request of whatever kind begins a visit, so that its row has one to belong to.
  if (aEvent.StartsNavigation || !FVisit) {
    FVisit = FStore.NewVisitToken();
    FVisitSite = RecordSiteOf(host);
    // Forgetting the old title lets the new visit be given its title even when both pages have the
    // same one.
    FTitle.clear();
    TRecordVisit visit;
    visit.StartedUs = aEvent.WallClockUs;
    visit.Window = FWindow;
    visit.Address = aEvent.Url;
    visit.FinalAddress = aEvent.Url;
    visit.Host = host;
    visit.Site = FVisitSite;
    FStore.BeginVisit(FVisit, visit);
  } else if (aEvent.IsMainResource) {
    // The next hop of the page's redirects: the visit ends where it ends.
    FVisitSite = RecordSiteOf(host);
    // FVisitSite has already moved, so this hop and the page's later requests are compared with
    // the new site.
    TRecordStore::TVisitChange change;
    change.FinalAddress = aEvent.Url;
    FStore.UpdateVisit(FVisit, std::move(change));
  }
  TOpenRequest& open = FOpen[aEvent.Id];
  // Kept per request because FVisit can move on to another page before this request ends.
  open.Visit = FVisit;
  open.StartMonotonicUs = aEvent.MonotonicUs;
  TRecordRequest& row = open.Row;
  row.StartedUs = aEvent.WallClockUs;
  row.Method = aEvent.Method;
  row.Address = aEvent.Url;
  row.Host = host;
  row.MainResource = aEvent.IsMainResource;
  // A main resource is never third party: FVisitSite was set from this same host just above.
  row.ThirdParty = RecordSiteOf(host) != FVisitSite;
  row.RequestHeaders = HeaderText(aEvent.RequestHeaders);
}

void TRecordFollower::Responded(const TNetworkResponseArrived& aEvent) {
  auto it = FOpen.find(aEvent.Id);
  if (it == FOpen.end()) return;
  TOpenRequest& open = it->second;
  open.ResponseMonotonicUs = aEvent.MonotonicUs;
  open.Row.Status = aEvent.Status;
  open.Row.StatusText = aEvent.StatusText;
  open.Row.Type = aEvent.MimeType;
  open.Row.ResponseHeaders = HeaderText(aEvent.Headers);
  // A late response for a page already left must not set the status of the visit that replaced it.
  if (open.Row.MainResource && open.Visit == FVisit) {
    TRecordStore::TVisitChange change;
    change.Status = aEvent.Status;
    FStore.UpdateVisit(FVisit, std::move(change));
  }
}

void TRecordFollower::Finished(const TNetworkRequestFinished& aEvent) {
  auto it = FOpen.find(aEvent.Id);
  if (it == FOpen.end()) return;
  Write(it->second, aEvent);
  FOpen.erase(it);
}

// Times are stored as distances from the start: start 1000, response 1400 and end 2100 give 400
// and 1100. ContentSize takes the event's figure if it is not negative, else the length of the
// body, else -1. The row is moved away, so an entry can be written only once.
void TRecordFollower::Write(TOpenRequest& aOpen, const TNetworkRequestFinished& aEvent) {
  TRecordRequest& row = aOpen.Row;
  row.Outcome = OutcomeOf(aEvent.Outcome);
  row.Message = aEvent.Message;
  row.RedirectTo = aEvent.RedirectUrl;
  row.BodySize = aEvent.BodySize;
  // As the network log counts it: the body's length when the engine gave one.
  row.ContentSize = aEvent.ContentSize >= 0 ? aEvent.ContentSize
                    : aEvent.Body          ? static_cast<std::int64_t>(aEvent.Body->size())
                                           : -1;
  // ResponseMonotonicUs stays -1 when no response came; the test then fails and ResponseAfterUs is
  // left as it was.
  if (aOpen.ResponseMonotonicUs >= aOpen.StartMonotonicUs)
    row.ResponseAfterUs = aOpen.ResponseMonotonicUs - aOpen.StartMonotonicUs;
  if (aEvent.MonotonicUs >= aOpen.StartMonotonicUs) row.EndAfterUs = aEvent.MonotonicUs - aOpen.StartMonotonicUs;
  FStore.AddRequest(aOpen.Visit, std::move(row));
}

void TRecordFollower::NavigationCompleted(const TCoreWebView2NavigationCompletedEventArgs&) {
  if (!Active() || !FVisit) return;
  TRecordStore::TVisitChange change;
  TPageCertificates* certificates = FBrowser.Certificates();
  const TPageCertificate certificate = certificates ? certificates->PageCertificate() : TPageCertificate{};
  // The emptiness test must come before front(), which needs at least one element. The fingerprint
  // stored is that of the chain's first certificate.
  if ((certificate.State == TPageCertificate::TState::Secure ||
       certificate.State == TPageCertificate::TState::Failed) &&
      !certificate.Chain.empty())
    change.CertificateSha256 = certificate.Chain.front().Sha256;
  const std::string title = FBrowser.DocumentTitle();
  // TitleChanged may have stored this title already; FTitle holds the last one sent, so neither
  // handler sends it twice.
  if (title != FTitle) {
    FTitle = title;
    change.Title = title;
  }
  if (change.CertificateSha256 || change.Title) FStore.UpdateVisit(FVisit, std::move(change));
}

void TRecordFollower::TitleChanged() {
  if (!Active() || !FVisit) return;
  const std::string title = FBrowser.DocumentTitle();
  if (title == FTitle) return;
  FTitle = title;
  TRecordStore::TVisitChange change;
  change.Title = title;
  FStore.UpdateVisit(FVisit, std::move(change));
}

namespace {

TRecordOptions ProfileOptions(const std::string& aProfileFolder) {
  TRecordOptions options;
  options.FileName = aProfileFolder + "/record.sqlite";
  return options;
}

}  // namespace

TRecorder::TRecorder(const std::string& aProfileFolder) : TRecorder(ProfileOptions(aProfileFolder)) {}

// The dispatcher is connected and the callback set before the store is made, because the store may
// tell a status from its own thread from then on.
TRecorder::TRecorder(TRecordOptions aOptions) {
  FStatusDispatcher.connect(sigc::mem_fun(*this, &TRecorder::StatusArrived));
  aOptions.OnStatus = [this](const TRecordStatus& aStatus) {
    {
      std::lock_guard lock(FStatusMutex);
      // Only the newest status is kept: two that arrive before the main loop turns are told as
      // one, the second.
      FPendingStatus = aStatus;
    }
    FStatusDispatcher.emit();
  };
  FStore = std::make_unique<TRecordStore>(std::move(aOptions));
}

// The store first: its thread may still tell a status through the dispatcher.
TRecorder::~TRecorder() { FStore.reset(); }

// Swapping leaves FPendingStatus empty, so a further wake-up for a status already taken does
// nothing. The signal is emitted after the lock is released, so a slow handler does not hold up
// the thread that reports.
void TRecorder::StatusArrived() {
  std::optional<TRecordStatus> status;
  {
    std::lock_guard lock(FStatusMutex);
    status.swap(FPendingStatus);
  }
  if (status) OnStatusChanged.emit(*status);
}

// Windows are numbered from 1 in the order they are followed, and a number is not used again by
// this recorder.
std::unique_ptr<TRecordFollower> TRecorder::Follow(TWVBrowser& aBrowser) {
  return std::make_unique<TRecordFollower>(*FStore, aBrowser, FNextWindow++, Enabled);
}
